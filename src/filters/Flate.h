// Flate (zlib) data: decoding within limits and encoding. Nothing else in the core knows which
// libraries do the work: zlib decodes (it stops where a limit says, and keeps what came before
// damage), libdeflate encodes (faster and smaller than zlib at every level we measured).
#pragma once

#include <atomic>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "filters/DecodeBudget.h"

namespace tamsel {

// The most that any stream the tool reads may decode to, and the most per encoded byte: a few
// bytes of a hostile file must never become gigabytes in memory.
inline constexpr size_t kMaxDecodedSize = TDecodeLimits{}.MaxSize;
inline constexpr size_t kMaxExpansion = 1000;

enum class TFlateStatus { Ok, Damaged, TooLarge };

// Inflates zlib data into `decoded`. Data that ends early or carries a wrong checksum gives
// Damaged (with what could be decoded); more than kMaxDecodedSize bytes, or more than
// kMaxExpansion times the input, or more than `limits` allow, gives TooLarge (and marks them
// exceeded).
TFlateStatus FlateDecode(std::string_view encoded, std::string& decoded);
TFlateStatus FlateDecode(std::string_view encoded, std::string& decoded, TDecodeLimits& limits);

// The same, handing the decoded data to `sink` piece by piece instead of keeping it: for reading
// large data once (a digest) without holding it.
TFlateStatus FlateDecodeEach(std::string_view encoded,
                             const std::function<void(std::string_view)>& sink);
TFlateStatus FlateDecodeEach(std::string_view encoded,
                             const std::function<void(std::string_view)>& sink,
                             TDecodeLimits& limits);

// Deflates `data` as zlib data at `level` (1 fastest … 12 smallest).
std::string FlateEncode(std::string_view data, int level = 6);

// zlib's own deflate at its best level: what other tools write at best.
std::string FlateEncodeZlib(std::string_view data);

// The trials of FlateEncodeStrongest after its first, by name.
struct TStrongestDeflateTrials {
    bool Level9 = false;
    bool Level10 = false;
    bool Zlib = false;
};

// The smallest deflate within the time a strong run allows: libdeflate at level 10 up to
// 64 KiB of data (levels 11 and 12 cost much time for little; the README's benchmarks give the
// figures), level 8 for more, then level 10 again for large data that deflates to between a
// sixteenth and a half, and level 9 for data of long runs up to 256 KiB; with `alsoZlib`, zlib
// at level 9 too, unless level 10 ran again and beat level 8. The smallest wins: libdeflate is
// usually smaller, but not on every image, and zlib's level 9 is what other tools write at best.
// `trials`, when given, receives which trials ran after the first.
std::string FlateEncodeStrongest(std::string_view data, bool alsoZlib,
                                 const std::atomic<bool>* stop = nullptr,
                                 TStrongestDeflateTrials* trials = nullptr);

}  // namespace tamsel
