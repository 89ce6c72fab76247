#include "fonts/CffReader.h"

#include <algorithm>

#include "fonts/CffData.h"
#include "fonts/FontError.h"

namespace tamsel {

namespace {

constexpr int64_t kPredefinedCharsets = 2;   // ISOAdobe, Expert, ExpertSubset
constexpr int64_t kPredefinedEncodings = 1;  // Standard, Expert

class TCffCursor {
  public:
    explicit TCffCursor(std::string_view data) : data_(data) {}

    uint32_t Unsigned(size_t at, size_t bytes) const {
        if (bytes == 0 || bytes > 4 || at > data_.size() || data_.size() - at < bytes) {
            throw EFontNotConverted("CFF data cut short");
        }
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i) {
            value = value << 8 | static_cast<uint8_t>(data_[at + i]);
        }
        return value;
    }

    std::string_view Run(size_t from, size_t to) const {
        if (from > to || to > data_.size()) throw EFontNotConverted("CFF data out of range");
        return data_.substr(from, to - from);
    }

    // An INDEX at `at`: its items, and where the INDEX ends in `end`.
    std::vector<std::string_view> Index(size_t at, size_t& end) const {
        const uint32_t count = Unsigned(at, 2);
        std::vector<std::string_view> items;
        if (count == 0) {
            end = at + 2;
            return items;
        }
        const uint32_t offSize = Unsigned(at + 2, 1);
        const size_t offsets = at + 3;
        const size_t dataStart = offsets + (size_t{count} + 1) * offSize - 1;
        uint32_t previous = Unsigned(offsets, offSize);
        if (previous != 1) throw EFontNotConverted("CFF INDEX not starting at 1");
        items.reserve(count);
        for (size_t i = 1; i <= count; ++i) {
            const uint32_t next = Unsigned(offsets + i * offSize, offSize);
            if (next < previous) throw EFontNotConverted("CFF INDEX offsets out of order");
            items.push_back(Run(dataStart + previous, dataStart + next));
            previous = next;
        }
        end = dataStart + previous;
        return items;
    }

    std::string_view IndexRun(size_t at) const {
        size_t end = 0;
        Index(at, end);
        return Run(at, end);
    }

