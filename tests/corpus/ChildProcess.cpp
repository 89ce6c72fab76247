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

// In the child: set up the limits and identity, then replace the process. Only async-signal-safe
// calls from here on.
[[noreturn]] void StartChild(const std::vector<std::string>& argv, const ChildOptions& options,
                             int outFd, int errFd) {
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
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    // The child's output goes to files: no pipe can fill up and stall it.
    TempDir capture;
    const std::string outName = capture.File("out"), errName = capture.File("err");
    int outFd = ::open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int errFd = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (outFd < 0 || errFd < 0) throw std::runtime_error("cannot capture the child's output");

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) StartChild(argv, options, outFd, errFd);
    ::close(outFd);
    ::close(errFd);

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
