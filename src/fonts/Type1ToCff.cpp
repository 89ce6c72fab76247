/*
 * Converts a Type 1 program into a CFF font. The glyphs are ordered with .notdef first and the
 * encoded glyphs next. Each charstring is run with its subroutines to an outline, checked for seac
 * parts, and rewritten as a Type 2 charstring against one default width taken from all outlines.
 * Glyph names become string IDs for a format 0 charset, and an encoding is built unless the font
 * uses StandardEncoding. The Private and Top DICTs are built entry by entry into a TCffFont model,
 * and WriteCffFont lays out the offsets. One budget, tied to the caller's file budget, bounds
 * interpretation across all glyphs.
 */
#include "fonts/Type1ToCff.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include "fonts/CffData.h"
#include "fonts/CffReader.h"
#include "fonts/CffWriter.h"
#include "fonts/FontError.h"
#include "fonts/PostScriptTokens.h"
#include "fonts/StandardNames.h"
#include "fonts/Type1Charstring.h"
#include "fonts/Type1Program.h"
#include "fonts/Type2Charstring.h"

namespace tamsel {

namespace {

// Far above any real font's: charstring bytes run (subroutines counted at each call), and path
// operators and stems held until the charstrings are written.
constexpr uint64_t kBytesRunPerFont = uint64_t{256} << 20;
// 256 << 20 is 268,435,456 bytes run, and 1 << 20 is 1,048,576 outline items.
constexpr uint64_t kOutlineItemsPerFont = uint64_t{1} << 20;

// The glyphs in the order the CFF font gives them: .notdef, the encoded ones by their first
// code (so that a format 0 encoding lists them in order), then the rest.
std::vector<size_t> GlyphOrder(const TType1Program& font,
                               const std::unordered_map<std::string_view, size_t>& byName) {
    // Without .notdef the font is rejected, since GID 0 must hold it.
    const auto notdef = byName.find(".notdef");
    if (notdef == byName.end()) throw EFontNotConverted("no .notdef glyph");
    std::vector<size_t> order{notdef->second};
    std::vector<bool> placed(font.CharStrings.size());
    placed[notdef->second] = true;
    if (!font.StandardEncoding) {
        for (const auto& [code, name] : font.Encoding) {
            const auto found = byName.find(name);
            // Names the font lacks, and glyphs already placed by an earlier entry, are skipped. So
            // entries 65 /A, 66 /B, 97 /A give the order .notdef, A, B.
            if (found == byName.end() || placed[found->second]) continue;
            placed[found->second] = true;
            order.push_back(found->second);
        }
    }
    // Unencoded glyphs, and every glyph when StandardEncoding is used, follow in file order.
    for (size_t i = 0; i < font.CharStrings.size(); ++i) {
        if (!placed[i]) order.push_back(i);
    }
    return order;
}

class TStrings {
  public:
    uint16_t Id(const std::string& text) {
        if (const auto standard = StandardStringId(text)) return *standard;
        // Standard strings keep their fixed ID. Others get kStandardStringCount plus their
        // first-use position, so List gives the String INDEX in ID order, and a repeated text
        // returns its first ID.
        const auto [it, added] = custom_.try_emplace(text, kStandardStringCount + list_.size());
        if (added) list_.push_back(text);
        // IDs must fit two bytes.
        if (it->second > 0xFFFF) throw EFontNotConverted("too many strings");
        return static_cast<uint16_t>(it->second);
    }
    const std::vector<std::string>& List() const { return list_; }

