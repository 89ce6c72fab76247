// The report that follows a run, line by line, as the window's text pane and the command line
// show it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/PDFAnalyst.h"
#include "optimiser/Tamsel.h"
#include "platform/Message.h"

namespace tamsel {

// The rule above and below the completed report: 51 hyphens.
inline constexpr const char* kReportRule = "---------------------------------------------------";

// The cancelled report when `result.Cancelled`, the completed report otherwise, one message a
// line. `inputName` and `outputName` are paths (only their name parts are shown);
// `xrefSectionCount` is the number of cross-reference sections the input's chain held. The
// completed report's line that begins with a line break ("\r\n オブジェクトを…") comes as two
// lines, an empty one first.
std::vector<TMessage> CleanReport(const TCleanResult& result, const std::string& inputName,
                                  const std::string& outputName, size_t xrefSectionCount);

// The same report in Japanese, as the window shows it.
std::vector<std::string> CleanReportLines(const TCleanResult& result, const std::string& inputName,
                                          const std::string& outputName, size_t xrefSectionCount);

// The same, taking the input's name and section count from its analyser.
std::vector<std::string> CleanReportLines(const TCleanResult& result, const TPDFAnalyst& analyst,
                                          const std::string& outputName);

}  // namespace tamsel
