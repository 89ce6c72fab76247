// Converts the input as a Type 1 font program (as a PDF's FontFile holds it) to CFF. A program
// the converter refuses is fine; a CFF font it writes must read back through the CFF reader
// with one glyph for each charstring of the Type 1 program.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "fonts/CffReader.h"
#include "fonts/FontError.h"
#include "fonts/Type1Program.h"
#include "fonts/Type1ToCff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view program(reinterpret_cast<const char*>(data), size);
    std::string cff;
    size_t glyphs = 0;
    try {
        cff = tamsel::ConvertType1ToCff(program);
        glyphs = tamsel::ReadType1Program(program).CharStrings.size();
    } catch (const tamsel::EFontNotConverted&) {
        return 0;  // kept as it came: the expected answer to most inputs
    }
    try {
        const tamsel::TCffFont font = tamsel::ReadCffFont(cff);
        if (font.CharStrings.size() != glyphs) {
            tamsel::fuzz::Fail("the Type 1 program has " + std::to_string(glyphs) +
                               " glyphs, its CFF font " + std::to_string(font.CharStrings.size()));
        }
    } catch (const tamsel::EFontNotConverted& error) {
        tamsel::fuzz::Fail(std::string("the CFF font written does not read back: ") + error.what());
    }
    return 0;
}
