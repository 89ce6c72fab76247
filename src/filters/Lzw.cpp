/*
 * Decodes PDF LZW data. TCodeReader pulls codes of the current width, most significant bit first,
 * and LzwDecode looks each one up in a TTable, which grows by one entry for each code after the
 * first since a clear. Output is appended to `decoded` as it goes, checked against the size limit,
 * and charged to the shared budget in pieces, so the work stops at the first code that oversteps.
 * The code width follows the next free entry.
 */
#include "filters/Lzw.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "filters/Flate.h"

namespace tamsel {

namespace {

// Codes below 256 stand for single bytes, 258 is the first entry a decoder adds, and 12-bit codes
// allow 4096 entries in all.
constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr uint32_t kFirstFree = 258;
constexpr uint32_t kTableSize = 4096;

// Reads codes of a changing width from the most significant bit on.
class TCodeReader {
  public:
    explicit TCodeReader(std::string_view data) : data_(data) {}
    // False when fewer than `width` bits are left.
    bool Next(uint32_t width, uint32_t& code) {
        // Bytes are shifted in until enough bits are held; only the low `held_` bits of `bits_`
        // count, so older bits may fall off the top. At most 11 bits are held before a byte comes
        // in, so 19 bits fit easily.
        while (held_ < width) {
            if (position_ >= data_.size()) return false;
            bits_ = (bits_ << 8) | static_cast<unsigned char>(data_[position_++]);
            held_ += 8;
        }
        // The code is the top `width` of the held bits: 9 bits held as 1 0000 0000 with width 9
        // give 256.
        held_ -= width;
        code = (bits_ >> held_) & ((1U << width) - 1);
        return true;
    }

  private:
    std::string_view data_;
    size_t position_ = 0;
    uint32_t bits_ = 0;
    uint32_t held_ = 0;
};

// Each entry is an earlier entry and one byte more: its bytes are written back to front.
struct TTable {
    std::array<uint16_t, kTableSize> Prefix{};
    std::array<uint16_t, kTableSize> Length{};
    std::array<unsigned char, kTableSize> Last{};
    std::array<unsigned char, kTableSize> First{};
    TTable() {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            Length[byte] = 1;
            Last[byte] = static_cast<unsigned char>(byte);
            First[byte] = static_cast<unsigned char>(byte);
        }
    }
    // The output is resized once and then filled from its end by following prefixes, so a 4-byte
    // entry costs one resize and four steps.
    void Append(uint32_t code, std::string& out) const {
        const size_t end = out.size() + Length[code];
        out.resize(end);
        size_t at = end;
        for (uint32_t c = code;; c = Prefix[c]) {
            out[--at] = static_cast<char>(Last[c]);
            if (Length[c] == 1) break;
        }
    }
};

}  // namespace

bool LzwDecode(std::string_view encoded, std::string& decoded, bool earlyChange) {
    TDecodeLimits limits;
    return LzwDecode(encoded, decoded, earlyChange, limits);
}

bool LzwDecode(std::string_view encoded, std::string& decoded, bool earlyChange,
               TDecodeLimits& limits) {
    decoded.clear();
    const size_t maxSize = std::min(kMaxDecodedSize, limits.MaxSize);
    // The budget is taken a piece at a time, not for each code: the shared counter stays cold.
    constexpr size_t kPiece = size_t{64} << 10;
    size_t taken = 0;
    auto table = std::make_unique<TTable>();
    TCodeReader reader(encoded);
    const uint32_t early = earlyChange ? 1 : 0;
    uint32_t next = kFirstFree;
    uint32_t width = 9;
    int64_t previous = -1;
    uint32_t code = 0;
    while (reader.Next(width, code)) {
        if (code == kClear) {
            next = kFirstFree;
            width = 9;
            previous = -1;
            continue;
        }
        if (code == kEnd) break;
        const size_t start = decoded.size();
        // A code already in the table: a single byte, or an entry added since the last clear.
        if (code < next && (code < 256 || code >= kFirstFree)) {
            table->Append(code, decoded);
        } else if (code == next && previous >= 0) {
            // The entry being made: the previous one and its own first byte.
            table->Append(static_cast<uint32_t>(previous), decoded);
            decoded.push_back(static_cast<char>(table->First[previous]));
        } else {
            // A code past the next free one, or the next free one right after a clear, has no
            // bytes yet.
            return false;
        }
        if (decoded.size() > maxSize) {
            limits.Exceeded = true;
            return false;
        }
        // The first charge reaches 64 KiB ahead: after a 1-byte code, 65536 is taken and nothing
        // more until the output passes it. A code that outruns the piece takes all that it outran.
        if (limits.Budget && decoded.size() > taken) {
            const size_t piece = std::max(kPiece, decoded.size() - taken);
            if (!limits.Budget->Take(piece)) {
                limits.Exceeded = true;
                return false;
            }
            taken += piece;
        }
        // After a clear the first code adds nothing. Once 4096 entries exist, codes still decode
        // but the table stops growing.
        if (previous >= 0 && next < kTableSize) {
            table->Prefix[next] = static_cast<uint16_t>(previous);
            table->Length[next] = static_cast<uint16_t>(table->Length[previous] + 1);
            // The new entry ends with the first byte of what this code wrote.
            table->Last[next] = static_cast<unsigned char>(decoded[start]);
            table->First[next] = table->First[previous];
            ++next;
        }
        previous = code;
        // With early change, next = 511 already gives 10-bit codes; without it, 512 does. Once the
        // table is full, the width stays 12.
        const uint32_t reach = next + early;
        width = reach >= 2048 ? 12 : reach >= 1024 ? 11 : reach >= 512 ? 10 : 9;
    }
    return true;
}

}  // namespace tamsel
