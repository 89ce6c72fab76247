// Encodings that test fixtures write into stream data: Flate through zlib and the PNG row
// predictors. They are written here rather than taken from the core, so that a fault in the
// core's own filters cannot hide in a fixture made with them.
#pragma once

#include <cstddef>
#include <string>

namespace tamsel::test {

// zlib's deflate at its default level.
std::string Deflate(const std::string& data);

// Which PNG filter each row gets: Up for all, or Mixed, where row r uses filter r % 5 (None,
// Sub, Up, Average, Paeth), as encoders that choose per row do.
enum class PngRows { Up, Mixed };
// The rows of `data`, `columns` bytes each and one byte per pixel, each led by its filter byte.
std::string PngEncode(const std::string& data, size_t columns, PngRows rows);

// 8-bit grey pixels, `width` by `height`: a ramp with a little noise, as scans are, on which
// predictors and deflate both have work to do.
std::string NoisyGreyRows(size_t width, size_t height);

}  // namespace tamsel::test
