// A line typed on the terminal without echo, for a password.
#pragma once

#include <optional>
#include <string>

namespace tamsel::cli {

// Writes `prompt` to the controlling terminal (standard error when there is none) and reads
// one line from it with echo off. The terminal's settings come back on every way out: return,
// exception, and the signals that end or stop the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGTSTP), which keep their own effect: a handler that was in place still runs, a default
// action still ends or stops the program. Nothing at end of input, when there is no terminal,
// or when a signal cut the reading short.
std::optional<std::string> ReadHiddenLine(const std::string& prompt);

}  // namespace tamsel::cli
