// The text pane as a list of lines: cleared, and added to one line at a time.
#pragma once

#include <QPlainTextEdit>
#include <string>
#include <vector>

namespace tamsel {

void ClearLines(QPlainTextEdit& memo);

// Adds `line` as a line of its own after whatever the pane holds. Every line ends with a line
// break, so that an empty line added first still counts. A "\r\n" inside the line breaks it.
void AddLine(QPlainTextEdit& memo, const std::string& line);

void AddLines(QPlainTextEdit& memo, const std::vector<std::string>& lines);

// The pane's lines, without the empty one after the last line break.
std::vector<std::string> Lines(const QPlainTextEdit& memo);

}  // namespace tamsel
