#include "optimiser/FontStream.h"

#include <algorithm>

#include "filters/Flate.h"
#include "fonts/FontError.h"
#include "fonts/Type1ToCff.h"
#include "optimiser/StreamShrinker.h"

namespace tamsel {

namespace {
// Both forms are deflated at this level to decide: the final compression comes later.
constexpr int kComparisonLevel = 6;
}  // namespace

std::optional<TConvertedFont> ConvertType1FontStream(const std::string& object,
                                                     int64_t dataLength) {
    auto decoded = DecodeStreamObject(object, dataLength);
    if (!decoded) return std::nullopt;
    std::string cff;
    try {
        cff = ConvertType1ToCff(decoded->Data);
    } catch (const EFontNotConverted&) {
        return std::nullopt;
    }
    if (FlateEncode(cff, kComparisonLevel).size() >=
        FlateEncode(decoded->Data, kComparisonLevel).size()) {
        return std::nullopt;
    }
    TDirectValue dictionary = std::move(decoded->Dictionary);
    std::erase_if(dictionary.Entries, [](const TDirectEntry& entry) {
        return entry.first == "/Length1" || entry.first == "/Length2" ||
               entry.first == "/Length3" || entry.first == "/Subtype";
    });
    TDirectValue subtype;
    subtype.Kind = TDirectValue::TKind::Name;
    subtype.Text = "/Type1C";
    dictionary.Entries.push_back({"/Subtype", subtype});
    TConvertedFont converted;
    converted.Object = UnfilteredStreamObject(object, dictionary, cff);
    converted.DataLength = static_cast<int64_t>(cff.size());
    converted.CopiedSize = static_cast<int64_t>(object.size());
    return converted;
}

}  // namespace tamsel