  private:
    std::string_view data_;
};

std::vector<TCffDictEntry> ReadDict(std::string_view dict) {
    std::vector<TCffDictEntry> entries;
    TCffDictEntry entry;
    size_t operandsFrom = 0;
    size_t at = 0;
    const auto byte = [&](size_t i) {
        if (i >= dict.size()) throw EFontNotConverted("CFF DICT cut short");
        return static_cast<uint8_t>(dict[i]);
    };
    while (at < dict.size()) {
        const uint8_t b0 = byte(at);
        if (b0 <= 21) {
            entry.Operator = b0 == kCffEscape ? kCffEscapedFrom + byte(at + 1) : b0;
            entry.Operands = dict.substr(operandsFrom, at - operandsFrom);
            at += b0 == kCffEscape ? 2 : 1;
            entries.push_back(std::move(entry));
            entry = TCffDictEntry{};
            operandsFrom = at;
        } else if (b0 == kCffInt16Operand) {
            entry.Numbers.push_back(static_cast<int16_t>(byte(at + 1) << 8 | byte(at + 2)));
            at += 3;
        } else if (b0 == kCffInt32Operand) {
            const uint32_t value = uint32_t{byte(at + 1)} << 24 | uint32_t{byte(at + 2)} << 16 |
                                   uint32_t{byte(at + 3)} << 8 | byte(at + 4);
            entry.Numbers.push_back(static_cast<int32_t>(value));
            at += 5;
        } else if (b0 == kCffRealOperand) {
            ++at;
            while ((byte(at) & 0x0F) != 0x0F && (byte(at) & 0xF0) != 0xF0) ++at;
            ++at;
            entry.Integers = false;
            entry.Numbers.push_back(0);
        } else if (b0 >= 32 && b0 <= 246) {
            entry.Numbers.push_back(b0 - 139);
            ++at;
        } else if (b0 >= 247 && b0 <= 250) {
            entry.Numbers.push_back((b0 - 247) * 256 + byte(at + 1) + 108);
            at += 2;
        } else if (b0 >= 251 && b0 <= 254) {
            entry.Numbers.push_back(-(b0 - 251) * 256 - byte(at + 1) - 108);
            at += 2;
        } else {
            throw EFontNotConverted("a reserved byte in a CFF DICT");
        }
    }
    if (operandsFrom != dict.size()) throw EFontNotConverted("CFF DICT operands without operator");
    return entries;
}

const TCffDictEntry* Find(const std::vector<TCffDictEntry>& dict, int op) {
    const auto found = std::find_if(dict.begin(), dict.end(),
                                    [op](const TCffDictEntry& e) { return e.Operator == op; });
    return found == dict.end() ? nullptr : &*found;
}

// The integer operands of `op` (`count` of them) when the DICT holds it.
std::vector<int64_t> Integers(const std::vector<TCffDictEntry>& dict, int op, size_t count) {
    const TCffDictEntry* entry = Find(dict, op);
    if (!entry) return {};
    if (!entry->Integers || entry->Numbers.size() != count) {
        throw EFontNotConverted("CFF DICT operator " + std::to_string(op) + " not readable");
    }
    for (int64_t value : entry->Numbers) {
        if (value < 0) throw EFontNotConverted("a negative CFF offset");
    }
    return entry->Numbers;
}

size_t CharsetLength(const TCffCursor& in, size_t at, size_t glyphs) {
    const uint32_t format = in.Unsigned(at, 1);
    if (format == 0) return 1 + 2 * (glyphs - 1);
    if (format != 1 && format != 2) throw EFontNotConverted("unknown CFF charset format");
    const size_t leftBytes = format == 1 ? 1 : 2;
    size_t covered = 1;  // .notdef
    size_t length = 1;
    while (covered < glyphs) {
        covered += size_t{in.Unsigned(at + length + 2, leftBytes)} + 1;
        length += 2 + leftBytes;
    }
    return length;
}

size_t EncodingLength(const TCffCursor& in, size_t at) {
    const uint32_t format = in.Unsigned(at, 1);
    size_t length = 2;
    if ((format & 0x7F) == 0) {
        length += in.Unsigned(at + 1, 1);
    } else if ((format & 0x7F) == 1) {
        length += 2 * size_t{in.Unsigned(at + 1, 1)};
    } else {
        throw EFontNotConverted("unknown CFF encoding format");
    }
    // A supplement: more codes for glyphs that already have one.
    if (format & 0x80) length += 1 + 3 * size_t{in.Unsigned(at + length, 1)};
    return length;
}

// FDSelect's run and the font dictionary of each glyph.
std::string_view ReadFdSelect(const TCffCursor& in, size_t at, size_t glyphs, size_t fontDicts,
                              std::vector<uint16_t>& fdOfGlyph) {
    const uint32_t format = in.Unsigned(at, 1);
    fdOfGlyph.assign(glyphs, 0);
    size_t length = 0;
    if (format == 0) {
        for (size_t g = 0; g < glyphs; ++g) {
            fdOfGlyph[g] = static_cast<uint16_t>(in.Unsigned(at + 1 + g, 1));
        }
        length = 1 + glyphs;
    } else if (format == 3) {
        const size_t ranges = in.Unsigned(at + 1, 2);
        if (ranges == 0 || in.Unsigned(at + 3, 2) != 0) throw EFontNotConverted("bad FDSelect");
        for (size_t r = 0; r < ranges; ++r) {
            const size_t range = at + 3 + 3 * r;
            const size_t first = in.Unsigned(range, 2);
            const size_t next = in.Unsigned(range + 3, 2);  // the next range's or the sentinel
            if (next < first || next > glyphs) throw EFontNotConverted("bad FDSelect range");
            const auto fd = static_cast<uint16_t>(in.Unsigned(range + 2, 1));
            std::fill(fdOfGlyph.begin() + static_cast<std::ptrdiff_t>(first),
                      fdOfGlyph.begin() + static_cast<std::ptrdiff_t>(next), fd);
        }
        if (in.Unsigned(at + 3 + 3 * ranges, 2) != glyphs) throw EFontNotConverted("bad FDSelect");
        length = 3 + 3 * ranges + 2;
    } else {
        throw EFontNotConverted("unknown FDSelect format");
    }
    for (uint16_t fd : fdOfGlyph) {
        if (fd >= fontDicts) throw EFontNotConverted("FDSelect names a missing font dictionary");
    }
    return in.Run(at, at + length);
}

}  // namespace

