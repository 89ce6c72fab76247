// FreeType as the judge of a rewritten font program: the two programs are loaded and every
// glyph of the old one is compared with the glyph of the same name in the new one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tamsel::test {

struct TFontComparison {
    size_t Glyphs = 0;
    // Glyphs whose unhinted outline (points, tags, contours) or advance differs, or whose
    // unhinted bitmap at one of the sizes differs, or which the new font lacks.
    std::vector<std::string> Different;
    // Glyphs whose hinted bitmap differs at one of the sizes (hint replacement may move a
    // pixel in a hinting rasteriser).
    size_t HintedDifferent = 0;
    // Codes of the font's own encoding that name different glyphs.
    size_t EncodingDifferences = 0;
    std::string LoadError;        // set when FreeType refuses one of the programs
    std::string FirstDifference;  // the first different glyph's two outlines, for messages
};

TFontComparison CompareFontPrograms(const std::string& before, const std::string& after);

// A PFB file's segments joined: the program as a PDF embeds it.
std::string ProgramFromPfb(const std::string& pfb);

}  // namespace tamsel::test
