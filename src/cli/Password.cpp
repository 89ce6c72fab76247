#include "cli/Password.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <stdexcept>

#include "cli/Translate.h"

namespace tamsel::cli {

void AddPasswordOptions(CLI::App& command, PasswordOptions& options) {
    command
        .add_option("--password", options.Text,
                    Tr("Password of an encrypted file (the user's or the owner's)"))
        ->type_name(Tr("PASSWORD"));
    command
        .add_option("--password-fd", options.Fd,
                    Tr("Read the password's first line from this file descriptor"))
        ->type_name(Tr("N"));
}

std::string PasswordOf(const PasswordOptions& options) {
    if (options.Fd < 0) return options.Text;
    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(options.Fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error(Tr("cannot read the password from its descriptor"));
        if (got == 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    const size_t lineEnd = text.find_first_of("\r\n");
    if (lineEnd != std::string::npos) text.resize(lineEnd);
    return text;
}

}  // namespace tamsel::cli
