/*
 * Rebuilds a TrueType font without the tables in kUnusedTrueTypeTables. It first checks the header
 * and that the directory's tables lie inside the font without overlapping. It then keeps the other
 * tables in tag order and writes a new directory with its binary-search fields. Each kept table is
 * copied to a four-byte boundary with a fresh checksum, and finally head's checkSumAdjustment is
 * set.
 */
#include "fonts/TrueTypeTables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tamsel {

namespace {

constexpr size_t kHeaderSize = 12;
// A directory record: tag, checksum, offset and length, four bytes each.
constexpr size_t kRecordSize = 16;
constexpr size_t kHeadAdjustmentOffset = 8;
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;

uint32_t Read32(std::string_view data, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(data[at + i]);
    return value;
}
uint16_t Read16(std::string_view data, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(data[at]) << 8 |
                                 static_cast<uint8_t>(data[at + 1]));
}
void Put32(std::string& out, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (24 - 8 * i));
}
void Put16(std::string& out, size_t at, uint16_t value) {
    out[at] = static_cast<char>(value >> 8);
    out[at + 1] = static_cast<char>(value & 0xFF);
}

// The sum of big-endian 32-bit words, the data padded with zeros to a whole word.
uint32_t Checksum(std::string_view data) {
    // The sum wraps modulo 2^32. For the five bytes 41 42 43 44 45 it is 0x41424344 + 0x45000000.
    uint32_t sum = 0;
    for (size_t at = 0; at < data.size(); at += 4) {
        uint32_t word = 0;
        for (size_t i = 0; i < 4; ++i) {
            word = word << 8 | (at + i < data.size() ? static_cast<uint8_t>(data[at + i]) : 0u);
        }
        sum += word;
    }
    return sum;
}

struct TTable {
    std::string_view Tag;
    std::string_view Data;
};

// Every table lies inside the font and no two share a byte: so each byte is copied once at
// most, and a directory that names the same bytes again and again cannot multiply them.
bool TablesApart(std::string_view font, size_t count) {
    std::vector<std::pair<size_t, size_t>> ranges;  // offset, length
    ranges.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t record = kHeaderSize + i * kRecordSize;
        const size_t offset = Read32(font, record + 8);
        const size_t length = Read32(font, record + 12);
        // Length is compared against what remains after offset, so no sum can overflow.
        if (offset > font.size() || length > font.size() - offset) return false;
        if (length > 0) ranges.emplace_back(offset, length);
    }
    // After sorting by offset, each range must end at or before the next one starts.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i - 1].first + ranges[i - 1].second > ranges[i].first) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> DropUnusedTrueTypeTables(std::string_view font) {
    if (font.size() < kHeaderSize) return std::nullopt;
    const uint32_t version = Read32(font, 0);
    // Any other version, a font collection's among them, is refused.
    if (version != 0x00010000 && version != 0x74727565) return std::nullopt;  // 1.0, 'true'
    const size_t count = Read16(font, 4);
    if (count == 0 || kHeaderSize + count * kRecordSize > font.size()) return std::nullopt;
    if (!TablesApart(font, count)) return std::nullopt;
    std::vector<TTable> kept;
    bool dropped = false;
    bool hasHead = false;
    for (size_t i = 0; i < count; ++i) {
        const size_t record = kHeaderSize + i * kRecordSize;
        const std::string_view tag = font.substr(record, 4);
        const size_t offset = Read32(font, record + 8);
        const size_t length = Read32(font, record + 12);
        if (std::find(kUnusedTrueTypeTables.begin(), kUnusedTrueTypeTables.end(), tag) !=
            kUnusedTrueTypeTables.end()) {
            dropped = true;
            continue;
        }
        if (tag == "head") {
            // head must be long enough to hold checkSumAdjustment, which is overwritten below.
            if (length < kHeadAdjustmentOffset + 4) return std::nullopt;
            hasHead = true;
        }
        kept.push_back({tag, font.substr(offset, length)});
    }
    if (!dropped || !hasHead) return std::nullopt;
    // The directory is written in ascending tag order, compared byte by byte.
    std::sort(kept.begin(), kept.end(),
              [](const TTable& a, const TTable& b) { return a.Tag < b.Tag; });

    // power becomes the largest power of two not above the table count. For 11 tables power is 8
    // and log2 is 3, so searchRange is 128, entrySelector is 3 and rangeShift is 11*16 - 128 = 48.
    uint16_t power = 1;
    uint16_t log2 = 0;
    while (size_t{power} * 2 <= kept.size()) {
        power = static_cast<uint16_t>(power * 2);
        ++log2;
    }
    std::string out(kHeaderSize + kept.size() * kRecordSize, '\0');
    Put32(out, 0, version);
    Put16(out, 4, static_cast<uint16_t>(kept.size()));
    Put16(out, 6, static_cast<uint16_t>(power * 16));
    Put16(out, 8, log2);
    Put16(out, 10, static_cast<uint16_t>(kept.size() * 16 - size_t{power} * 16));
    size_t headAt = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const size_t record = kHeaderSize + i * kRecordSize;
        // Tables follow the directory, and each is padded to four bytes. Since 12 + 16n is a
        // multiple of four, every table starts on a four-byte boundary.
        const size_t offset = out.size();
        out += kept[i].Data;
        if (kept[i].Tag == "head") {
            headAt = offset;
            // checkSumAdjustment is zeroed before head's own checksum and the font's total are
            // taken, because both are defined with it zero.
            Put32(out, offset + kHeadAdjustmentOffset, 0);
        }
        out.append((4 - out.size() % 4) % 4, '\0');
        out.replace(record, 4, kept[i].Tag);
        Put32(out, record + 4, Checksum(std::string_view(out).substr(offset, kept[i].Data.size())));
        Put32(out, record + 8, static_cast<uint32_t>(offset));
        Put32(out, record + 12, static_cast<uint32_t>(kept[i].Data.size()));
    }
    // headAt was set, since head is required above. Subtracting the font's sum from the constant
    // makes the whole font sum to that constant.
    Put32(out, headAt + kHeadAdjustmentOffset, kChecksumMagic - Checksum(out));
    return out;
}

}  // namespace tamsel