  private:
    std::map<std::string, size_t> custom_;
    std::vector<std::string> list_;
};

// DICT entries made one at a time, as the CFF reader gives them: operands in DICT encoding,
// then their operator. The operands live as long as the builder.
class TDictEntries {
  public:
    void Number(std::string_view text) { operands_.Number(text); }
    void Integer(int64_t value) { operands_.Integer(value); }
    // Each operator closes the operands gathered since the previous one and starts a fresh
    // TCffDict. An Operator call with no operands before it gives an entry with empty operands.
    void Operator(int op) {
        encoded_.push_back(operands_.Bytes());
        operators_.push_back(op);
        operands_ = TCffDict();
    }
    // Pairs each operator with its operand bytes, in call order.
    std::vector<TCffDictEntry> Entries() const {
        std::vector<TCffDictEntry> entries;
        entries.reserve(operators_.size());
        for (size_t i = 0; i < operators_.size(); ++i) {
            TCffDictEntry entry;
            entry.Operands = encoded_[i];
            entry.Operator = operators_[i];
            entries.push_back(std::move(entry));
        }
        return entries;
    }

  private:
    TCffDict operands_;
    std::deque<std::string> encoded_;  // a deque keeps each entry's bytes where they are
    std::vector<int> operators_;
};

std::string FormatDelta(double value) {
    char text[32];
    // Ten significant digits: a delta of 12.5 prints "12.5", without binary noise past the tenth
    // digit.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The private values as the Type 1 font writes them; arrays become CFF's deltas.
void WritePrivateValues(const TType1Program& font, TDictEntries& dict) {
    static const std::vector<std::pair<std::string_view, int>> kDeltas = {
        {"BlueValues", kCffBlueValues},   {"OtherBlues", kCffOtherBlues},
        {"FamilyBlues", kCffFamilyBlues}, {"FamilyOtherBlues", kCffFamilyOtherBlues},
        {"StemSnapH", kCffStemSnapH},     {"StemSnapV", kCffStemSnapV}};
    static const std::vector<std::pair<std::string_view, int>> kSingles = {
        {"StdHW", kCffStdHW},
        {"StdVW", kCffStdVW},
        {"BlueScale", kCffBlueScale},
        {"BlueShift", kCffBlueShift},
        {"BlueFuzz", kCffBlueFuzz},
        {"LanguageGroup", kCffLanguageGroup},
        {"ExpansionFactor", kCffExpansionFactor}};
    // Arrays become differences from the previous value, starting from 0: BlueValues [-15 0 500
    // 515] is written as -15 15 500 15.
    for (const auto& [key, op] : kDeltas) {
        const auto found = font.Private.find(key);
        if (found == font.Private.end() || found->second.empty()) continue;
        const std::vector<std::string>& values = found->second;
        bool integers = true;
        for (const std::string& v : values) integers = integers && PsIsInteger(v);
        // When every value is an integer, the deltas are exact in int64 and an overflow throws;
        // otherwise each delta is a double printed by FormatDelta.
        if (integers) {
            int64_t previous = 0;
            for (const std::string& v : values) {
                const auto value = PsInteger(v);
                int64_t delta = 0;
                if (!value || __builtin_sub_overflow(*value, previous, &delta)) {
                    throw EFontNotConverted(std::string(key) + " out of range");
                }
                dict.Integer(delta);
                previous = *value;
            }
        } else {
            double previous = 0;
            for (const std::string& v : values) {
                const auto value = PsNumber(v);
                if (!value) throw EFontNotConverted(std::string(key) + " holds no number");
                dict.Number(FormatDelta(*value - previous));
                previous = *value;
            }
        }
        dict.Operator(op);
    }
    for (const auto& [key, op] : kSingles) {
        const auto found = font.Private.find(key);
        if (found == font.Private.end() || found->second.empty()) continue;
        // Only the first value is written, so StdHW [50], read as {"50"}, gives 50.
        dict.Number(found->second.front());
        dict.Operator(op);
    }
    const auto bold = font.Private.find("ForceBold");
    if (bold != font.Private.end() && bold->second.size() == 1) {
        // Only the word true gives 1; any other single value gives 0.
        dict.Integer(bold->second.front() == "true" ? 1 : 0);
        dict.Operator(kCffForceBold);
    }
}

// The most common width is the default (left out of the charstrings); others are written
// from it.
TWidths ChooseWidths(const std::vector<TGlyphOutline>& glyphs) {
    std::map<TFixed, size_t> counts;
    for (const TGlyphOutline& glyph : glyphs) ++counts[glyph.Width];
    TWidths widths;
    size_t best = 0;
    // std::map walks widths in ascending order and only a strictly larger count replaces the
    // choice. So among equally common widths the smallest wins: for 250, 500, 500, 600, 600 it
    // picks 500. Widths with a fractional part are never chosen.
    for (const auto& [width, count] : counts) {
        if (count > best && width % kFixedOne == 0) {
            best = count;
            widths.Default = width;
        }
    }
    widths.Nominal = widths.Default;
    return widths;
}

void CheckSeac(const TGlyphOutline& glyph,
               const std::unordered_map<std::string_view, size_t>& byName) {
    // Both codes must map through the standard encoding to a name, and that name must be a glyph
    // of this font.
    if (!glyph.Seac) return;
    for (int code : {glyph.Seac->BaseCode, glyph.Seac->AccentCode}) {
        if (code < 0 || code > 255 || StandardEncoding()[static_cast<size_t>(code)].empty() ||
            !byName.count(StandardEncoding()[static_cast<size_t>(code)])) {
            throw EFontNotConverted("seac names a glyph that the font lacks");
        }
    }
}

std::string EncodingBytes(const TType1Program& font, const std::vector<size_t>& order,
                          const std::unordered_map<std::string_view, size_t>& byName,
                          const std::vector<uint16_t>& sids) {
    std::vector<int> codes;  // the first code of each glyph from GID 1 on
    std::vector<std::pair<int, uint16_t>> supplements;
    std::unordered_map<size_t, size_t> gidOf;
    for (size_t gid = 0; gid < order.size(); ++gid) gidOf[order[gid]] = gid;
    for (const auto& [code, name] : font.Encoding) {
        const auto found = byName.find(name);
        if (found == byName.end()) continue;
        // GlyphOrder placed every charstring, so this lookup always finds the glyph's GID.
        const size_t gid = gidOf[found->second];
        // .notdef takes no code.
        if (gid == 0) continue;
        // Codes go in the format 0 list while their glyphs arrive as GID 1, 2, 3 and so on; any
        // other code goes to the supplement with the glyph's SID. Entries 65 /A, 66 /B, 97 /A give
        // codes {65, 66} and the supplement (97, SID of A).
        if (gid == codes.size() + 1) {
            codes.push_back(code);
        } else {
            supplements.emplace_back(code, sids[gid]);
        }
    }
    // Each count is written in one byte.
    if (codes.size() > 255 || supplements.size() > 255) {
        throw EFontNotConverted("an encoding too large");
    }
    std::string out;
    // 0x80 on the format byte marks that supplements follow the code list.
    out += static_cast<char>(supplements.empty() ? 0 : 0x80);
    out += static_cast<char>(codes.size());
    for (int code : codes) out += static_cast<char>(code);
    if (!supplements.empty()) {
        out += static_cast<char>(supplements.size());
        for (const auto& [code, sid] : supplements) {
            out += static_cast<char>(code);
            // The SID is written high byte first.
            out += static_cast<char>(sid >> 8);
            out += static_cast<char>(sid & 0xFF);
        }
    }
    return out;
}

}  // namespace

std::string ConvertType1ToCff(std::string_view program, TFontFileBudget* fileBudget) {
    const TType1Program font = ReadType1Program(program);
    // A font with more glyphs than kCffIndexMaxCount is rejected.
    if (font.CharStrings.size() > kCffIndexMaxCount) {
        throw EFontNotConverted("more glyphs than a CFF font holds");
    }
    std::unordered_map<std::string_view, size_t> byName;
    // emplace keeps the first glyph of a repeated name; the views point into `font`, which
    // outlives the map.
    for (size_t i = 0; i < font.CharStrings.size(); ++i) {
        byName.emplace(font.CharStrings[i].first, i);
    }
    const std::vector<size_t> order = GlyphOrder(font, byName);

    // All glyphs share this budget, and it also charges `fileBudget`.
    TFontBudget interpreted(kBytesRunPerFont, fileBudget);
    TType1Work work{interpreted, kOutlineItemsPerFont};
    std::vector<TGlyphOutline> glyphs;
    glyphs.reserve(order.size());
    // Run in GID order, so glyphs[gid] and charStrings[gid] match order[gid].
    for (size_t index : order) {
        glyphs.push_back(RunType1Charstring(font.CharStrings[index].second, font.Subrs, work));
        CheckSeac(glyphs.back(), byName);
    }
    const TWidths widths = ChooseWidths(glyphs);
    std::vector<std::string> charStrings;
    charStrings.reserve(glyphs.size());
    for (const TGlyphOutline& glyph : glyphs) {
        charStrings.push_back(WriteType2Charstring(glyph, widths));
    }

    TStrings strings;
    std::vector<uint16_t> sids(order.size());
    std::string charset(1, '\0');  // format 0
    // The charset omits .notdef, so sids[0] stays 0. Glyph names take string IDs before the
    // notices do.
    for (size_t gid = 1; gid < order.size(); ++gid) {
        sids[gid] = strings.Id(font.CharStrings[order[gid]].first);
        charset += static_cast<char>(sids[gid] >> 8);
        charset += static_cast<char>(sids[gid] & 0xFF);
    }
    // When the string is empty, the Top DICT names no encoding, and CFF's default standard
    // encoding applies.
    const std::string encoding =
        font.StandardEncoding ? std::string() : EncodingBytes(font, order, byName, sids);

    TDictEntries privateDict;
    WritePrivateValues(font, privateDict);
    // Widths are fixed-point, and dividing by kFixedOne is exact because ChooseWidths picks only
    // whole units. A default of 0 is the CFF default, so it needs no entries.
    if (widths.Default != 0) {
        privateDict.Integer(widths.Default / kFixedOne);
        privateDict.Operator(kCffDefaultWidthX);
        privateDict.Integer(widths.Nominal / kFixedOne);
        privateDict.Operator(kCffNominalWidthX);
    }

    // The font as the CFF reader would have read it, handed to the one CFF writer: the offsets
    // between the parts are its to lay out, so the Top DICT names them with no operands here.
    TDictEntries top;
    if (font.Notice) {
        top.Integer(strings.Id(*font.Notice));
        top.Operator(kCffNotice);
    }
    if (font.Copyright) {
        top.Integer(strings.Id(*font.Copyright));
        top.Operator(kCffCopyright);
    }
    for (const std::string& value : font.FontBBox) top.Number(value);
    top.Operator(kCffFontBBox);
    // Compared as text, so only exactly this spelling of the default matrix is left out.
    if (!font.FontMatrix.empty() &&
        font.FontMatrix != std::vector<std::string>{"0.001", "0", "0", "0.001", "0", "0"}) {
        for (const std::string& value : font.FontMatrix) top.Number(value);
        top.Operator(kCffFontMatrix);
    }
    top.Operator(kCffCharset);
    // Named only when encoding bytes were built.
    if (!encoding.empty()) top.Operator(kCffEncoding);
    top.Operator(kCffCharStrings);
    top.Operator(kCffPrivate);

    static constexpr std::string_view kHeader("\x01\x00\x04\x04", 4);
    const std::string names = CffIndex({font.FontName});
    const std::string stringIndex = CffIndex(strings.List());
    TCffFont model;
    model.Header = kHeader;
    model.NameIndex = names;
    model.StringIndex = stringIndex;
    model.Top = top.Entries();
    model.Charset = charset;
    model.Encoding = encoding;
    // One Private DICT, which PrivateOf assigns to the font, and one empty set of local
    // subroutines.
    model.Privates.push_back({privateDict.Entries(), {}, 0});
    model.PrivateOf = {0};
    TCffParts parts;
    parts.LocalSubrs.resize(1);
    parts.CharStrings = std::move(charStrings);
    return WriteCffFont(model, parts);
}

}  // namespace tamsel
