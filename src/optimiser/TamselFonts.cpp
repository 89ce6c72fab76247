// The strongest run's font pass: font programs that survive are converted before writing, so
// that a descriptor written before its program already knows the program's new key.
#include <unordered_set>
#include <utility>

#include "optimiser/FontStream.h"
#include "optimiser/Tamsel.h"

namespace tamsel {

void TTamsel::ConvertFonts() {
    auto scratch = TFileStream::CreateInMemory("font");
    using TConvert = std::optional<TConvertedFont> (*)(const std::string&, int64_t);
    const std::pair<const std::unordered_set<int32_t>*, TConvert> kinds[] = {
        {&plan_.Findings.type1FontFiles, ConvertType1FontStream},
        {&plan_.Findings.trueTypeFontFiles, ConvertTrueTypeFontStream},
        {&plan_.Findings.fontFile3s, ConvertCffFontStream}};
    for (const auto& [named, convert] : kinds) {
        for (const int32_t name : *named) {
            const int32_t n = plan_.MergeTarget(name);
            if (NewNumber(n) <= 0 || !plan_.StreamObjects.Get(n) || plan_.ConvertedFonts.count(n)) {
                continue;
            }
            const TRenderedObject copied =
                CopyObjectAndMoveOn(n, static_cast<uint32_t>(NewNumber(n)), *scratch);
            const std::string object = scratch->TakeMemory();
            if (auto converted = convert(object, copied.DataLength)) {
                plan_.ConvertedFonts.emplace(n, std::move(*converted));
            }
        }
    }
}

}  // namespace tamsel
