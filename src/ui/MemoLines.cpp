/*
 * Keeps the plain text pane as lines that each end in a line break, which AddLine appends and
 * Lines reads back.
 */
#include "ui/MemoLines.h"

#include <QTextCursor>
#include <QTextDocument>

namespace tamsel {

void ClearLines(QPlainTextEdit& memo) {
    memo.clear();
}

void AddLine(QPlainTextEdit& memo, const std::string& line) {
    QString text = QString::fromStdString(line);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString before = memo.toPlainText();
    // Text typed after the last break would otherwise join this line.
    if (!before.isEmpty() && !before.endsWith(QLatin1Char('\n'))) text.prepend(QLatin1Char('\n'));
    QTextCursor cursor(memo.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text + QLatin1Char('\n'));
}

void AddLines(QPlainTextEdit& memo, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) AddLine(memo, line);
}

std::vector<std::string> Lines(const QPlainTextEdit& memo) {
    QString text = memo.toPlainText();
    if (text.isEmpty()) return {};
    // Drops the break after the last line: "a\nb\n" gives "a" and "b", and a pane holding just
    // "\n" gives one empty line.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    std::vector<std::string> lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
    return lines;
}

}  // namespace tamsel
