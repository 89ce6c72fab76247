// JPEG data written again without touching its DCT coefficients: the same pixels for every
// decoder, smaller through Huffman tables made for the data and, where allowed, progressive
// scans. Nothing else in the core knows that libjpeg does the work.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "filters/DecodeBudget.h"

namespace tamsel {

// The smallest lossless re-encoding of baseline or progressive JPEG data: optimised Huffman
// tables, and progressive scans too unless `baselineOnly`. Never arithmetic coding. Keeps the
// application markers that decoders read (JFIF, ICC profiles, Adobe's colour transform) byte
// for byte and drops the others and comments. Nothing when the data is damaged, unsupported,
// larger than the decoding limits allow, or would not get smaller. libjpeg's warnings (damage it
// would patch) end the work as errors do. The coefficients (two bytes each) are taken from
// `limits`, whose size and budget they must fit; they, and a progressive file's scans past
// kMaxJpegScans or past what its size allows, mark `limits` exceeded.
std::optional<std::string> JpegTranscode(std::string_view jpeg, bool baselineOnly);
std::optional<std::string> JpegTranscode(std::string_view jpeg, bool baselineOnly,
                                         TDecodeLimits& limits);

// Every scan of a progressive file goes over the coefficients of its components once more, and
// repeated scans are valid: this many and no more are read. libjpeg's own simple progression
// writes 10 (colour) to 24 (CMYK), and the encoders that choose their scans fewer still; the
// tools of libjpeg-turbo advise a limit (-maxscans) for the same reason.
inline constexpr int kMaxJpegScans = 100;

}  // namespace tamsel