int32_t CffSubrBias(size_t count) {
    if (count < 1240) return 107;
    return count < 33900 ? 1131 : 32768;
}

TCffFont ReadCffFont(std::string_view program) {
    const TCffCursor in(program);
    TCffFont font;
    if (in.Unsigned(0, 1) != 1) throw EFontNotConverted("not a CFF version 1 font");
    const size_t headerSize = in.Unsigned(2, 1);
    font.Header = in.Run(0, headerSize);
    size_t at = headerSize;
    font.NameIndex = in.IndexRun(at);
    at += font.NameIndex.size();
    const std::vector<std::string_view> tops = in.Index(at, at);
    if (tops.size() != 1) throw EFontNotConverted("not one font in the CFF program");
    font.Top = ReadDict(tops[0]);
    font.StringIndex = in.IndexRun(at);
    at += font.StringIndex.size();
    font.GlobalSubrs = in.Index(at, at);

    if (const auto type = Integers(font.Top, kCffCharstringType, 1);
        !type.empty() && type[0] != 2) {
        throw EFontNotConverted("not Type 2 charstrings");
    }
    const auto charStrings = Integers(font.Top, kCffCharStrings, 1);
    if (charStrings.empty()) throw EFontNotConverted("no CharStrings");
    size_t end = 0;
    font.CharStrings = in.Index(static_cast<size_t>(charStrings[0]), end);
    const size_t glyphs = font.CharStrings.size();
    if (glyphs == 0) throw EFontNotConverted("no glyphs");
    if (const auto charset = Integers(font.Top, kCffCharset, 1);
        !charset.empty() && charset[0] > kPredefinedCharsets) {
        const auto from = static_cast<size_t>(charset[0]);
        font.Charset = in.Run(from, from + CharsetLength(in, from, glyphs));
    }
    if (const auto encoding = Integers(font.Top, kCffEncoding, 1);
        !encoding.empty() && encoding[0] > kPredefinedEncodings) {
        const auto from = static_cast<size_t>(encoding[0]);
        font.Encoding = in.Run(from, from + EncodingLength(in, from));
    }

    font.CidKeyed = Find(font.Top, kCffRos) != nullptr;
    std::vector<const std::vector<TCffDictEntry>*> owners{&font.Top};
    if (font.CidKeyed) {
        const auto fdArray = Integers(font.Top, kCffFdArray, 1);
        const auto fdSelect = Integers(font.Top, kCffFdSelect, 1);
        if (fdArray.empty() || fdSelect.empty()) throw EFontNotConverted("no FDArray or FDSelect");
        for (std::string_view dict : in.Index(static_cast<size_t>(fdArray[0]), end)) {
            font.FontDicts.push_back(ReadDict(dict));
        }
        if (font.FontDicts.empty()) throw EFontNotConverted("an empty FDArray");
        font.FdSelect = ReadFdSelect(in, static_cast<size_t>(fdSelect[0]), glyphs,
                                     font.FontDicts.size(), font.FdOfGlyph);
        owners.clear();
        for (const auto& dict : font.FontDicts) owners.push_back(&dict);
    }
    for (const auto* owner : owners) {
        const auto privateDict = Integers(*owner, kCffPrivate, 2);
        if (privateDict.empty()) {
            if (font.CidKeyed) throw EFontNotConverted("a font dictionary without Private");
            continue;
        }
        const auto offset = static_cast<uint32_t>(privateDict[1]);
        const auto shared =
            std::find_if(font.Privates.begin(), font.Privates.end(),
                         [offset](const TCffPrivate& p) { return p.Offset == offset; });
        font.PrivateOf.push_back(static_cast<size_t>(shared - font.Privates.begin()));
        if (shared != font.Privates.end()) continue;
        TCffPrivate read;
        read.Offset = offset;
        read.Entries = ReadDict(in.Run(offset, offset + static_cast<size_t>(privateDict[0])));
        if (const auto subrs = Integers(read.Entries, kCffSubrs, 1); !subrs.empty()) {
            read.Subrs = in.Index(offset + static_cast<size_t>(subrs[0]), end);
        }
        font.Privates.push_back(std::move(read));
    }
    return font;
}

}  // namespace tamsel
