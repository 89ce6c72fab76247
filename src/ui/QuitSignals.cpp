#include "ui/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Exceptions.h"

namespace tamsel {

namespace {
// The write end of the pipe of the one living TQuitSignals, for the handler.
volatile sig_atomic_t writeEnd = -1;

void Handle(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to quit; losing this one changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}
}  // namespace

TQuitSignals::TQuitSignals(std::function<void(int Signal)> received)
    : received_(std::move(received)) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw Exception(SystemErrorText("Cannot create the pipe for quit signals"));
    }
    writeEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TQuitSignals::Deliver);
    struct sigaction action {};
    action.sa_handler = Handle;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the window's own code never expects EINTR.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], nullptr, &earlier_[i]);
        // A signal ignored from the start (nohup, a script's background job) stays ignored.
        if (earlier_[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &action, nullptr);
    }
}

TQuitSignals::~TQuitSignals() {
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &earlier_[i], nullptr);
    writeEnd = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TQuitSignals::Deliver() {
    unsigned char byte = 0;
    while (::read(pipe_[0], &byte, 1) == 1) received_(byte);
}

}  // namespace tamsel
