// tamsel-cli: the command-line front end. Each subcommand lives in its own unit.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>

#include "cli/InfoCommand.h"
#include "cli/OptimiseCommand.h"
#include "cli/ParserTexts.h"
#include "cli/Translate.h"
#include "platform/ProcessSetup.h"
#include "platform/Version.h"

int main(int argc, char** argv) {
    using tamsel::cli::Tr;
    tamsel::IgnoreFileSizeSignal();
    try {
        tamsel::cli::SetUpTranslation();
        CLI::App app{Tr("Tamsel makes PDF files smaller by rewriting their structure."),
                     "tamsel-cli"};
        tamsel::cli::UseOurParserTexts(app);
        app.set_version_flag("--version", std::string("tamsel-cli ") + tamsel::kVersion,
                             Tr("Print the version and exit"));
        app.require_subcommand(1);
        int exitStatus = 0;
        tamsel::cli::AddInfoCommand(app, exitStatus);
        tamsel::cli::AddOptimiseCommand(app, exitStatus);
        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError& e) {
            return tamsel::cli::ReportParseError(app, e);
        }
        return exitStatus;
    } catch (const std::exception& e) {
        // The commands report their files' errors themselves; this is what they cannot catch
        // (memory exhausted while setting up, a broken standard stream).
        std::fprintf(stderr, "tamsel-cli: %s\n", tamsel::cli::Describe(e).c_str());
    } catch (...) {
        std::fprintf(stderr, "tamsel-cli: %s\n", Tr("unexpected error"));
    }
    return 1;
}
