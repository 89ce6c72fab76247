// The one way tests start programs: in a child process, with no shell between (so that no path
// needs quoting), its standard output and error caught in files (no pipe can fill up and stall
// it), and how it ended told apart: an exit with a status from a death by signal.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/PdfBuilder.h"

namespace tamsel::test {

struct ChildOptions {
    // Largest file the child may write (RLIMIT_FSIZE). SIGXFSZ keeps its default action, which
    // kills a program that does not ignore it.
    std::optional<long> fileSizeLimit;
    // User and group to run as; only honoured when the test runs as root.
    std::optional<uid_t> user;
    std::optional<gid_t> group;
    // Folder the child starts in, the test's own when empty. Another user may not be allowed
    // into the test's folder, and a program that looks at its folder must not fail for that.
    std::string workingDirectory;
    // Variables set in the child's environment, in place of the test's values of the same name.
    std::vector<std::pair<std::string, std::string>> environment;
    // Standard error goes to a terminal (a pseudo-terminal the test reads) instead of a file.
    bool errorsOnTerminal = false;
    // File the child reads as its standard input; /dev/null when empty.
    std::string standardInput;
    // Standard output goes to a pipe whose reading end is closed before the child starts, as
    // when the next program of a pipeline has ended: a write there raises SIGPIPE (or fails
    // with EPIPE where SIGPIPE is ignored). The result's output stays empty.
    bool outputToClosedPipe = false;
    // Signals the child starts with ignored, as nohup starts it. SIGHUP, SIGINT, SIGQUIT,
    // SIGPIPE and SIGTERM start at their default action otherwise, whatever the test inherited.
    std::vector<int> ignoredSignals;
};

struct ChildResult {
    int exitCode = -1;     // -1 when the child did not exit normally
    int signal = 0;        // the signal that ended it, 0 when it exited
    std::string output;    // standard output
    std::string errors;    // standard error, when it went to a file
    std::string terminal;  // what the child wrote to its terminal, with errorsOnTerminal

    bool Exited(int code) const { return signal == 0 && exitCode == code; }
    std::string Describe() const;
};

// Exit status of a child that could not be set up as asked (limits, user, folder); its
// standard error names the step.
inline constexpr int kChildSetupFailed = 125;
// Exit status of a child whose program could not be started; its standard error says so.
inline constexpr int kChildNotStarted = 127;

// A program running beside the test, for tests that act while it runs (signals, locks). The
// destructor kills a child that was not waited for.
class Child {
  public:
    // argv[0] is looked up in PATH unless it holds a "/".
    explicit Child(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void Signal(int number) const;
    // Standard output as far as the child has written it.
    std::string OutputSoFar() const;
    // Waits for the end; once only.
    ChildResult Wait();

  private:
    TempDir capture_;
    pid_t pid_ = -1;
    int terminal_ = -1;
    std::string terminalText_;
    std::thread terminalReader_;
};

// Runs a program to its end.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// The names among `programs` that are not found in PATH, separated by blanks; empty when all are.
std::string MissingPrograms(std::initializer_list<const char*> programs);

// The user "nobody", for tests that need a user to whom permissions apply when run as root.
struct Nobody {
    uid_t uid;
    gid_t gid;
};
std::optional<Nobody> FindNobody();

}  // namespace tamsel::test
