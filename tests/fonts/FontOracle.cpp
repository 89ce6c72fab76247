/*
 * Loads two font programs into one FreeType library and judges whether the second draws every
 * glyph of the first the same way. CompareFontPrograms opens both as memory faces and walks the
 * old face's glyph numbers, finding each glyph in the new face by name, or by number when it has
 * no name or is .notdef. It then compares the unscaled outline text and the rendered bitmaps at
 * each size in kSizes, unhinted and hinted. Last it compares the glyph names under codes 0 to 255
 * of each face's Adobe charmap. ProgramFromPfb joins a PFB file's segments so that the bare
 * program can be compared.
 */
#include "FontOracle.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace tamsel::test {

namespace {

// Each glyph is rendered at each of these pixel sizes twice, unhinted and hinted, in both fonts:
// twelve rasterisations per glyph.
constexpr int kSizes[] = {9, 17, 48};

// Owns the FreeType library for one comparison. A failed start throws before any face exists, and
// copying is deleted so the library is freed once.
struct TLibrary {
    TLibrary() {
        if (FT_Init_FreeType(&library)) throw std::runtime_error("FreeType does not start");
    }
    ~TLibrary() { FT_Done_FreeType(library); }
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;
    FT_Library library = nullptr;
};

// A face read from bytes in memory, which FreeType does not copy, so the string must outlive the
// face. A load failure is kept in error rather than thrown, so the caller can report both faces'
// codes together. The destructor frees only a face that is not null.
struct TFace {
    TFace(FT_Library library, const std::string& data) {
        error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()),
                                   static_cast<FT_Long>(data.size()), 0, &face);
    }
    ~TFace() {
        if (face) FT_Done_Face(face);
    }
    TFace(const TFace&) = delete;
    TFace& operator=(const TFace&) = delete;
    FT_Face face = nullptr;
    FT_Error error = 0;
};

// Returns an empty name when FreeType reports an error, as for fonts that carry no glyph names.
// Longer names are cut to fit the 256-byte buffer.
std::string GlyphName(FT_Face face, FT_UInt gid) {
    char name[256] = {};
    if (FT_Get_Glyph_Name(face, gid, name, sizeof name)) return {};
    return name;
}

// The outline in font units and the advance, as text to compare: each contour's points with
// their tags, the contours sorted (the order of contours changes no pixel, and FreeType draws
// a CFF seac glyph's accent before its base, a Type 1 one's after).
std::string Outline(FT_Face face, FT_UInt gid) {
    // A glyph that fails to load gives "error", so two fonts that both fail on it compare equal.
    if (FT_Load_Glyph(face, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) return "error";
    const FT_Outline& o = face->glyph->outline;
    std::vector<std::string> contours;
    int first = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        std::string contour;
        // contours[c] is the index of the contour's last point, inclusive. With contours {3, 7},
        // the loop reads points 0 to 3 and then 4 to 7.
        for (int i = first; i <= o.contours[c]; ++i) {
            // Only the two low tag bits are kept: on-curve, and conic or cubic control.
            contour += std::to_string(o.points[i].x) + "," + std::to_string(o.points[i].y) + "," +
                       std::to_string(o.tags[i] & 3) + " ";
        }
        contours.push_back(contour);
        first = o.contours[c] + 1;
    }
    std::sort(contours.begin(), contours.end());
    // The advance is in font units because the glyph was loaded with FT_LOAD_NO_SCALE.
    std::string text = std::to_string(face->glyph->metrics.horiAdvance) + ":";
    for (const std::string& contour : contours) text += contour + ";";
    return text;
}

std::string Bitmap(FT_Face face, FT_UInt gid, int size, FT_Int32 flags) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    if (FT_Load_Glyph(face, gid, flags | FT_LOAD_RENDER)) return "error";
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& b = slot->bitmap;
    // The header holds the bitmap's placement, its size and the advance. Then each row adds width
    // bytes from the start of its pitch, so any padding at the end of a row is left out.
    std::string text = std::to_string(slot->bitmap_left) + "," + std::to_string(slot->bitmap_top) +
                       "," + std::to_string(b.width) + "," + std::to_string(b.rows) + "," +
                       std::to_string(slot->advance.x) + ":";
    for (unsigned row = 0; row < b.rows; ++row) {
        text.append(reinterpret_cast<const char*>(b.buffer + row * static_cast<unsigned>(b.pitch)),
                    b.width);
    }
    return text;
}

