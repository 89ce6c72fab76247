#include "optimiser/FontStream.h"

#include <algorithm>

#include "filters/Flate.h"
#include "fonts/CffSubroutines.h"
#include "fonts/FontError.h"
#include "fonts/TrueTypeTables.h"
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
    converted.BecameCff = true;
    return converted;
}

std::optional<TConvertedFont> ConvertTrueTypeFontStream(const std::string& object,
                                                        int64_t dataLength) {
    auto decoded = DecodeStreamObject(object, dataLength);
    if (!decoded) return std::nullopt;
    const auto smaller = DropUnusedTrueTypeTables(decoded->Data);
    if (!smaller) return std::nullopt;
    TDirectValue dictionary = std::move(decoded->Dictionary);
    for (TDirectEntry& entry : dictionary.Entries) {
        if (entry.first != "/Length1") continue;
        entry.second = TDirectValue{};
        entry.second.Kind = TDirectValue::TKind::Number;
        entry.second.Text = std::to_string(smaller->size());
    }
    TConvertedFont converted;
    converted.Object = UnfilteredStreamObject(object, dictionary, *smaller);
    converted.DataLength = static_cast<int64_t>(smaller->size());
    converted.CopiedSize = static_cast<int64_t>(object.size());
    return converted;
}

std::optional<TConvertedFont> ConvertCffFontStream(const std::string& object, int64_t dataLength) {
    auto decoded = DecodeStreamObject(object, dataLength);
    if (!decoded) return std::nullopt;
    const bool bareCff =
        std::any_of(decoded->Dictionary.Entries.begin(), decoded->Dictionary.Entries.end(),
                    [](const TDirectEntry& entry) {
                        return entry.first == "/Subtype" && (entry.second.Text == "/Type1C" ||
                                                             entry.second.Text == "/CIDFontType0C");
                    });
    if (!bareCff) return std::nullopt;
    TCffRewrites rewrites;
    try {
        rewrites = RewriteCffSubroutines(decoded->Data);
    } catch (const EFontNotConverted&) {
        return std::nullopt;
    }
    size_t best = FlateEncode(decoded->Data, kComparisonLevel).size();
    const std::string* smallest = nullptr;
    for (const std::string* candidate : {&rewrites.Pruned, &rewrites.Flat}) {
        const size_t size = FlateEncode(*candidate, kComparisonLevel).size();
        if (size < best) {
            best = size;
            smallest = candidate;
        }
    }
    if (!smallest) return std::nullopt;
    TConvertedFont converted;
    converted.Object = UnfilteredStreamObject(object, decoded->Dictionary, *smallest);
    converted.DataLength = static_cast<int64_t>(smallest->size());
    converted.CopiedSize = static_cast<int64_t>(object.size());
    return converted;
}

}  // namespace tamsel
