#include "filters/Flate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tamsel {

namespace {

// zlib's state for inflating or deflating, released however its use ends.
template <bool Deflating>
class TZlibState {
  public:
    explicit TZlibState(int level = Z_DEFAULT_COMPRESSION) {
        const int status = Deflating ? deflateInit(&z_, level) : inflateInit(&z_);
        if (status != Z_OK) throw std::bad_alloc();
    }
    ~TZlibState() {
        if constexpr (Deflating) {
            deflateEnd(&z_);
        } else {
            inflateEnd(&z_);
        }
    }
    TZlibState(const TZlibState&) = delete;
    TZlibState& operator=(const TZlibState&) = delete;
    z_stream& operator*() { return z_; }

  private:
    z_stream z_{};
};
using TInflater = TZlibState<false>;
// Kept per level and thread and reset for each use: setting one up (and giving its tables
// back) costs more than deflating a small stream. A reset state deflates exactly as a new one.
using TDeflater = TZlibState<true>;

// One compressor per level and thread: setting one up costs more than compressing a small
// object stream.
struct TCompressorRelease {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};
using TCompressor = std::unique_ptr<libdeflate_compressor, TCompressorRelease>;

libdeflate_compressor& CompressorFor(int level) {
    thread_local std::array<TCompressor, 13> compressors;
    level = std::clamp(level, 1, 12);
    TCompressor& compressor = compressors[static_cast<size_t>(level)];
    if (!compressor) compressor.reset(libdeflate_alloc_compressor(level));
    if (!compressor) throw std::bad_alloc();
    return *compressor;
}

}  // namespace

TFlateStatus FlateDecodeEach(std::string_view encoded,
                             const std::function<void(std::string_view)>& sink) {
    TDecodeLimits limits;
    return FlateDecodeEach(encoded, sink, limits);
}

TFlateStatus FlateDecodeEach(std::string_view encoded,
                             const std::function<void(std::string_view)>& sink,
                             TDecodeLimits& limits) {
    const size_t limit = std::min(std::min(kMaxDecodedSize, limits.MaxSize),
                                  std::max<size_t>(encoded.size(), 1) * kMaxExpansion);
    TInflater inflater;
    z_stream& z = *inflater;
    // zlib counts in 32 bits; the limit keeps every count below that.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(encoded.data()));
    z.avail_in = static_cast<uInt>(std::min<size_t>(encoded.size(), UINT_MAX));
    // Pieces of a size that stays in the cache: the data is never zeroed or moved as a whole.
    constexpr size_t kPiece = size_t{64} << 10;
    std::array<char, kPiece> piece;
    size_t used = 0;
    for (;;) {
        const size_t room = std::min(kPiece, limit - used);
        if (room == 0) {
            // Full: one more byte would be too many, unless the data ends right here.
            char probe;
            z.next_out = reinterpret_cast<Bytef*>(&probe);
            z.avail_out = 1;
            const int status = inflate(&z, Z_NO_FLUSH);
            if (status == Z_STREAM_END && z.avail_out == 1) return TFlateStatus::Ok;
            if (z.avail_out != 0) return TFlateStatus::Damaged;
            limits.Exceeded = true;
            return TFlateStatus::TooLarge;
        }
        z.next_out = reinterpret_cast<Bytef*>(piece.data());
        z.avail_out = static_cast<uInt>(room);
        const int status = inflate(&z, Z_NO_FLUSH);
        const size_t made = room - z.avail_out;
        // The budget is taken before the bytes go on: once it is spent nothing more is kept.
        if (limits.Budget && !limits.Budget->Take(made)) {
            limits.Exceeded = true;
            return TFlateStatus::TooLarge;
        }
        if (made > 0) sink(std::string_view(piece.data(), made));
        used += made;
        if (status == Z_STREAM_END) return TFlateStatus::Ok;
        // The input ended before the data did, or the data is not deflate data.
        if (status == Z_BUF_ERROR && z.avail_out > 0) return TFlateStatus::Damaged;
        if (status != Z_OK && status != Z_BUF_ERROR) return TFlateStatus::Damaged;
    }
}

TFlateStatus FlateDecode(std::string_view encoded, std::string& decoded) {
    TDecodeLimits limits;
    return FlateDecode(encoded, decoded, limits);
}

TFlateStatus FlateDecode(std::string_view encoded, std::string& decoded, TDecodeLimits& limits) {
    // Deflate data does not say how large it is. A string that doubles as it grows holds up to
    // twice the data (a large image's pixels, for as long as they are worked on), so past the
    // first mebibyte the data is gathered in blocks and joined once at its exact size.
    constexpr size_t kBlock = size_t{1} << 20;
    decoded.clear();
    std::vector<std::string> blocks;
    const TFlateStatus status = FlateDecodeEach(
        encoded,
        [&decoded, &blocks](std::string_view piece) {
            if (blocks.empty() && decoded.size() + piece.size() <= kBlock) {
                decoded += piece;
                return;
            }
            if (blocks.empty() || blocks.back().size() + piece.size() > kBlock) {
                blocks.emplace_back().reserve(kBlock);
            }
            blocks.back() += piece;
        },
        limits);
    if (!blocks.empty()) {
        size_t total = decoded.size();
        for (const std::string& block : blocks) total += block.size();
        decoded.reserve(total);
        for (std::string& block : blocks) {
            decoded += block;
            std::string().swap(block);
        }
    }
    return status;
}

