/*
 * Turns a PDF string token, as written with its delimiters, into its bytes, and writes bytes back
 * as a hex string. StringBytes drops the first and last characters and picks hex or literal
 * decoding by an opening '<'; the helpers below decode only the body between them.
 */
#include "analysis/PdfString.h"

namespace tamsel {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string HexBytes(std::string_view body) {
    std::string out;
    int high = -1;
    for (char c : body) {
        const int digit = HexDigit(c);
        if (digit < 0) continue;  // white space between digits
        if (high < 0) {
            high = digit;
        } else {
            // Two digits make one byte, for example '4' then '1' give 0x41.
            out += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    if (high >= 0) out += static_cast<char>(high * 16);  // an odd last digit counts as d0
    return out;
}

std::string LiteralBytes(std::string_view body) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '\r') {
            // Any line end inside a literal string reads as one line feed.
            if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
            out += '\n';
            continue;
        }
        // A backslash that is the body's last character has nothing to escape and is kept as it
        // is.
        if (c != '\\' || i + 1 == body.size()) {
            out += c;
            continue;
        }
        c = body[++i];
        switch (c) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            // A backslash before a line end continues the line: nothing is written, and CR LF
            // counts as one end.
            case '\r':
                if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
                break;
            case '\n':
                break;
            default:
                // Up to three octal digits make one byte: "\101" gives 65, "\0a" gives a zero byte
                // then 'a', and "\777" (511) is masked to 0xFF.
                if (c >= '0' && c <= '7') {
                    int value = c - '0';
                    for (int k = 0;
                         k < 2 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7';
                         ++k) {
                        value = value * 8 + (body[++i] - '0');
                    }
                    out += static_cast<char>(value & 0xFF);
                } else {
                    // Any other escaped character, such as '(' or '\\', stands for itself.
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace

std::string StringBytes(std::string_view written) {
    // Anything shorter than two characters has no body and gives no bytes.
    if (written.size() < 2) return {};
    const std::string_view body = written.substr(1, written.size() - 2);
    return written.front() == '<' ? HexBytes(body) : LiteralBytes(body);
}

std::string HexString(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2 + 2);
    out += '<';
    for (char c : bytes) {
        // The unsigned cast keeps both lookups in 0 to 15 for bytes above 0x7F, so 0xE9 is written
        // "E9".
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    out += '>';
    return out;
}

}  // namespace tamsel
