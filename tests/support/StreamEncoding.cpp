#include "support/StreamEncoding.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace tamsel::test {

std::string Deflate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string encoded(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(encoded.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib cannot compress the fixture's data");
    }
    encoded.resize(size);
    return encoded;
}

namespace {

// The PNG specification's predictor of a byte from its left, upper and upper-left neighbours.
int Predict(int filter, int left, int up, int upLeft) {
    switch (filter) {
        case 1:
            return left;
        case 2:
            return up;
        case 3:
            return (left + up) / 2;
        case 4: {
            const int estimate = left + up - upLeft;
            const int toLeft = std::abs(estimate - left);
            const int toUp = std::abs(estimate - up);
            const int toUpLeft = std::abs(estimate - upLeft);
            if (toLeft <= toUp && toLeft <= toUpLeft) return left;
            return toUp <= toUpLeft ? up : upLeft;
        }
        default:
            return 0;
    }
}

}  // namespace

std::string PngEncode(const std::string& data, size_t columns, PngRows rows) {
    if (columns == 0 || data.size() % columns != 0) {
        throw std::logic_error("PngEncode: the data is no whole number of rows");
    }
    const auto* in = reinterpret_cast<const uint8_t*>(data.data());
    std::string out;
    for (size_t row = 0; row * columns < data.size(); ++row) {
        const int filter = rows == PngRows::Up ? 2 : static_cast<int>(row % 5);
        out += static_cast<char>(filter);
        const uint8_t* line = in + row * columns;
        const uint8_t* above = row > 0 ? line - columns : nullptr;
        for (size_t i = 0; i < columns; ++i) {
            const int left = i > 0 ? line[i - 1] : 0;
            const int up = above ? above[i] : 0;
            const int upLeft = above && i > 0 ? above[i - 1] : 0;
            out += static_cast<char>(
                static_cast<uint8_t>(line[i] - Predict(filter, left, up, upLeft)));
        }
    }
    return out;
}

}  // namespace tamsel::test
