// JPEG data written again without touching its DCT coefficients: the same pixels for every
// decoder, smaller through Huffman tables made for the data and, where allowed, progressive
// scans. Nothing else in the core knows that libjpeg does the work.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

// The smallest lossless re-encoding of baseline or progressive JPEG data: optimised Huffman
// tables, and progressive scans too unless `baselineOnly`. Never arithmetic coding. Keeps the
// application markers that decoders read (JFIF, ICC profiles, Adobe's colour transform) byte
// for byte and drops the others and comments. Nothing when the data is damaged, unsupported,
// larger than the decoding limits allow, or would not get smaller.
std::optional<std::string> JpegTranscode(std::string_view jpeg, bool baselineOnly);

}  // namespace tamsel
