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

// The stream object that takes the place of `object`: `dictionary` over the unfiltered `data`.
TConvertedFont Converted(const std::string& object, const TDirectValue& dictionary,
                         const std::string& data) {
    TConvertedFont converted;
    converted.Object = StreamObjectWith(object, dictionary, "", "", data);
    converted.DataLength = static_cast<int64_t>(data.size());
    converted.CopiedSize = static_cast<int64_t>(object.size());
    return converted;
}
}  // namespace

std::optional<TConvertedFont> ConvertType1FontStream(const std::string& object, int64_t dataLength,
                                                     TFontFileBudget* fileBudget) {
    auto decoded = DecodeStreamObject(object, dataLength);
    if (!decoded) return std::nullopt;
    std::string cff;
    try {
        cff = ConvertType1ToCff(decoded->Data, fileBudget);
    } catch (const EFontBudgetExhausted&) {
        throw;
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
    TConvertedFont converted = Converted(object, dictionary, cff);
    converted.BecameCff = true;
    return converted;
}

// The tables are copied once each at most (overlapping ones keep the font as it is): no work
// beyond the program's own size to pay for.
std::optional<TConvertedFont> ConvertTrueTypeFontStream(const std::string& object,
                                                        int64_t dataLength, TFontFileBudget*) {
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
    return Converted(object, dictionary, *smaller);
}

std::optional<TConvertedFont> ConvertCffFontStream(const std::string& object, int64_t dataLength,
                                                   TFontFileBudget* fileBudget) {
    auto decoded = DecodeStreamObject(object, dataLength);
    if (!decoded) return std::nullopt;
    const TDirectValue* subtype = decoded->Dictionary.Find("/Subtype");
    if (!subtype || !(subtype->IsName("/Type1C") || subtype->IsName("/CIDFontType0C"))) {
        return std::nullopt;  // an OpenType-wrapped program stays
    }
    TCffRewrites rewrites;
    try {
        rewrites = RewriteCffSubroutines(decoded->Data, fileBudget);
    } catch (const EFontBudgetExhausted&) {
        throw;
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
    return Converted(object, decoded->Dictionary, *smallest);
}

}  // namespace tamsel
