// Turns every press of Esc anywhere in the application into a raised cancel flag, for as long
// as it exists. The main window keeps one over its run's flag while the run goes on.
#pragma once

#include <QObject>
#include <atomic>

namespace tamsel {

class TEscapeKeyWatch : public QObject {
    Q_OBJECT
  public:
    explicit TEscapeKeyWatch(std::atomic<bool>& cancelFlag);
    ~TEscapeKeyWatch() override;
    TEscapeKeyWatch(const TEscapeKeyWatch&) = delete;
    TEscapeKeyWatch& operator=(const TEscapeKeyWatch&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::atomic<bool>& cancelFlag_;
};

}  // namespace tamsel
