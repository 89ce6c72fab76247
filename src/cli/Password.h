// Where the command line takes a password from: --password, or --password-fd so that it does
// not show in the process list.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace tamsel::cli {

struct PasswordOptions {
    std::string Text;
    int Fd = -1;
};

// Adds --password and --password-fd to `command`.
void AddPasswordOptions(CLI::App& command, PasswordOptions& options);
// The password given: the text, or the first line read from the descriptor; "" for none.
// Raises std::runtime_error when the descriptor cannot be read.
std::string PasswordOf(const PasswordOptions& options);

}  // namespace tamsel::cli
