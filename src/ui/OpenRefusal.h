// Why the window cannot open a file, in the window's words.
#pragma once

#include <exception>
#include <string>

namespace tamsel {

// True when the file starts with "%PDF-": such a file opens whatever its name, as a folder
// walked by tamsel-cli takes it.
bool StartsAsPdf(const std::string& path);

// The reason shown under the failure report: the analyser's own message (what tamsel-cli
// prints for the file), or, for a file that could not be opened at all, the cause in Japanese.
std::string OpenRefusalReason(const std::exception& error);

// The reason for a file that is not there.
inline constexpr char kMsgMissingFile[] = "ファイルが見つかりません。";

}  // namespace tamsel
