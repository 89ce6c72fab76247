// A bilevel bitmap as PDF holds 1-bit samples: rows of ceil(width / 8) bytes, the leftmost pixel
// in the high bit; the bits past the width in a row's last byte mean nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tamsel {

struct TBitmap {
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::string Rows;

    static size_t RowBytesOf(uint32_t width) { return (size_t{width} + 7) / 8; }
    size_t RowBytes() const { return RowBytesOf(Width); }
};

// The most pixels a bilevel coder takes on: coding costs time per pixel, however little the
// data that holds them.
inline constexpr uint64_t kMaxBilevelPixels = uint64_t{1} << 28;

}  // namespace tamsel
