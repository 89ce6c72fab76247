#include "filters/Predictor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tamsel {

namespace {

// Paeth's choice among left, above and above left, without branches so that the loops over a
// row vectorise.
int PaethPredicted(int left, int up, int upLeft) {
    const int toLeft = std::abs(up - upLeft);
    const int toUp = std::abs(left - upLeft);
    const int toUpLeft = std::abs(left + up - 2 * upLeft);
    const int takeLeft = -static_cast<int>((toLeft <= toUp) & (toLeft <= toUpLeft));
    const int takeUp = ~takeLeft & -static_cast<int>(toUp <= toUpLeft);
    return (left & takeLeft) | (up & takeUp) | (upLeft & ~(takeLeft | takeUp));
}

}  // namespace

bool PngPredictorDecode(std::string& data, size_t columns, size_t pixelBytes) {
    if (pixelBytes == 0) pixelBytes = 1;
    const size_t stride = columns + 1;
    if (columns == 0 || data.size() % stride != 0) return false;
    const size_t rows = data.size() / stride;
    for (size_t row = 0; row < rows; ++row) {
        if (static_cast<uint8_t>(data[row * stride]) > 4) return false;  // data left as it came
    }
    // Undone in place: a row's pixels land before its own filtered bytes, which are read first,
    // so a large image needs no second copy of itself.
    auto* result = reinterpret_cast<uint8_t*>(data.data());
    const auto* in = result;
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
                    predicted = PaethPredicted(left, up, upLeft);
                    break;
                default:
                    return false;
            }
            line[i] = static_cast<uint8_t>(source[i] + predicted);
        }
    }
    data.resize(rows * columns);
    return true;
}

namespace {

// A filtered byte's weight in the choice of a row's filter: its distance from zero.
uint32_t Cost(uint8_t value) {
    return static_cast<uint32_t>(std::abs(static_cast<int>(static_cast<int8_t>(value))));
}

uint8_t Filtered(int filter, int x, int left, int up, int upLeft) {
    switch (filter) {
        case 0:
            return static_cast<uint8_t>(x);
        case 1:
            return static_cast<uint8_t>(x - left);
        case 2:
            return static_cast<uint8_t>(x - up);
        case 3:
            return static_cast<uint8_t>(x - (left + up) / 2);
        default:
            return static_cast<uint8_t>(x - PaethPredicted(left, up, upLeft));
    }
}

// Each filter's cost over a row. The first pixel, whose left neighbours count as zero, stands
// apart, so that the loop over the rest has no conditions.
std::array<uint64_t, 5> RowCosts(const uint8_t* line, const uint8_t* above, size_t rowBytes,
                                 size_t pixelBytes) {
    std::array<uint64_t, 5> costs{};
    const size_t lead = std::min(pixelBytes, rowBytes);
    for (size_t i = 0; i < lead; ++i) {
        for (int filter = 0; filter < 5; ++filter) {
            costs[static_cast<size_t>(filter)] += Cost(Filtered(filter, line[i], 0, above[i], 0));
        }
    }
    // Sums in 32 bits vectorise better; a chunk of 16 MiB cannot overflow them.
    constexpr size_t kChunk = size_t{1} << 24;
    for (size_t start = lead; start < rowBytes; start += kChunk) {
        const size_t end = std::min(rowBytes, start + kChunk);
        uint32_t none = 0, sub = 0, up = 0, average = 0, paeth = 0;
        for (size_t i = start; i < end; ++i) {
            const int x = line[i], a = line[i - pixelBytes], b = above[i];
            const int c = above[i - pixelBytes];
            none += Cost(static_cast<uint8_t>(x));
            sub += Cost(static_cast<uint8_t>(x - a));
            up += Cost(static_cast<uint8_t>(x - b));
            average += Cost(static_cast<uint8_t>(x - (a + b) / 2));
            paeth += Cost(static_cast<uint8_t>(x - PaethPredicted(a, b, c)));
        }
        costs[0] += none;
        costs[1] += sub;
        costs[2] += up;
        costs[3] += average;
        costs[4] += paeth;
    }
    return costs;
}

}  // namespace

std::string PngAdaptiveEncode(const std::string& data, size_t rowBytes, size_t pixelBytes) {
    if (pixelBytes == 0) pixelBytes = 1;
    const size_t rows = rowBytes == 0 ? 0 : data.size() / rowBytes;
    std::string out(rows * (rowBytes + 1), '\0');
    const auto* in = reinterpret_cast<const uint8_t*>(data.data());
    const std::vector<uint8_t> zeros(rowBytes, 0);
    for (size_t row = 0; row < rows; ++row) {
        const uint8_t* line = in + row * rowBytes;
        const uint8_t* above = row > 0 ? line - rowBytes : zeros.data();
        // The filter with the smallest sum of its bytes taken as signed, the first on a tie.
        const std::array<uint64_t, 5> costs = RowCosts(line, above, rowBytes, pixelBytes);
        const auto best =
            static_cast<int>(std::min_element(costs.begin(), costs.end()) - costs.begin());
        auto* target = reinterpret_cast<uint8_t*>(out.data() + row * (rowBytes + 1));
        target[0] = static_cast<uint8_t>(best);
        for (size_t i = 0; i < rowBytes; ++i) {
            const int left = i >= pixelBytes ? line[i - pixelBytes] : 0;
            const int upLeft = i >= pixelBytes ? above[i - pixelBytes] : 0;
            target[i + 1] = Filtered(best, line[i], left, above[i], upLeft);
        }
    }
    return out;
}

std::string PngNoneEncode(std::string data, size_t rowBytes) {
    const size_t rows = rowBytes == 0 ? 0 : data.size() / rowBytes;
    // The rows move up in place, the last first, each by the tags before it: an image given as
    // its own copy is not held twice.
    data.resize(rows * (rowBytes + 1));
    for (size_t row = rows; row-- > 0;) {
        char* tagged = data.data() + row * (rowBytes + 1);
        std::memmove(tagged + 1, data.data() + row * rowBytes, rowBytes);
        *tagged = '\0';
    }
    return data;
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
