// The window's fonts: the desktop's Japanese-capable Noto CJK faces at the designed sizes.
#pragma once

#include <QFont>

namespace tamsel {

// The forms' font: a proportional Gothic face with characters 12 pixels high.
QFont FormFont();

// The text pane's font: a fixed-pitch Gothic face with characters 15 pixels high.
QFont MemoFont();

}  // namespace tamsel
