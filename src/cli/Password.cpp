/*
 * Reads the password options and loads files through a shared prompt. PasswordOf takes --password,
 * or reads its descriptor to the end and keeps the first line. Load first tries the given options.
 * After a password refusal it tries the last answer that worked, then asks the terminal, and
 * remembers an answer that opens the file.
 */
#include "cli/Password.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <exception>
#include <optional>
#include <stdexcept>

#include "analysis/PDFAnalyst.h"
#include "analysis/Security.h"
#include "cli/HiddenInput.h"
#include "cli/Translate.h"

namespace tamsel::cli {

void AddPasswordOptions(CLI::App& command, PasswordOptions& options) {
    options.TextOption =
        command
            .add_option("--password", options.Text,
                        Tr("Password of an encrypted file (the user's or the owner's); other "
                           "users can see it in the process list"))
            ->type_name(Tr("PASSWORD"));
    options.FdOption =
        command
            .add_option("--password-fd", options.Fd,
                        Tr("Read the password's first line from this file descriptor"))
            ->type_name(Tr("N"));
}

std::string PasswordOf(const PasswordOptions& options) {
    // A negative descriptor means --password-fd was not given.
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
    // For "secret\r\nmore" this keeps "secret".
    const size_t lineEnd = text.find_first_of("\r\n");
    if (lineEnd != std::string::npos) text.resize(lineEnd);
    return text;
}

bool MayAskForPassword(const PasswordOptions& options) {
    // The options' counts tell an empty --password '' apart from no option at all.
    const bool given = (options.TextOption && options.TextOption->count() > 0) ||
                       (options.FdOption && options.FdOption->count() > 0);
    return !given && ::isatty(STDIN_FILENO) == 1;
}

void PasswordPrompt::Load(TPDFAnalyst& analyst, const std::string& path,
                          const TLoadOptions& options) {
    std::exception_ptr refusal;
    try {
        analyst.LoadFromFile(path, options);
        return;
    } catch (const EPasswordError&) {
        // A password that was given and fails is never replaced by a question.
        if (!mayAsk_ || !options.Password.empty()) throw;
        refusal = std::current_exception();
    }
    TLoadOptions asked = options;
    std::optional<std::string> answer;
    {
        // The lock spans the retry and the question, so the threads ask one at a time.
        const std::lock_guard lock(mutex_);
        if (!opened_.empty()) {
            asked.Password = opened_;
            try {
                analyst.LoadFromFile(path, asked);
                return;
            } catch (const EPasswordError&) {
            }
        }
        const auto ask = [&answer] { answer = ReadHiddenLine(Tr("Password: ")); };
        if (aside_) {
            aside_(ask);
        } else {
            ask();
        }
    }
    // No answer, or an empty one, raises the original refusal.
    if (!answer || answer->empty()) std::rethrow_exception(refusal);
    asked.Password = *answer;
    // A wrong answer throws here, so opened_ keeps its earlier value.
    analyst.LoadFromFile(path, asked);
    const std::lock_guard lock(mutex_);
    opened_ = *answer;
}

}  // namespace tamsel::cli
