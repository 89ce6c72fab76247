// Decoded image samples as the lossy levers work on them: 8 bits per sample, the samples of a
// pixel together, rows top to bottom without padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tamsel {

struct TPixels {
    int Width = 0;
    int Height = 0;
    int Channels = 0;  // 1 (grey, a mask), 3 (RGB, Lab), 4 (CMYK)
    std::vector<uint8_t> Samples;

    size_t RowBytes() const { return static_cast<size_t>(Width) * static_cast<size_t>(Channels); }
    size_t Size() const { return RowBytes() * static_cast<size_t>(Height); }
};

}  // namespace tamsel
