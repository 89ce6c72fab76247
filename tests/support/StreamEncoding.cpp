/*
 * Makes encoded stream bodies for fixtures by calling the reference codecs. Deflate fixes zlib's
 * default level, PngEncode checks the row shape and picks a filter cycle, and NoisyGreyRows makes
 * the same pixels on every call.
 */
#include "support/StreamEncoding.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "support/ReferenceCodecs.h"

namespace tamsel::test {

std::string Deflate(const std::string& data) {
    return ZlibDeflate(data, -1);  // zlib's default level
}

std::string PngEncode(const std::string& data, size_t columns, PngRows rows) {
    if (columns == 0 || data.size() % columns != 0) {
        throw std::logic_error("PngEncode: the data is no whole number of rows");
    }
    const std::vector<int> filters =
        rows == PngRows::Up ? std::vector<int>{2} : std::vector<int>{0, 1, 2, 3, 4};
    return PngFilterRows(data, columns, 1, filters);
}

std::string NoisyGreyRows(size_t width, size_t height) {
    std::string pixels;
    uint32_t noise = 5;
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            // A linear congruential step seeded with 5. Only bits 16 and 17 are used, so each
            // pixel is the ramp plus 0 to 3.
            noise = noise * 1103515245u + 12345u;
            pixels += static_cast<char>((x * 2 + y + ((noise >> 16) & 3)) & 0xff);
        }
    }
    return pixels;
}

}  // namespace tamsel::test
