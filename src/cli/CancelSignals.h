// The signals that stop "tamsel-cli optimise": SIGINT (Ctrl-C), SIGTERM (logout, kill),
// SIGHUP (a closed terminal or ssh session), SIGQUIT (Ctrl-\) and SIGPIPE (a reader of the
// standard output or error that went away). Each raises one flag that every run reads at its
// next cancel check, so that every run removes its temporary file and every spool goes; the
// program then ends with the status a shell gives a death by the first of them, 128 + its
// number.
#pragma once

#include <atomic>
#include <csignal>
#include <iterator>

namespace tamsel::cli {

class CancelSignals {
  public:
    // Catches the signals while it lives, each but those ignored when the program started
    // (nohup, or a parent that ignores SIGPIPE): those stay ignored, and a write to a closed
    // pipe is then an error like any other.
    CancelSignals();
    ~CancelSignals();
    CancelSignals(const CancelSignals&) = delete;
    CancelSignals& operator=(const CancelSignals&) = delete;

    // Raised by the first signal; the flag that the runs read.
    static const std::atomic<bool>& Flag();
    // 128 + the first signal's number: the exit status of a cancelled program.
    static int ExitStatus();

  private:
    static constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM};
    struct sigaction old_[std::size(kSignals)]{};
    bool caught_[std::size(kSignals)]{};
};

}  // namespace tamsel::cli
