// Direct values read whole: the dictionaries of cross-reference streams and object streams,
// and the trailer's /ID, which the reader needs as data rather than as a passing scan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileStream.h"

namespace tamsel {

struct TDirectEntry;

struct TDirectValue {
    enum class TKind { Number, Name, String, Array, Dictionary, Reference, Keyword };
    TKind Kind = TKind::Keyword;
    // Numbers, names (with their slash) and keywords as written; strings with their
    // delimiters, exactly as in the file.
    std::string Text;
    int32_t ReferenceNumber = -1;
    std::vector<TDirectValue> Items;
    // A vector of a type that is complete only below: the standard allows it for std::vector,
    // where a std::pair member of this type would not compile everywhere.
    std::vector<TDirectEntry> Entries;

    // The value of `key` in a dictionary; null when there is none or this is no dictionary.
    const TDirectValue* Find(std::string_view key) const;
    // An integer number's value; nothing for any other value (reals included).
    std::optional<int64_t> Integer() const;
    bool IsName(std::string_view name) const { return Kind == TKind::Name && Text == name; }
    // The value written out again in PDF syntax.
    std::string Write() const;
};

// One key of a dictionary and its value.
struct TDirectEntry {
    std::string first;
    TDirectValue second;
};

// Reads the value that starts at the stream's position (comments count as white space) and
// leaves the stream right after it. Raises EReadError at the end of the data and Exception for
// a value that is not well formed or nests deeper than a reader needs.
TDirectValue ReadDirectValue(TFileStream& stream);

}  // namespace tamsel
