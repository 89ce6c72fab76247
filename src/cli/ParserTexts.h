// The option parser's texts in the run's language: the help's headings, the checks of option
// values and the errors of a command line that cannot be parsed. CLI11's own texts never show.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

namespace tamsel::cli {

// The help's headings and the help flag, for `app` and every subcommand added after.
void UseOurParserTexts(CLI::App& app);

// Prints the help or version that `error` asks for, or what is wrong with the command line and
// how to get help; returns the exit status (0 for help and version, 2 for a usage error).
int ReportParseError(const CLI::App& app, const CLI::ParseError& error);

// Checks of option values, each with its own message.
CLI::Validator WholeNumberIn(int lowest, int highest);
CLI::Validator PositiveCount();   // a whole number from 1
CLI::Validator ExistingFolder();  // a folder that exists
// One of the choices' names (any case), turned into its number.
CLI::Validator OneOf(std::vector<std::pair<std::string, int>> choices);

}  // namespace tamsel::cli