// Platform 7 is FreeType's Adobe platform: the charmap that holds a Type 1 or CFF font's own
// encoding.
FT_CharMap AdobeCharMap(FT_Face face) {
    for (int i = 0; i < face->num_charmaps; ++i) {
        if (face->charmaps[i]->platform_id == 7) return face->charmaps[i];
    }
    return nullptr;
}

}  // namespace

TFontComparison CompareFontPrograms(const std::string& before, const std::string& after) {
    TFontComparison result;
    // The library is declared before both faces, so it is destroyed after them.
    TLibrary library;
    TFace old(library.library, before);
    TFace now(library.library, after);
    if (old.error || now.error) {
        result.LoadError =
            "FreeType error " + std::to_string(old.error) + " / " + std::to_string(now.error);
        return result;
    }
    // Only the old face's glyph count is walked. Glyphs that exist only in the new font are
    // neither counted nor compared.
    for (FT_UInt gid = 0; gid < static_cast<FT_UInt>(old.face->num_glyphs); ++gid) {
        const std::string name = GlyphName(old.face, gid);
        ++result.Glyphs;
        // Fonts without glyph names (TrueType with a version 3 post table) keep their order.
        const bool byNumber = name.empty() || name == ".notdef";
        const FT_UInt newGid = byNumber ? gid : FT_Get_Name_Index(now.face, name.c_str());
        // FT_Get_Name_Index returns 0 for an unknown name. Names that are empty or .notdef were
        // already matched by number, so 0 here means the glyph is missing.
        if (!byNumber && newGid == 0) {
            result.Different.push_back(name + " (missing)");
            continue;
        }
        const std::string oldOutline = Outline(old.face, gid);
        const std::string newOutline = Outline(now.face, newGid);
        bool same = oldOutline == newOutline;
        // Only the outlines are recorded here. A glyph that differs only in its bitmaps leaves
        // FirstDifference empty.
        if (!same && result.FirstDifference.empty()) {
            result.FirstDifference = name + ": " + oldOutline + " | " + newOutline;
        }
        bool hintedSame = true;
        for (int size : kSizes) {
            // The && stops further rendering once a difference is found: after the unhinted
            // bitmaps differ at 9 pixels, the 17 and 48 unhinted renders are skipped.
            same = same && Bitmap(old.face, gid, size, FT_LOAD_NO_HINTING) ==
                               Bitmap(now.face, newGid, size, FT_LOAD_NO_HINTING);
            hintedSame = hintedSame && Bitmap(old.face, gid, size, FT_LOAD_DEFAULT) ==
                                           Bitmap(now.face, newGid, size, FT_LOAD_DEFAULT);
        }
        if (!same) result.Different.push_back(name);
        if (!hintedSame) ++result.HintedDifferent;
    }
    FT_CharMap oldMap = AdobeCharMap(old.face);
    FT_CharMap newMap = AdobeCharMap(now.face);
    if (!oldMap || !newMap) {
        // Neither face has an Adobe charmap: no difference. Only one has it: all 256 codes count
        // as different.
        result.EncodingDifferences = oldMap == newMap ? 0 : 256;
        return result;
    }
    FT_Set_Charmap(old.face, oldMap);
    FT_Set_Charmap(now.face, newMap);
    // Names are compared, not glyph numbers, because the two fonts may order their glyphs
    // differently. An unmapped code gives glyph 0 in both fonts.
    for (FT_ULong code = 0; code < 256; ++code) {
        const std::string a = GlyphName(old.face, FT_Get_Char_Index(old.face, code));
        const std::string b = GlyphName(now.face, FT_Get_Char_Index(now.face, code));
        if (a != b) ++result.EncodingDifferences;
    }
    return result;
}

std::string ProgramFromPfb(const std::string& pfb) {
    std::string program;
    size_t at = 0;
    // Each segment starts with 0x80, a type byte and a 4-byte little-endian length. Length bytes
    // 10 02 00 00 give 0x0210 = 528. Type 3 marks the end of the file. The loop also stops at a
    // byte other than 0x80, or when fewer than 6 bytes are left.
    while (at + 6 <= pfb.size() && static_cast<unsigned char>(pfb[at]) == 0x80) {
        const int kind = pfb[at + 1];
        if (kind == 3) break;
        uint32_t length = 0;
        for (int k = 3; k >= 0; --k) {
            length = length << 8 | static_cast<unsigned char>(pfb[at + 2 + static_cast<size_t>(k)]);
        }
        // substr cuts a length that runs past the end down to the bytes that are left.
        program += pfb.substr(at + 6, length);
        at += 6 + length;
    }
    if (program.empty()) throw std::runtime_error("not a PFB file");
    return program;
}

}  // namespace tamsel::test
