#include "filters/AsciiFilters.h"

#include <cstdint>

namespace tamsel {

namespace {
bool IsSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool AsciiHexDecode(std::string_view encoded, std::string& decoded) {
    decoded.clear();
    int high = -1;
    for (char c : encoded) {
        if (IsSpace(c)) continue;
        if (c == '>') break;
        const int value = HexValue(c);
        if (value < 0) return false;
        if (high < 0) {
            high = value;
        } else {
            decoded += static_cast<char>(high * 16 + value);
            high = -1;
        }
    }
    if (high >= 0) decoded += static_cast<char>(high * 16);  // an odd last digit: a 0 follows
    return true;
}

bool Ascii85Decode(std::string_view encoded, std::string& decoded) {
    decoded.clear();
    uint64_t group = 0;
    int count = 0;
    for (size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (IsSpace(c)) continue;
        if (c == '~') break;  // "~>" ends the data
        if (c == 'z' && count == 0) {
            decoded.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') return false;
        group = group * 85 + static_cast<uint64_t>(c - '!');
        if (++count == 5) {
            if (group > 0xFFFFFFFFULL) return false;
            for (int shift = 24; shift >= 0; shift -= 8) {
                decoded += static_cast<char>((group >> shift) & 0xFF);
            }
            group = 0;
            count = 0;
        }
    }
    if (count == 1) return false;
    if (count > 1) {
        // A last group of n characters stands for n - 1 bytes: pad with 'u' and keep those.
        for (int i = count; i < 5; ++i) group = group * 85 + 84;
        if (group > 0xFFFFFFFFULL) return false;
        for (int i = 0; i < count - 1; ++i) {
            decoded += static_cast<char>((group >> (24 - 8 * i)) & 0xFF);
        }
    }
    return true;
}

}  // namespace tamsel
