#include "support/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace tamsel::test {

std::string ChildResult::Describe() const {
    std::string text = signal ? "killed by signal " + std::to_string(signal)
                              : "exit code " + std::to_string(exitCode);
    return text + "; stdout: [" + output + "]; stderr: [" + errors + "]";
}

namespace {

// Writes to the child's standard error; there is nobody left to tell when that fails.
void WriteError(const char* text) {
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    static_cast<void>(written);
}

// Ends the child with `status` after telling on its standard error which step failed.
[[noreturn]] void FailInChild(int status, const char* step) {
    WriteError("RunChild: cannot ");
    WriteError(step);
    WriteError("\n");
    ::_exit(status);
}

// In the child: set up the limits, identity and folder, then replace the process. Other threads
// of the test may have held the allocator's lock at the fork, so only async-signal-safe calls
// here; the argument and environment arrays are made before the fork.
[[noreturn]] void StartChild(char* const* args, char* const* environment,
                             const ChildOptions& options, int outFd, int errFd) {
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    // Unless given a file, the child reads nothing: a test never types into it.
    const char* input = options.standardInput.empty() ? "/dev/null" : options.standardInput.c_str();
    const int inFd = ::open(input, O_RDONLY);
    if (inFd < 0) FailInChild(kChildSetupFailed, "open the standard input");
    ::dup2(inFd, STDIN_FILENO);
    sigset_t stopping;
    sigemptyset(&stopping);
    for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        for (int ignored : options.ignoredSignals) {
            if (ignored == number) action.sa_handler = SIG_IGN;
        }
        ::sigaction(number, &action, nullptr);
        sigaddset(&stopping, number);
    }
    ::sigprocmask(SIG_UNBLOCK, &stopping, nullptr);
    if (options.fileSizeLimit) {
        // As a shell's "ulimit -f" leaves it: the program itself must keep the signal from
        // killing it.
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{static_cast<rlim_t>(*options.fileSizeLimit),
                     static_cast<rlim_t>(*options.fileSizeLimit)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) FailInChild(kChildSetupFailed, "set the limit");
    }
    if (::geteuid() == 0 && options.user) {
        // Root's own supplementary groups would otherwise stay and open what they may open.
        const int groups =
            ::setgroups(options.group ? 1 : 0, options.group ? &*options.group : nullptr);
        if (groups != 0) FailInChild(kChildSetupFailed, "set the groups");
        if (options.group && ::setgid(*options.group) != 0) {
            FailInChild(kChildSetupFailed, "change the group");
        }
        if (::setuid(*options.user) != 0) FailInChild(kChildSetupFailed, "change the user");
    }
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
        FailInChild(kChildSetupFailed, "enter the working folder");
    }
    ::execvpe(args[0], args, environment);
    FailInChild(kChildNotStarted, "start the program");
}

// The test's environment with the options' variables set, as NAME=VALUE lines.
std::vector<std::string> ChildEnvironment(const ChildOptions& options) {
    std::vector<std::string> lines;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string line = *entry;
        const std::string name = line.substr(0, line.find('='));
        bool replaced = false;
        for (const auto& setting : options.environment) replaced |= setting.first == name;
        if (!replaced) lines.push_back(line);
    }
    for (const auto& [name, value] : options.environment) {
        lines.push_back(name);
        lines.back().append("=").append(value);
    }
    return lines;
}

// A null-terminated array of pointers into `strings`, as exec takes them.
std::vector<char*> PointerArray(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// A descriptor closed at the end of its scope.
class OwnedFd {
  public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

int CreateCaptureFile(const std::string& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot capture the child's output in " + name);
    return fd;
}

// The writing end of a pipe whose reading end is already closed.
int ClosedPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    ::close(ends[0]);
    return ends[1];
}

// A pseudo-terminal whose other end the child gets as its standard error.
int OpenTerminal(std::string& name) {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
        throw std::runtime_error("cannot open a pseudo-terminal");
    }
    name = ::ptsname(terminal);
    return terminal;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options) {
    std::string terminalName;
    if (options.errorsOnTerminal) terminal_ = OpenTerminal(terminalName);
    {
        // The capture file exists either way, so that the output reads as empty.
        const OwnedFd captureFd(CreateCaptureFile(capture_.File("out")));
        const OwnedFd closedPipe(options.outputToClosedPipe ? ClosedPipe() : -1);
        const int outFd = options.outputToClosedPipe ? closedPipe.Get() : captureFd.Get();
        const OwnedFd errFd(options.errorsOnTerminal
                                ? ::open(terminalName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)
                                : CreateCaptureFile(capture_.File("err")));
        if (errFd.Get() < 0) throw std::runtime_error("cannot open " + terminalName);

        const std::vector<char*> args = PointerArray(argv);
        const std::vector<std::string> environment = ChildEnvironment(options);
        const std::vector<char*> environmentArray = PointerArray(environment);

        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            StartChild(args.data(), environmentArray.data(), options, outFd, errFd.Get());
        }
    }  // the parent's copies of the capture files are closed here
    if (terminal_ >= 0) {
        // Read at once: a terminal holds little, and a child that fills it waits.
        terminalReader_ = std::thread([this] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(terminal_, buffer, sizeof buffer)) > 0;) {
                terminalText_.append(buffer, static_cast<size_t>(n));
            }
        });
    }
}

Child::~Child() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (terminalReader_.joinable()) terminalReader_.join();
    if (terminal_ >= 0) ::close(terminal_);
}

void Child::Signal(int number) const {
    if (pid_ > 0) ::kill(pid_, number);
}

std::string Child::OutputSoFar() const {
    return ReadFile(capture_.File("out"));
}

ChildResult Child::Wait() {
    if (pid_ <= 0) throw std::logic_error("the child was waited for already");
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    pid_ = -1;
    // The terminal reports its end (EIO) once the child, its only writer, is gone.
    if (terminalReader_.joinable()) terminalReader_.join();
    ChildResult result;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.output = ReadFile(capture_.File("out"));
    if (terminal_ < 0) result.errors = ReadFile(capture_.File("err"));
    result.terminal = terminalText_;
    return result;
}

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    return Child(argv, options).Wait();
}

std::string MissingPrograms(std::initializer_list<const char*> programs) {
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin:/bin";
    auto found = [&folders](const std::string& program) {
        for (size_t start = 0; start <= folders.size();) {
            const size_t end = std::min(folders.find(':', start), folders.size());
            const std::filesystem::path candidate =
                std::filesystem::path(folders.substr(start, end - start)) / program;
            if (::access(candidate.c_str(), X_OK) == 0) return true;
            start = end + 1;
        }
        return false;
    };
    std::string missing;
    for (const char* program : programs) {
        if (!found(program)) missing += (missing.empty() ? "" : " ") + std::string(program);
    }
    return missing;
}

std::optional<Nobody> FindNobody() {
    const passwd* entry = ::getpwnam("nobody");
    if (!entry) return std::nullopt;
    return Nobody{entry->pw_uid, entry->pw_gid};
}

}  // namespace tamsel::test
