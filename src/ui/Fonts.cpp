/*
 * Builds the window's two fonts through one helper that sets a family list, a style hint and a
 * size in pixels.
 */
#include "ui/Fonts.h"

#include <QStringList>

namespace tamsel {

namespace {
QFont PixelFont(const QStringList& families, int pixels, QFont::StyleHint hint) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    // A pixel size keeps characters the same height whatever the screen's resolution.
    font.setPixelSize(pixels);
    return font;
}
}  // namespace

QFont FormFont() {
    return PixelFont({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP")}, 12,
                     QFont::SansSerif);
}

QFont MemoFont() {
    return PixelFont({QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Noto Sans CJK JP")},
                     15, QFont::Monospace);
}

}  // namespace tamsel
