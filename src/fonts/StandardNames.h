// The names that Type 1 and CFF fonts share by number: the CFF standard strings (a glyph named
// by one is written as its number) and the StandardEncoding, through which `seac` names the
// glyphs it combines.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tamsel {

constexpr size_t kStandardStringCount = 391;

const std::array<std::string_view, kStandardStringCount>& StandardStrings();
// Code -> glyph name; "" for codes that the encoding leaves empty.
const std::array<std::string_view, 256>& StandardEncoding();
// The standard string's number for `name`, if it is one.
std::optional<uint16_t> StandardStringId(std::string_view name);

}  // namespace tamsel
