// Runs a program in a child process and reports how it ended, for tests that must tell an exit
// with a message from a death by signal. No shell comes between, so that no path needs quoting.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tamsel::test {

struct ChildOptions {
    // Largest file the child may write (RLIMIT_FSIZE); SIGXFSZ is ignored so that a write past
    // it fails with EFBIG as it would on a full disk, instead of killing the child.
    std::optional<long> fileSizeLimit;
    // User and group to run as; only honoured when the test runs as root.
    std::optional<uid_t> user;
    std::optional<gid_t> group;
    // Folder the child starts in, the test's own when empty. Another user may not be allowed
    // into the test's folder, and a program that looks at its folder must not fail for that.
    std::string workingDirectory;
    // Variables set in the child's environment, in place of the test's values of the same name.
    std::vector<std::pair<std::string, std::string>> environment;
};

struct ChildResult {
    int exitCode = -1;   // -1 when the child did not exit normally
    int signal = 0;      // the signal that ended it, 0 when it exited
    std::string output;  // standard output
    std::string errors;  // standard error

    bool Exited(int code) const { return signal == 0 && exitCode == code; }
    std::string Describe() const;
};

// Exit status of a child that could not be set up as asked (limits, user, folder); its
// standard error names the step.
inline constexpr int kChildSetupFailed = 125;
// Exit status of a child whose program could not be started; its standard error says so.
inline constexpr int kChildNotStarted = 127;

// argv[0] is looked up in PATH unless it holds a "/".
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// The user "nobody", for tests that need a user to whom permissions apply when run as root.
struct Nobody {
    uid_t uid;
    gid_t gid;
};
std::optional<Nobody> FindNobody();

}  // namespace tamsel::test
