#include "cli/ParserTexts.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>

#include "cli/DisplayWidth.h"
#include "cli/Translate.h"

namespace tamsel::cli {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The option that CLI11 names before the first colon of its message.
std::string OptionNamed(const std::string& text) {
    return text.substr(0, text.find(':'));
}

// The text between `before` and `after` in CLI11's message `text`, empty when it has neither.
std::string Between(const std::string& text, std::string_view before, std::string_view after) {
    const size_t start = text.find(before);
    if (start == std::string::npos) return {};
    const size_t from = start + before.size();
    const size_t end = after.empty() ? text.size() : text.find(after, from);
    return end == std::string::npos ? std::string() : text.substr(from, end - from);
}

// A value that CLI11 could not convert, or a flag given a value. CLI11's own sentences are
// English, so only the names and values are taken from them.
std::string ConversionProblem(const std::string& text) {
    std::string name = Between(text, "Could not convert: ", " = ");
    std::string value = Between(text, " = ", "");
    if (name.empty()) {
        name = Between(text, " is not an allowed value for ", "");
        value = Between(text, "The value ", " is not an allowed value for ");
    }
    if (!name.empty()) return Tr("{1}: {2} is not a value it takes", {name, value});
    return Tr("{1} takes no value", {OptionNamed(text)});
}

// What is wrong with the command line, in the run's language.
std::string Problem(const CLI::App& app, const CLI::ParseError& error) {
    const std::vector<std::string> extras = app.remaining(true);
    const bool commandGiven = !app.get_subcommands().empty();
    if (!commandGiven && !extras.empty() && extras.front().rfind('-', 0) != 0) {
        return Tr("unknown command: {1}", {extras.front()});
    }
    // Named first, whatever else CLI11 found missing: a mistyped option is the likelier fault.
    if (!extras.empty() && extras.front().rfind('-', 0) == 0 && extras.front() != "-") {
        return Tr("unknown option: {1}", {extras.front()});
    }
    std::string text = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !extras.empty()) {
        return Tr("unexpected argument: {1}", {extras.front()});
    }
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        if (!commandGiven) return Tr("name a command: info or optimise");
        constexpr std::string_view kRequired = " is required";
        if (text.size() > kRequired.size() && text.ends_with(kRequired)) {
            return Tr("{1} is required", {text.substr(0, text.size() - kRequired.size())});
        }
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        if (text.find(": At Most ") != std::string::npos) {
            return Tr("{1} may be given once only", {OptionNamed(text)});
        }
        if (text.find(" was given a disallowed flag override") != std::string::npos) {
            return Tr("{1} takes no value", {text.substr(0, text.find(' '))});
        }
        return Tr("{1} needs a value", {OptionNamed(text)});
    }
    if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
        return ConversionProblem(text);
    }
    // Our own checks wrote the message after the option's name.
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) return text;
    // Nothing of CLI11's English goes into a sentence of another language.
    return Tr("cannot read the command line");
}

// CLI11's layout of the help with the columns counted on the terminal: its own counts bytes,
// which pushes every Japanese description out of line.
class TColumnFormatter : public CLI::Formatter {
  public:
    std::string make_option(const CLI::Option* option, bool positional) const override {
        return Row(make_option_name(option, positional) + make_option_opts(option),
                   make_option_desc(option));
    }
    std::string make_subcommand(const CLI::App* command) const override {
        return Row(command->get_display_name(true), command->get_description());
    }

  private:
    // The name in the first column, the description beside it (below it when the name fills
    // the column), each further line of the description under its first.
    std::string Row(const std::string& name, const std::string& description) const {
        const size_t column = get_column_width();
        const std::string first = "  " + name;
        std::string row = PadToColumns(first, column);
        if (!description.empty()) {
            if (DisplayWidth(first) >= column) row += "\n" + std::string(column, ' ');
            for (const char c : description) {
                row += c;
                if (c == '\n') row.append(column, ' ');
            }
        }
        return row + "\n";
    }
};

}  // namespace

void UseOurParserTexts(CLI::App& app) {
    const auto formatter = std::make_shared<TColumnFormatter>();
    app.formatter(formatter);
    formatter->label("Usage", Tr("Usage"));
    formatter->label("OPTIONS", Tr("OPTIONS"));
    formatter->label("SUBCOMMAND", Tr("COMMAND"));
    formatter->label("SUBCOMMANDS", Tr("COMMANDS"));
    formatter->label("Positionals", Tr("Arguments"));
    formatter->label("REQUIRED", Tr("REQUIRED"));
    app.option_defaults()->group(Tr("Options"));
    // The heading above the commands in the help is the commands' group.
    if (app.get_parent() != nullptr) app.group(Tr("Commands"));
    app.set_help_flag("-h,--help", Tr("Print this help and exit"));
}

int ReportParseError(const CLI::App& app, const CLI::ParseError& error) {
    // Help and version requests end well and print what CLI11 lays out with our texts.
    if (error.get_exit_code() == 0) return app.exit(error);
    std::cerr << "tamsel-cli: " << Problem(app, error) << "\n"
              << Tr("Run with --help for more information.") << "\n";
    return 2;
}

CLI::Validator PositiveCount() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            unsigned count = 0;
            const auto [end, fault] =
                std::from_chars(value.data(), value.data() + value.size(), count);
            if (fault == std::errc() && end == value.data() + value.size() && count > 0) return {};
            return Tr("needs a whole number from 1 up, not {1}", {value});
        },
        "", "count");
}

CLI::Validator WholeNumberIn(int lowest, int highest) {
    return CLI::Validator(
        [lowest, highest](std::string& value) -> std::string {
            int number = 0;
            const auto [end, fault] =
                std::from_chars(value.data(), value.data() + value.size(), number);
            if (fault == std::errc() && end == value.data() + value.size() && number >= lowest &&
                number <= highest) {
                return {};
            }
            return Tr("needs a whole number from {1} to {2}, not {3}",
                      {std::to_string(lowest), std::to_string(highest), value});
        },
        "", "range");
}

CLI::Validator ExistingFolder() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            std::error_code error;
            if (std::filesystem::is_directory(value, error)) return {};
            return Tr("{1} is not an existing folder", {value});
        },
        "", "folder");
}

CLI::Validator OneOf(std::vector<std::pair<std::string, int>> choices) {
    return CLI::Validator(
        [choices = std::move(choices)](std::string& value) -> std::string {
            for (const auto& [name, number] : choices) {
                if (Lower(value) == name) {
                    value = std::to_string(number);
                    return {};
                }
            }
            std::string names;
            for (const auto& choice : choices) names += (names.empty() ? "" : ", ") + choice.first;
            return Tr("{1} is not one of {2}", {value, names});
        },
        "", "choice");
}

}  // namespace tamsel::cli
