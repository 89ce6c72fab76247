// Reads the input as a bare CFF font program (FontFile3 /Type1C or /CIDFontType0C), follows its
// glyphs through their subroutines and writes both smaller forms: unused subroutines emptied,
// and flat. A program that the reader or the walk refuses is fine; each form written must read
// back through the CFF reader with as many glyphs. The pruned form keeps the charstrings byte
// for byte, and each subroutine INDEX keeps its bias (no call changes its target) and each
// subroutine either as it was or empty; the flat form has no subroutines at all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "fonts/CffReader.h"
#include "fonts/CffSubroutines.h"
#include "fonts/FontError.h"

namespace {

tamsel::TCffFont ReadBack(const std::string& program, const char* form) {
    try {
        return tamsel::ReadCffFont(program);
    } catch (const tamsel::EFontNotConverted& error) {
        tamsel::fuzz::Fail(std::string("the ") + form +
                           " form does not read back: " + error.what());
    }
}

// A pruned INDEX: a prefix of the old one (the unused tail may go) with the same bias, unless
// nothing is left; each body as it was, or empty.
void ExpectPruned(const std::vector<std::string_view>& was, const std::vector<std::string_view>& is,
                  const std::string& what) {
    if (is.size() > was.size()) tamsel::fuzz::Fail(what + ": more than before");
    if (!is.empty() && tamsel::CffSubrBias(is.size()) != tamsel::CffSubrBias(was.size())) {
        tamsel::fuzz::Fail(what + ": the bias changed");
    }
    for (size_t i = 0; i < is.size(); ++i) {
        if (!is[i].empty() && is[i] != was[i]) {
            tamsel::fuzz::Fail(what + ": subroutine " + std::to_string(i) + " changed");
        }
    }
}

void ExpectEqual(size_t was, size_t is, const std::string& what) {
    if (was != is) {
        tamsel::fuzz::Fail(what + ": " + std::to_string(was) + " before, " + std::to_string(is) +
                           " after");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view program(reinterpret_cast<const char*>(data), size);
    tamsel::TCffFont font;
    tamsel::TCffRewrites rewrites;
    try {
        font = tamsel::ReadCffFont(program);
        rewrites = tamsel::RewriteCffSubroutines(program);
    } catch (const tamsel::EFontNotConverted&) {
        return 0;  // kept as it came: the expected answer to most inputs
    }

    const tamsel::TCffFont pruned = ReadBack(rewrites.Pruned, "pruned");
    ExpectEqual(font.CharStrings.size(), pruned.CharStrings.size(), "pruned glyphs");
    if (pruned.CharStrings != font.CharStrings) tamsel::fuzz::Fail("pruned charstrings changed");
    ExpectPruned(font.GlobalSubrs, pruned.GlobalSubrs, "pruned global subroutines");
    ExpectEqual(font.Privates.size(), pruned.Privates.size(), "pruned Private DICTs");
    for (size_t i = 0; i < font.Privates.size() && i < pruned.Privates.size(); ++i) {
        ExpectPruned(font.Privates[i].Subrs, pruned.Privates[i].Subrs,
                     "pruned local subroutines of Private DICT " + std::to_string(i));
    }

    const tamsel::TCffFont flat = ReadBack(rewrites.Flat, "flat");
    ExpectEqual(font.CharStrings.size(), flat.CharStrings.size(), "flat glyphs");
    ExpectEqual(0, flat.GlobalSubrs.size(), "flat global subroutines");
    for (size_t i = 0; i < flat.Privates.size(); ++i) {
        ExpectEqual(0, flat.Privates[i].Subrs.size(),
                    "flat local subroutines of Private DICT " + std::to_string(i));
    }
    return 0;
}
