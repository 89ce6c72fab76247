// A program to run as a user to whom file permissions apply, and a folder for the files that
// such a run reads and writes.
//
// A test run by an ordinary user runs the program where it is, as itself. A test run by root
// runs it as "nobody", who may enter neither a clone kept in a private folder (root's home, any
// folder that mktemp -d makes) nor a private TMPDIR. So the program is copied, with every
// library that nobody could not read where it is, into a fresh folder under the first temporary
// folder where nobody can start the copy; the test keeps its files in that folder too.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace tamsel::test {

class UnprivilegedProgram {
  public:
    // `probe` are arguments with which the program ends with status 0, to prove that the user
    // can start it.
    UnprivilegedProgram(const std::filesystem::path& program,
                        const std::vector<std::string>& probe);
    ~UnprivilegedProgram();
    UnprivilegedProgram(const UnprivilegedProgram&) = delete;
    UnprivilegedProgram& operator=(const UnprivilegedProgram&) = delete;

    // Why the program cannot run unprivileged here, for a skip message; empty when it can.
    const std::string& Unavailable() const { return unavailable_; }
    // The program to start, with the options that start it as the user.
    const std::string& Program() const { return program_; }
    const ChildOptions& Options() const { return options_; }
    // A folder that the user may enter and the test may write; removed at the end.
    const std::filesystem::path& Folder() const { return folder_; }

  private:
    // Copies the program into a fresh folder under `base` and proves that nobody can start it
    // there; returns why not, empty on success.
    std::string StageUnder(const std::filesystem::path& base, const std::filesystem::path& program,
                           const std::vector<std::string>& probe, const Nobody& nobody);
    void RemoveFolder();

    std::string unavailable_;
    std::string program_;
    ChildOptions options_;
    std::filesystem::path folder_;
};

}  // namespace tamsel::test
