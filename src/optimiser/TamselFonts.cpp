// The strongest run's font pass: Type 1 programs that survive are converted before writing, so
// that a descriptor written before its program already knows the program's new key.
#include "optimiser/FontStream.h"
#include "optimiser/Tamsel.h"

namespace tamsel {

void TTamsel::ConvertFonts() {
    auto scratch = TFileStream::CreateInMemory("font");
    for (const int32_t named : plan_.Findings.type1FontFiles) {
        const int32_t n = plan_.MergeTarget(named);
        if (NewNumber(n) <= 0 || !plan_.StreamObjects.Get(n) || plan_.ConvertedFonts.count(n)) {
            continue;
        }
        const TRenderedObject copied =
            CopyObjectAndMoveOn(n, static_cast<uint32_t>(NewNumber(n)), *scratch);
        const std::string object = scratch->TakeMemory();
        if (auto converted = ConvertType1FontStream(object, copied.DataLength)) {
            plan_.ConvertedFonts.emplace(n, std::move(*converted));
        }
    }
}

}  // namespace tamsel
