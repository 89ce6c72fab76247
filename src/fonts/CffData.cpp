#include "fonts/CffData.h"

#include <cstdint>

#include "fonts/FontError.h"
#include "fonts/PostScriptTokens.h"

namespace tamsel {

namespace {
void AppendBigEndian(std::string& out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}
}  // namespace

std::string CffIndex(const std::vector<std::string>& items) {
    if (items.size() > kCffIndexMaxCount) throw EFontNotConverted("an INDEX of over 65535 items");
    std::string out;
    AppendBigEndian(out, static_cast<uint32_t>(items.size()), 2);
    if (items.empty()) return out;
    size_t total = 1;
    for (const std::string& item : items) total += item.size();
    if (total > UINT32_MAX) throw EFontNotConverted("an INDEX beyond 4 GiB");
    const int offSize = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : total <= 0xFFFFFF ? 3 : 4;
    out += static_cast<char>(offSize);
    uint32_t offset = 1;
    AppendBigEndian(out, offset, offSize);
    for (const std::string& item : items) {
        offset += static_cast<uint32_t>(item.size());
        AppendBigEndian(out, offset, offSize);
    }
    for (const std::string& item : items) out += item;
    return out;
}

void TCffDict::Number(std::string_view text) {
    if (!PsNumber(text)) throw EFontNotConverted("no number: " + std::string(text));
    if (PsIsInteger(text)) {
        // Out of the 64-bit range, it is out of a DICT's too: the font stays as it is.
        const auto value = PsInteger(text);
        if (!value) throw EFontNotConverted("an integer out of range: " + std::string(text));
        Integer(*value);
    } else {
        Real(text);
    }
}

void TCffDict::Integer(int64_t value) {
    if (value >= -107 && value <= 107) {
        bytes_ += static_cast<char>(value + 139);
    } else if (value >= 108 && value <= 1131) {
        bytes_ += static_cast<char>(((value - 108) >> 8) + 247);
        bytes_ += static_cast<char>((value - 108) & 0xFF);
    } else if (value >= -1131 && value <= -108) {
        bytes_ += static_cast<char>(((-value - 108) >> 8) + 251);
        bytes_ += static_cast<char>((-value - 108) & 0xFF);
    } else if (value >= -32768 && value <= 32767) {
        bytes_ += static_cast<char>(kCffInt16Operand);
        AppendBigEndian(bytes_, static_cast<uint32_t>(value), 2);
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        bytes_ += static_cast<char>(kCffInt32Operand);
        AppendBigEndian(bytes_, static_cast<uint32_t>(value), 4);
    } else {
        throw EFontNotConverted("an integer too large");
    }
}

void TCffDict::Offset(int32_t value) {
    bytes_ += static_cast<char>(kCffInt32Operand);
    AppendBigEndian(bytes_, static_cast<uint32_t>(value), 4);
}

void TCffDict::Real(std::string_view text) {
    std::string nibbles;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            nibbles += static_cast<char>(c - '0');
        } else if (c == '.') {
            nibbles += '\xA';
        } else if (c == 'e' || c == 'E') {
            if (i + 1 < text.size() && text[i + 1] == '-') {
                nibbles += '\xC';
                ++i;
            } else {
                nibbles += '\xB';
                if (i + 1 < text.size() && text[i + 1] == '+') ++i;
            }
        } else if (c == '-' && i == 0) {
            nibbles += '\xE';
        } else if (!(c == '+' && i == 0)) {
            throw EFontNotConverted("no real number: " + std::string(text));
        }
    }
    nibbles += '\xF';
    if (nibbles.size() % 2 != 0) nibbles += '\xF';
    bytes_ += static_cast<char>(kCffRealOperand);
    for (size_t i = 0; i < nibbles.size(); i += 2) {
        bytes_ += static_cast<char>(nibbles[i] << 4 | nibbles[i + 1]);
    }
}

void TCffDict::Operator(int op) {
    if (op >= kCffEscapedFrom) {
        bytes_ += static_cast<char>(kCffEscape);
        bytes_ += static_cast<char>(op - kCffEscapedFrom);
    } else {
        bytes_ += static_cast<char>(op);
    }
}

}  // namespace tamsel
