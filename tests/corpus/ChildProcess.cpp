#include "ChildProcess.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/PdfBuilder.h"

namespace tamsel::test {

std::string ChildResult::Describe() const {
    std::string text = signal ? "killed by signal " + std::to_string(signal)
                              : "exit code " + std::to_string(exitCode);
    return text + "; stdout: [" + output + "]; stderr: [" + errors + "]";
}

namespace {

// In the child: set up the limits and identity, then replace the process. Other threads of the
// test may have held the allocator's lock at the fork, so only async-signal-safe calls here.
[[noreturn]] void StartChild(char* const* args, const ChildOptions& options, int outFd, int errFd) {
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    if (options.fileSizeLimit) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(*options.fileSizeLimit),
                     static_cast<rlim_t>(*options.fileSizeLimit)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    if (::geteuid() == 0 && options.user) {
        if (options.group && ::setgid(*options.group) != 0) ::_exit(125);
        if (::setuid(*options.user) != 0) ::_exit(125);
    }
    ::execvp(args[0], args);
    ::_exit(127);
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

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    // The child's output goes to files: no pipe can fill up and stall it.
    TempDir capture;
    const std::string outName = capture.File("out"), errName = capture.File("err");
    pid_t pid = -1;
    {
        const OwnedFd outFd(CreateCaptureFile(outName));
        const OwnedFd errFd(CreateCaptureFile(errName));

        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);

        pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) StartChild(args.data(), options, outFd.Get(), errFd.Get());
    }  // the parent's copies of the capture files are closed here

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    ChildResult result;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.output = ReadFile(outName);
    result.errors = ReadFile(errName);
    return result;
}

std::optional<Nobody> FindNobody() {
    const passwd* entry = ::getpwnam("nobody");
    if (!entry) return std::nullopt;
    return Nobody{entry->pw_uid, entry->pw_gid};
}

}  // namespace tamsel::test