namespace {
// Room for the worst case, left unwritten: well deflating data touches only the pages its
// result needs, and nothing is zeroed first.
std::unique_ptr<char[]> Room(size_t size) {
    return std::unique_ptr<char[]>(new char[size]);  // NOLINT(modernize-avoid-c-arrays)
}

z_stream& DeflaterFor(int level) {
    thread_local std::array<std::unique_ptr<TDeflater>, 10> deflaters;
    level = std::clamp(level, 0, 9);
    std::unique_ptr<TDeflater>& deflater = deflaters[static_cast<size_t>(level)];
    if (!deflater) {
        deflater = std::make_unique<TDeflater>(level);
    } else if (deflateReset(&**deflater) != Z_OK) {
        throw std::runtime_error("deflate failed");
    }
    return **deflater;
}

std::string ZlibEncode(std::string_view data, int level) {
    const uLong bound = compressBound(static_cast<uLong>(data.size()));
    const auto room = Room(bound);
    z_stream& z = DeflaterFor(level);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.next_out = reinterpret_cast<Bytef*>(room.get());
    z.avail_in = 0;  // what the last use left is no room of this one
    z.avail_out = 0;
    // zlib counts in 32 bits: larger data goes in as several parts of one stream.
    size_t inLeft = data.size();
    size_t outLeft = bound;
    int status = Z_OK;
    do {
        if (z.avail_out == 0) {
            z.avail_out = static_cast<uInt>(std::min<size_t>(outLeft, UINT_MAX));
            outLeft -= z.avail_out;
        }
        if (z.avail_in == 0) {
            z.avail_in = static_cast<uInt>(std::min<size_t>(inLeft, UINT_MAX));
            inLeft -= z.avail_in;
        }
        status = deflate(&z, inLeft > 0 ? Z_NO_FLUSH : Z_FINISH);
    } while (status == Z_OK);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return std::string(room.get(), z.total_out);
}

constexpr size_t kSmallData = size_t{64} << 10;
// Data that deflates to this fraction of its size or less is long runs of the same bytes.
constexpr size_t kRepetitive = 16;
constexpr size_t kRunsRaced = size_t{256} << 10;
}  // namespace

std::string FlateEncodeStrongest(std::string_view data, bool alsoZlib,
                                 const std::atomic<bool>* stop, TStrongestDeflateTrials* trials) {
    TStrongestDeflateTrials ran;
    std::string best = FlateEncode(data, data.size() <= kSmallData ? 10 : 8);
    auto keepSmaller = [&best](std::string other) {
        const bool smaller = other.size() < best.size();
        if (smaller) best = std::move(other);
        return smaller;
    };
    // The remaining levels are tried only while nobody has given up on the result.
    if (!(stop && stop->load())) {
        bool level10Won = false;
        if (best.size() * kRepetitive <= data.size()) {
            // Long runs (plots, screenshots): libdeflate's lazy level 9 beats the others at times
            // there (the README's benchmarks give an example). Above 256 KiB it saved next to
            // nothing for its time.
            ran.Level9 = data.size() <= kRunsRaced;
            if (ran.Level9) keepSmaller(FlateEncode(data, 9));
        } else if (data.size() > kSmallData && best.size() * 2 <= data.size()) {
            // Above 64 KiB, data that deflates to between a sixteenth and a half: there level 10
            // saves most for its time on the real-file set (figures in the README's benchmarks).
            // Data of long runs gains little from it and takes several times longer; data that
            // hardly deflates (photographs, noise) gains a few per mille for twice the time.
            ran.Level10 = true;
            level10Won = keepSmaller(FlateEncode(data, 10));
        }
        // Where level 10 beat level 8, zlib's lazy matching never came below it on the real-file
        // sets, and on large images it took longer than both libdeflate levels together
        // (docs/max-cost.md has the figures). Where it did not, the data is near long runs, on
        // which zlib wins at times.
        ran.Zlib = alsoZlib && !level10Won && !(stop && stop->load());
        if (ran.Zlib) keepSmaller(ZlibEncode(data, 9));
    }
    if (trials) *trials = ran;
    return best;
}

std::string FlateEncodeZlib(std::string_view data) {
    return ZlibEncode(data, 9);
}

std::string FlateEncode(std::string_view data, int level) {
    libdeflate_compressor& compressor = CompressorFor(level);
    const size_t bound = libdeflate_zlib_compress_bound(&compressor, data.size());
    const auto room = Room(bound);
    const size_t size =
        libdeflate_zlib_compress(&compressor, data.data(), data.size(), room.get(), bound);
    if (size == 0) throw std::runtime_error("deflate failed");
    return std::string(room.get(), size);
}

}  // namespace tamsel
