// Small byte-level helpers shared by the layouts that write cross-reference streams and object
// streams: field widths and big-endian fields of a table row, and the body of a rendered object.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/TokenReader.h"

namespace tamsel {

// The bytes that `value` needs as a big-endian field; 0 for 0.
inline int BytesFor(uint64_t value) {
    int bytes = 0;
    for (; value > 0; value >>= 8) ++bytes;
    return bytes;
}

// Appends `value` to `row` as a big-endian field of `width` bytes.
inline void PutField(std::string& row, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) row += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string_view WithoutTrailingWhiteSpace(std::string_view text) {
    while (!text.empty() && IsWhiteSpace(static_cast<uint8_t>(text.back()))) text.remove_suffix(1);
    return text;
}

// The object's body as rendered, without "n 0 obj" and "endobj".
inline std::string_view BodyOf(std::string_view rendered) {
    rendered.remove_prefix(std::min(rendered.size(), rendered.find('\n') + 1));
    rendered = WithoutTrailingWhiteSpace(rendered);
    if (rendered.ends_with("endobj")) rendered.remove_suffix(std::string_view("endobj").size());
    return WithoutTrailingWhiteSpace(rendered);
}

}  // namespace tamsel
