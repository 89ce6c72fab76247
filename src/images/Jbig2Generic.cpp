#include "images/Jbig2Generic.h"

#include <array>
#include <cstring>
#include <vector>

#include "images/MqEncoder.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

void PutU32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// A segment header (T.88 7.2) for a segment that refers to no other, on page 1.
void PutSegment(std::string& out, uint32_t number, uint8_t type, const std::string& data) {
    PutU32(out, number);
    out.push_back(static_cast<char>(type));  // the page association takes one byte
    out.push_back('\0');                     // no referred-to segments, nothing retained
    out.push_back('\1');                     // page 1
    PutU32(out, static_cast<uint32_t>(data.size()));
    out += data;
}

constexpr uint8_t kPageInformation = 48;
constexpr uint8_t kImmediateGenericRegion = 38;

// Template 0 with its adaptive pixels where T.88 puts them by default, the only place that
// decoders take their fast path.
constexpr std::array<int8_t, 8> kAdaptivePixels{3, -1, -3, -1, 2, -2, -2, -2};
// The context in which typical prediction codes whether a row repeats the one above (T.88
// 6.2.5.7, template 0).
constexpr uint32_t kRepeatContext = 0x9B25;

// One row's pixels a byte each (1 = black), with four blank pixels either side so that the
// template reads past the edges as white, as the decoder does.
constexpr size_t kMargin = 4;
void Unpack(const TBitmap& bitmap, uint32_t y, std::vector<uint8_t>& pixels) {
    std::fill(pixels.begin(), pixels.end(), 0);
    const auto* row =
        reinterpret_cast<const unsigned char*>(bitmap.Rows.data()) + y * bitmap.RowBytes();
    for (uint32_t x = 0; x < bitmap.Width; ++x) {
        pixels[kMargin + x] = static_cast<uint8_t>(((row[x / 8] >> (7 - x % 8)) & 1) ^ 1);
    }
}

// Whether row y repeats row y - 1 (a blank row, for the first) within the width.
bool RepeatsRowAbove(const TBitmap& bitmap, uint32_t y) {
    const size_t rowBytes = bitmap.RowBytes();
    const auto* row = reinterpret_cast<const unsigned char*>(bitmap.Rows.data()) + y * rowBytes;
    const size_t whole = bitmap.Width / 8;
    const unsigned lastMask = (0xFF00u >> (bitmap.Width % 8)) & 0xFF;
    if (y == 0) {
        // The samples of a blank (all-white) row are all ones.
        for (size_t i = 0; i < whole; ++i) {
            if (row[i] != 0xFF) return false;
        }
        return lastMask == 0 || (row[whole] & lastMask) == lastMask;
    }
    const unsigned char* above = row - rowBytes;
    if (std::memcmp(row, above, whole) != 0) return false;
    return lastMask == 0 || ((row[whole] ^ above[whole]) & lastMask) == 0;
}

std::string CodedRegion(const TBitmap& bitmap) {
    TMqEncoder coder(size_t{1} << 16);
    const size_t span = bitmap.Width + 2 * kMargin;
    std::vector<uint8_t> above2(span, 0);
    std::vector<uint8_t> above1(span, 0);
    std::vector<uint8_t> current(span, 0);
    bool repeating = false;
    for (uint32_t y = 0; y < bitmap.Height; ++y) {
        const bool repeats = RepeatsRowAbove(bitmap, y);
        coder.Encode(kRepeatContext, repeats != repeating ? 1 : 0);
        repeating = repeats;
        std::swap(above2, above1);
        std::swap(above1, current);
        Unpack(bitmap, y, current);
        if (repeats) continue;
        // The template's pixels, as bits of the context (T.88 figure 3): two rows up x-2 … x+2
        // in bits 15 … 11, one row up x-3 … x+3 in bits 10 … 4, this row x-4 … x-1 in bits
        // 3 … 0. Each moves one bit up as x moves right.
        const uint8_t* up2 = above2.data() + kMargin;
        const uint8_t* up1 = above1.data() + kMargin;
        const uint8_t* here = current.data() + kMargin;
        uint32_t two = (uint32_t{up2[-2]} << 15) | (uint32_t{up2[-1]} << 14) |
                       (uint32_t{up2[0]} << 13) | (uint32_t{up2[1]} << 12) |
                       (uint32_t{up2[2]} << 11);
        uint32_t one = 0;
        for (int dx = -3; dx <= 3; ++dx) one |= uint32_t{up1[dx]} << (7 - dx);
        uint32_t own = 0;
        for (uint32_t x = 0; x < bitmap.Width; ++x) {
            const int bit = here[x];
            coder.Encode(two | one | own, bit);
            two = ((two << 1) & 0xF800) | (uint32_t{up2[x + 3]} << 11);
            one = ((one << 1) & 0x07F0) | (uint32_t{up1[x + 4]} << 4);
            own = ((own << 1) & 0x000F) | static_cast<uint32_t>(bit);
        }
    }
    return coder.Finish();
}

}  // namespace

std::string Jbig2GenericEncode(const TBitmap& bitmap) {
    if (bitmap.Width == 0 || bitmap.Height == 0 ||
        uint64_t{bitmap.Width} * bitmap.Height > kMaxBilevelPixels ||
        bitmap.Rows.size() < bitmap.RowBytes() * bitmap.Height) {
        throw EInvalidOperation("A bitmap out of the JBIG2 coder's range");
    }
    std::string page;
    PutU32(page, bitmap.Width);
    PutU32(page, bitmap.Height);
    PutU32(page, 0);  // resolution unknown
    PutU32(page, 0);
    page.push_back('\1');  // lossless; white by default; regions combine by OR
    page.append(2, '\0');  // not striped
    std::string region;
    PutU32(region, bitmap.Width);
    PutU32(region, bitmap.Height);
    PutU32(region, 0);  // at the page's origin
    PutU32(region, 0);
    region.push_back('\0');    // combined by OR
    region.push_back('\x08');  // arithmetic coding, template 0, typical prediction
    for (int8_t offset : kAdaptivePixels) region.push_back(static_cast<char>(offset));
    region += CodedRegion(bitmap);
    std::string segments;
    PutSegment(segments, 0, kPageInformation, page);
    PutSegment(segments, 1, kImmediateGenericRegion, region);
    return segments;
}

}  // namespace tamsel
