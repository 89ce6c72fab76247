// The window's バージョン情報 box: the program's name and version, what it does, and the
// licence under which it is given.
#pragma once

#include <QString>

class QWidget;

namespace tamsel {

// The box's text (Japanese, as every text of the window).
QString AboutText();

// Shows the box over `owner` and waits until it is closed.
void ShowAboutBox(QWidget* owner);

}  // namespace tamsel
