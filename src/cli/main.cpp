// tamsel-cli: the command-line front end. Each subcommand lives in its own unit.
#include <CLI/CLI.hpp>

#include "cli/InfoCommand.h"
#include "cli/OptimiseCommand.h"

int main(int argc, char** argv) {
    CLI::App app{"Tamsel makes PDF files smaller by rewriting their structure.", "tamsel-cli"};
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
}
