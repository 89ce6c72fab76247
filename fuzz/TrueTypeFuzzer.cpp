// Drops the unused tables of the input as a TrueType font program (a PDF's FontFile2). A program
// the dropper declines is fine; a program it writes is read here by a table directory reader of
// this file's own and must be a plain sfnt: the version kept, the search fields that the count
// gives, the records sorted by tag, every table inside the program and starting on a 4-byte
// boundary with its checksum right (head's taken with its checkSumAdjustment zero), the whole font
// summing to 0xB1B0AFBA, and the tables kept the input's own: every record of the input but the
// dropped ones, each table byte for byte (head but for its checkSumAdjustment).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzInput.h"
#include "fonts/TrueTypeTables.h"

namespace {

uint32_t Read32(std::string_view data, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(data[at + i]);
    return value;
}

uint16_t Read16(std::string_view data, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(data[at]) << 8 |
                                 static_cast<uint8_t>(data[at + 1]));
}

uint32_t Checksum(std::string_view data) {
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

using TTables = std::vector<std::pair<std::string, std::string>>;  // tag, data

// The records of the input's directory that the dropper keeps, with their data. The dropper
// accepted the input, so every record lies inside it.
TTables KeptInputTables(std::string_view font) {
    TTables tables;
    const size_t count = Read16(font, 4);
    for (size_t i = 0; i < count; ++i) {
        const size_t record = 12 + i * 16;
        std::string tag(font.substr(record, 4));
        if (std::find(tamsel::kUnusedTrueTypeTables.begin(), tamsel::kUnusedTrueTypeTables.end(),
                      tag) != tamsel::kUnusedTrueTypeTables.end())
            continue;
        std::string data(font.substr(Read32(font, record + 8), Read32(font, record + 12)));
        if (tag == "head") data.replace(8, 4, 4, '\0');
        tables.emplace_back(std::move(tag), std::move(data));
    }
    return tables;
}

// The output's tables, checking its directory as a strict reader would.
TTables ReadOutput(std::string_view font, uint32_t version) {
    using tamsel::fuzz::Fail;
    if (font.size() < 12 || Read32(font, 0) != version) Fail("output: not the input's version");
    const size_t count = Read16(font, 4);
    if (12 + count * 16 > font.size()) Fail("output: the directory runs past the end");
    size_t power = 1;
    size_t log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    if (Read16(font, 6) != power * 16 || Read16(font, 8) != log2 ||
        Read16(font, 10) != count * 16 - power * 16) {
        Fail("output: wrong search fields");
    }
    TTables tables;
    for (size_t i = 0; i < count; ++i) {
        const size_t record = 12 + i * 16;
        std::string tag(font.substr(record, 4));
        const size_t offset = Read32(font, record + 8);
        const size_t length = Read32(font, record + 12);
        if (offset % 4 != 0 || offset > font.size() || length > font.size() - offset) {
            Fail("output: table " + tag + " misplaced");
        }
        if (!tables.empty() && tag < tables.back().first) Fail("output: tables not sorted");
        // head's checksum is taken with its checkSumAdjustment zero, as the format says.
        std::string kept(font.substr(offset, length));
        if (tag == "head" && kept.size() >= 12) kept.replace(8, 4, 4, '\0');
        if (Checksum(kept) != Read32(font, record + 4)) Fail("output: checksum of " + tag);
        tables.emplace_back(std::move(tag), std::move(kept));
    }
    if (Checksum(font) != 0xB1B0AFBA) Fail("output: the font's checksum");
    return tables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view font(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> smaller = tamsel::DropUnusedTrueTypeTables(font);
    if (!smaller) return 0;
    // Compared as sets: the output orders records that share a tag as it likes.
    TTables expected = KeptInputTables(font);
    TTables written = ReadOutput(*smaller, Read32(font, 0));
    std::sort(expected.begin(), expected.end());
    std::sort(written.begin(), written.end());
    if (written != expected) {
        tamsel::fuzz::Fail("the tables kept are not the input's");
    }
    return 0;
}
