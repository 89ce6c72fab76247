#include "cli/HiddenInput.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

namespace tamsel::cli {

namespace {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP};

// What the signal handlers need, set before they are installed: the terminal, its settings
// with and without echo, and the handlers that were there. One prompt at a time (the caller
// holds a lock), so one set of globals.
int terminalFd = -1;
termios withEcho{};
termios withoutEcho{};
struct sigaction previous[std::size(kSignals)]{};
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void InstallHandlers();

// Gives the terminal back, then lets the signal do what it did before the prompt: stop the
// program and take echo off again when it continues; run the handler that was there; or end
// the program by the default action.
extern "C" void RestoreTerminal(int number) {
    const int savedErrno = errno;
    tcsetattr(terminalFd, TCSANOW, &withEcho);
    size_t i = 0;
    while (kSignals[i] != number) ++i;
    const struct sigaction& before = previous[i];
    if (number == SIGTSTP && before.sa_handler == SIG_DFL) {
        // SA_NODEFER: the stop takes effect inside raise.
        sigaction(SIGTSTP, &before, nullptr);
        raise(SIGTSTP);
        InstallHandlers();
        tcsetattr(terminalFd, TCSANOW, &withoutEcho);
    } else if (before.sa_handler == SIG_DFL) {
        sigaction(number, &before, nullptr);
        raise(number);  // SA_NODEFER: the program ends here
    } else {
        if ((before.sa_flags & SA_SIGINFO) == 0) before.sa_handler(number);
        interrupted = true;
    }
    errno = savedErrno;
}

void InstallHandlers() {
    struct sigaction action {};
    action.sa_handler = RestoreTerminal;
    action.sa_flags = SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        if (previous[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &action, nullptr);
    }
}

// Echo off for its life; the terminal's settings and the signals' handlers as they were after.
class EchoOff {
  public:
    explicit EchoOff(int fd) {
        if (tcgetattr(fd, &withEcho) != 0) return;
        terminalFd = fd;
        withoutEcho = withEcho;
        withoutEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        interrupted = false;
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], nullptr, &previous[i]);
        }
        InstallHandlers();
        active_ = tcsetattr(fd, TCSAFLUSH, &withoutEcho) == 0;
    }
    ~EchoOff() {
        if (terminalFd < 0) return;
        tcsetattr(terminalFd, TCSAFLUSH, &withEcho);
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            if (previous[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &previous[i], nullptr);
        }
        terminalFd = -1;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool Active() const { return active_; }

  private:
    bool active_ = false;
};

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

void WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<size_t>(wrote);
    }
}

// One line from `fd` (the terminal reads whole lines); polls so that a signal handled on
// another thread still ends the wait.
std::optional<std::string> ReadLine(int fd) {
    std::string line;
    for (;;) {
        if (interrupted) return std::nullopt;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 100);
        if (polled < 0 && errno != EINTR) return std::nullopt;
        if (polled <= 0) continue;
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n' || c == '\r') return line;
        line += c;
    }
}

}  // namespace

std::optional<std::string> ReadHiddenLine(const std::string& prompt) {
    const Descriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    const int in = tty.Get() >= 0 ? tty.Get() : STDIN_FILENO;
    const int out = tty.Get() >= 0 ? tty.Get() : STDERR_FILENO;
    if (!::isatty(in)) return std::nullopt;
    std::optional<std::string> line;
    {
        const EchoOff echoOff(in);
        if (!echoOff.Active()) return std::nullopt;
        WriteAll(out, prompt);
        line = ReadLine(in);
    }
    // The line end that the user typed was not echoed.
    WriteAll(out, "\n");
    return line;
}

}  // namespace tamsel::cli
