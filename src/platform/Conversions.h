// Number conversions and formatting on byte texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

// The whole text as a signed decimal integer (optional sign, then digits), or nothing when the
// text is not exactly such a number or does not fit.
std::optional<int32_t> TryStrToInt(std::string_view text);
std::optional<int64_t> TryStrToInt64(std::string_view text);

// As above with a default for a text that is not a number.
int32_t StrToIntDef(std::string_view text, int32_t fallback);
int64_t StrToInt64Def(std::string_view text, int64_t fallback);

// Strict conversion: raises EConvertError for a text that is not a number.
int32_t StrToInt(std::string_view text);

// a * b / c computed in 64 bits, rounded to the nearest integer, halves away from zero.
// Returns -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// "#,##0": groups of three digits joined by commas, a minus sign when negative.
std::string FormatThousands(int64_t value);

}  // namespace tamsel
