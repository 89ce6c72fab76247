// tamsel-cli: the command-line front end. Each subcommand lives in its own unit.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>

#include "cli/InfoCommand.h"
#include "cli/OptimiseCommand.h"
#include "platform/Version.h"

int main(int argc, char** argv) {
    try {
        CLI::App app{"Tamsel makes PDF files smaller by rewriting their structure.", "tamsel-cli"};
        app.set_version_flag("--version", std::string("tamsel-cli ") + tamsel::kVersion);
        app.require_subcommand(1);
        int exitStatus = 0;
        tamsel::cli::AddInfoCommand(app, exitStatus);
        tamsel::cli::AddOptimiseCommand(app, exitStatus);
        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError& e) {
            // Help and version requests end well; every other parse error is a usage error.
            const int code = app.exit(e);
            return code == 0 ? 0 : 2;
        }
        return exitStatus;
    } catch (const std::exception& e) {
        // The commands report their files' errors themselves; this is what they cannot catch
        // (memory exhausted while setting up, a broken standard stream).
        std::fprintf(stderr, "tamsel-cli: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "tamsel-cli: unexpected error\n");
    }
    return 1;
}
