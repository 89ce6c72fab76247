#include "analysis/PdfDocEncoding.h"

#include <array>
#include <cstdint>

namespace tamsel {

namespace {

// The characters of bytes 0x18–0x1F and 0x80–0xA0, where PDFDocEncoding parts from ISO
// Latin-1; 0 marks a byte that encodes no character. Bytes 0x20–0x7E and 0xA1–0xFF (but 0xAD)
// are Latin-1's.
constexpr std::array<char32_t, 8> kAccents = {0x02D8, 0x02C7, 0x02C6, 0x02D9,
                                              0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr std::array<char32_t, 33> kHigh = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0,      0x20AC};

std::optional<char> EncodeCharacter(char32_t c) {
    // The control characters keep their codes: a password may hold a tab.
    if (c < 0x18 || (c >= 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0xFF && c != 0xAD)) {
        return static_cast<char>(c);
    }
    for (size_t i = 0; i < kAccents.size(); ++i) {
        if (kAccents[i] == c) return static_cast<char>(0x18 + i);
    }
    for (size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c) return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

// The code point that starts at `at`, moving `at` past it; nothing for a malformed sequence.
std::optional<char32_t> NextCodePoint(std::string_view utf8, size_t& at) {
    const auto lead = static_cast<unsigned char>(utf8[at++]);
    if (lead < 0x80) return lead;
    const int extra = lead >= 0xF5   ? -1
                      : lead >= 0xF0 ? 3
                      : lead >= 0xE0 ? 2
                      : lead >= 0xC2 ? 1
                                     : -1;
    if (extra < 0 || at + static_cast<size_t>(extra) > utf8.size()) return std::nullopt;
    char32_t c = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        const auto next = static_cast<unsigned char>(utf8[at++]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are no characters.
    constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
    return c;
}

}  // namespace

std::optional<std::string> Utf8ToPdfDocEncoding(std::string_view utf8) {
    std::string out;
    for (size_t at = 0; at < utf8.size();) {
        const std::optional<char32_t> c = NextCodePoint(utf8, at);
        const std::optional<char> byte = c ? EncodeCharacter(*c) : std::nullopt;
        if (!byte) return std::nullopt;
        out += *byte;
    }
    return out;
}

}  // namespace tamsel
