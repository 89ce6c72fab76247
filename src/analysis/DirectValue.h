// Direct values read whole: the dictionaries of cross-reference streams and object streams,
// and the trailer's /ID, which the reader needs as data rather than as a passing scan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileStream.h"

namespace tamsel {

struct TDirectValue {
    enum class TKind { Number, Name, String, Array, Dictionary, Reference, Keyword };
    TKind Kind = TKind::Keyword;
    // Numbers, names (with their slash) and keywords as written; strings with their
    // delimiters, exactly as in the file.
    std::string Text;
    int32_t ReferenceNumber = -1;
    std::vector<TDirectValue> Items;
    std::vector<std::pair<std::string, TDirectValue>> Entries;

    // The value of `key` in a dictionary; null when there is none or this is no dictionary.
    const TDirectValue* Find(std::string_view key) const;
    // An integer number's value; nothing for any other value (reals included).
    std::optional<int64_t> Integer() const;
    bool IsName(std::string_view name) const { return Kind == TKind::Name && Text == name; }
    // The value written out again in PDF syntax.
    std::string Write() const;
};

// Reads the value that starts at the stream's position (comments count as white space) and
// leaves the stream right after it. Raises EReadError at the end of the data and Exception for
// a value that is not well formed or nests deeper than a reader needs.
TDirectValue ReadDirectValue(TFileStream& stream);

}  // namespace tamsel
