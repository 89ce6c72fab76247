#include "filters/Predictor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tamsel {

namespace {
uint8_t Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<uint8_t>(left);
    return static_cast<uint8_t>(toUp <= toUpLeft ? up : upLeft);
}
}  // namespace

bool PngPredictorDecode(std::string& data, size_t columns, size_t pixelBytes) {
    if (pixelBytes == 0) pixelBytes = 1;
    const size_t stride = columns + 1;
    if (columns == 0 || data.size() % stride != 0) return false;
    const size_t rows = data.size() / stride;
    std::string out(rows * columns, '\0');
    auto* result = reinterpret_cast<uint8_t*>(out.data());
    const auto* in = reinterpret_cast<const uint8_t*>(data.data());
    for (size_t row = 0; row < rows; ++row) {
        const uint8_t filter = in[row * stride];
        const uint8_t* source = in + row * stride + 1;
        uint8_t* line = result + row * columns;
        const uint8_t* above = row > 0 ? line - columns : nullptr;
        for (size_t i = 0; i < columns; ++i) {
            const int left = i >= pixelBytes ? line[i - pixelBytes] : 0;
            const int up = above ? above[i] : 0;
            const int upLeft = above && i >= pixelBytes ? above[i - pixelBytes] : 0;
            int predicted;
            switch (filter) {
                case 0:
                    predicted = 0;
                    break;
                case 1:
                    predicted = left;
                    break;
                case 2:
                    predicted = up;
                    break;
                case 3:
                    predicted = (left + up) / 2;
                    break;
                case 4:
                    predicted = Paeth(left, up, upLeft);
                    break;
                default:
                    return false;
            }
            line[i] = static_cast<uint8_t>(source[i] + predicted);
        }
    }
    data = std::move(out);
    return true;
}

std::string PngAdaptiveEncode(const std::string& data, size_t rowBytes, size_t pixelBytes) {
    if (pixelBytes == 0) pixelBytes = 1;
    const size_t rows = rowBytes == 0 ? 0 : data.size() / rowBytes;
    std::string out(rows * (rowBytes + 1), '\0');
    const auto* in = reinterpret_cast<const uint8_t*>(data.data());
    const std::vector<uint8_t> zeros(rowBytes, 0);
    std::array<std::vector<uint8_t>, 5> filtered;
    for (auto& row : filtered) row.resize(rowBytes);
    for (size_t row = 0; row < rows; ++row) {
        const uint8_t* line = in + row * rowBytes;
        const uint8_t* above = row > 0 ? line - rowBytes : zeros.data();
        // Each filter over the whole row; the bytes before the first pixel count as zero.
        for (size_t i = 0; i < rowBytes; ++i) {
            const int left = i >= pixelBytes ? line[i - pixelBytes] : 0;
            const int up = above[i];
            const int upLeft = i >= pixelBytes ? above[i - pixelBytes] : 0;
            filtered[0][i] = line[i];
            filtered[1][i] = static_cast<uint8_t>(line[i] - left);
            filtered[2][i] = static_cast<uint8_t>(line[i] - up);
            filtered[3][i] = static_cast<uint8_t>(line[i] - (left + up) / 2);
            filtered[4][i] = static_cast<uint8_t>(line[i] - Paeth(left, up, upLeft));
        }
        size_t best = 0;
        uint64_t bestCost = UINT64_MAX;
        for (size_t filter = 0; filter < filtered.size(); ++filter) {
            uint64_t cost = 0;
            for (uint8_t value : filtered[filter]) {
                cost += static_cast<uint64_t>(std::abs(static_cast<int8_t>(value)));
            }
            if (cost < bestCost) {
                bestCost = cost;
                best = filter;
            }
        }
        char* target = out.data() + row * (rowBytes + 1);
        target[0] = static_cast<char>(best);
        std::copy(filtered[best].begin(), filtered[best].end(), target + 1);
    }
    return out;
}

std::string PngNoneEncode(const std::string& data, size_t rowBytes) {
    const size_t rows = rowBytes == 0 ? 0 : data.size() / rowBytes;
    std::string out;
    out.reserve(rows * (rowBytes + 1));
    for (size_t row = 0; row < rows; ++row) {
        out += '\0';
        out.append(data, row * rowBytes, rowBytes);
    }
    return out;
}

std::string PngUpEncode(const std::string& data, size_t columns) {
    const size_t rows = columns == 0 ? 0 : data.size() / columns;
    std::string out(rows * (columns + 1), '\0');
    const auto* in = reinterpret_cast<const uint8_t*>(data.data());
    for (size_t row = 0; row < rows; ++row) {
        char* line = out.data() + row * (columns + 1);
        line[0] = 2;
        for (size_t i = 0; i < columns; ++i) {
            const uint8_t up = row > 0 ? in[(row - 1) * columns + i] : 0;
            line[i + 1] = static_cast<char>(static_cast<uint8_t>(in[row * columns + i] - up));
        }
    }
    return out;
}

}  // namespace tamsel
