// Runs a shell command line for tests that watch a whole program, and keeps its standard output.
#pragma once

#include <string>

namespace tamsel::test {

struct CommandResult {
    std::string output;  // standard output (redirect standard error in the command to keep it)
    int exitCode = -1;   // -1 when the command did not exit normally
};

CommandResult RunShellCommand(const std::string& command);

}  // namespace tamsel::test
