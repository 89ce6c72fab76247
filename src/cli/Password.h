// Where the command line takes a password from: --password, --password-fd so that it does not
// show in the process list, or, when neither is given, the terminal, asked once a file needs it.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace tamsel {
class TPDFAnalyst;
struct TLoadOptions;
}

namespace tamsel::cli {

struct PasswordOptions {
    std::string Text;
    int Fd = -1;
    // The options themselves, to tell "--password ''" from no option.
    CLI::Option* TextOption = nullptr;
    CLI::Option* FdOption = nullptr;
};

// Adds --password and --password-fd to `command`.
void AddPasswordOptions(CLI::App& command, PasswordOptions& options);
// The password given: the text, or the first line read from the descriptor; "" for none.
// Raises std::runtime_error when the descriptor cannot be read.
std::string PasswordOf(const PasswordOptions& options);
// True when the terminal may be asked: neither option was given and standard input is a
// terminal.
bool MayAskForPassword(const PasswordOptions& options);

// Loads files for a command, asking the terminal for the password of each that needs one.
// Shared by the threads of a batch: one question at a time.
class PasswordPrompt {
  public:
    // Runs a step with whatever else draws on the terminal held off.
    using TAside = std::function<void(const std::function<void()>&)>;

    // Asks only when `mayAsk` (MayAskForPassword); each question runs through `aside`.
    explicit PasswordPrompt(bool mayAsk, TAside aside = {})
        : mayAsk_(mayAsk), aside_(std::move(aside)) {}

    // analyst.LoadFromFile(path, options). When the file needs a password and the options give
    // none, the answer that opened an earlier file is tried, then the terminal asked; raises the
    // analyst's EPasswordError when no answer comes or it opens nothing.
    void Load(TPDFAnalyst& analyst, const std::string& path, const TLoadOptions& options);

  private:
    const bool mayAsk_;
    const TAside aside_;
    std::mutex mutex_;
    std::string opened_;  // the last answer that opened a file
};

}  // namespace tamsel::cli
