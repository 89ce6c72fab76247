// The signals that ask a desktop program to end: SIGTERM (logout, shutdown), SIGHUP (the
// terminal it was started from closed), SIGINT (Ctrl+C there) and SIGQUIT (Ctrl+\ there).
// Without this the system would end the program mid-run and leave the run's hidden temporary
// file in the output folder.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <functional>
#include <memory>

namespace tamsel {

class TQuitSignals : public QObject {
    Q_OBJECT
  public:
    // `received` runs in the event loop, never in the signal handler, with the signal's number.
    explicit TQuitSignals(std::function<void(int Signal)> received);
    // Puts the earlier handlers back.
    ~TQuitSignals() override;
    TQuitSignals(const TQuitSignals&) = delete;
    TQuitSignals& operator=(const TQuitSignals&) = delete;

  private:
    void Deliver();

    static constexpr std::array<int, 4> kSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};
    std::function<void(int)> received_;
    // The handler's only safe way to reach the event loop: one byte per signal down a pipe.
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, kSignals.size()> earlier_{};
};

}  // namespace tamsel
