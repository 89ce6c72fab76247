// Turns every press of Esc anywhere in the application into the cancel key state that a run
// reads, for as long as it exists. The main window keeps one while a run goes on.
#pragma once

#include <QObject>

namespace tamsel {

class TEscapeKeyWatch : public QObject {
    Q_OBJECT
  public:
    TEscapeKeyWatch();
    ~TEscapeKeyWatch() override;
    TEscapeKeyWatch(const TEscapeKeyWatch&) = delete;
    TEscapeKeyWatch& operator=(const TEscapeKeyWatch&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tamsel
