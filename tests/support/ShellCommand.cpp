/*
 * Runs the command through popen, collects its standard output in 512-byte reads until end of
 * file, and takes the exit code from pclose; when popen fails, output stays empty and exitCode
 * stays -1.
 */
#include "support/ShellCommand.h"

#include <sys/wait.h>

#include <cstdio>

namespace tamsel::test {

CommandResult RunShellCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace tamsel::test
