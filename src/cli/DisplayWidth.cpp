/*
 * Counts the terminal columns of UTF-8 text by decoding it one character at a time under a UTF-8
 * character locale set for the calling thread only, and pads text with blanks up to a column
 * count.
 */
#include "cli/DisplayWidth.h"

#include <locale.h>
#include <wchar.h>

#include <cwchar>

namespace tamsel::cli {

namespace {

// The widths of characters are those of UTF-8, whatever LC_CTYPE the user set: every text of
// the program is UTF-8.
class TUtf8Characters {
  public:
    TUtf8Characters() : earlier_(::uselocale(Utf8())) {}
    ~TUtf8Characters() { ::uselocale(earlier_); }
    TUtf8Characters(const TUtf8Characters&) = delete;
    TUtf8Characters& operator=(const TUtf8Characters&) = delete;

  private:
    static locale_t Utf8() {
        static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        // Without that locale the thread keeps the global one, and widths follow its LC_CTYPE.
        return utf8 != nullptr ? utf8 : LC_GLOBAL_LOCALE;
    }
    locale_t earlier_;
};

}  // namespace

size_t DisplayWidth(std::string_view text) {
    const TUtf8Characters utf8;
    size_t columns = 0;
    std::mbstate_t state{};
    for (size_t at = 0; at < text.size();) {
        wchar_t character = 0;
        const size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
        // An invalid or cut-off sequence counts one column, and the state is reset so that
        // decoding starts afresh at the next byte.
        if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2)) {
            state = {};
            ++columns;
            ++at;
            continue;
        }
        const int width = ::wcwidth(character);
        columns += width > 0 ? static_cast<size_t>(width) : 0;
        // A NUL byte decodes with length 0 but still takes one byte.
        at += length == 0 ? 1 : length;
    }
    return columns;
}

std::string PadToColumns(std::string text, size_t columns) {
    const size_t width = DisplayWidth(text);
    if (width < columns) text.append(columns - width, ' ');
    return text;
}

}  // namespace tamsel::cli
