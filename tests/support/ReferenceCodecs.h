// Codecs written for the tests alone, so that the core's encoders are judged by code that shares
// none of their assumptions: zlib itself, without the core's limits, and the PNG row filters
// exactly as PNG defines them, for pixels of any width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::test {

// zlib's deflate at `level` (0-9): fixtures that leave room for a stronger encoder.
std::string ZlibDeflate(std::string_view data, int level);

// zlib's inflate of one whole zlib stream; nothing when zlib reports any fault, including data
// after the stream's end.
std::optional<std::string> ZlibInflate(std::string_view encoded);

// Filters rows of `rowBytes` bytes, row r with filters[r % filters.size()] (0 None … 4 Paeth),
// each row led by its filter byte.
std::string PngFilterRows(std::string_view data, size_t rowBytes, size_t pixelBytes,
                          const std::vector<int>& filters);

// Undoes PNG row filters; nothing when the data is no whole number of rows or a row names an
// unknown filter.
std::optional<std::string> PngUnfilterRows(std::string_view data, size_t rowBytes,
                                           size_t pixelBytes);

// LZW as PDF's /LZWDecode reads it, written the plain way: a clear code first, codes of 9 to 12
// bits widened one code early when `earlyChange`, a clear code whenever the table is full and
// after every `clearEvery` codes (0: only then), the end code last unless `withEnd` is false.
std::string LzwEncode(std::string_view data, bool earlyChange, size_t clearEvery = 0,
                      bool withEnd = true);

// The given LZW codes (256 clear, 257 end) at the widths that the decoder expects.
std::string LzwCodes(const std::vector<uint32_t>& codes, bool earlyChange);

}  // namespace tamsel::test
