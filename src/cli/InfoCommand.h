// "tamsel-cli info": prints the document summary of each PDF file, or why it was refused.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tamsel::cli {

// Adds the subcommand to `app`; once it has run, `exitStatus` holds its result.
void AddInfoCommand(CLI::App& app, int& exitStatus);

// Analyses each file and writes its summary to `out` (one JSON object per line when `json`),
// refusals to `err` in plain form. Returns 0 when every file was read, 1 otherwise.
// `password` opens encrypted files; `repair` rebuilds the table of objects of damaged ones;
// `askPassword`: the terminal is asked for the password of files that need one.
int RunInfo(const std::vector<std::string>& files, bool json, std::ostream& out, std::ostream& err,
            const std::string& password = "", bool repair = false, bool askPassword = false);

}  // namespace tamsel::cli
