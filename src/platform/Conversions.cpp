/*
 * Parses whole decimal integers with std::from_chars, adding support for a leading plus sign. Also
 * divides with rounding and groups digits by thousands.
 */
#include "platform/Conversions.h"

#include <charconv>
#include <cstdlib>

#include "platform/Exceptions.h"

namespace tamsel {

namespace {
template <typename Int>
std::optional<Int> ParseWhole(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes "-" but not "+"; a lone sign is no number.
    if (*first == '+') {
        ++first;
        // "+-5" is refused here, since from_chars would otherwise read "-5".
        if (first == last || *first == '-') return std::nullopt;
    }
    Int value{};
    auto [end, error] = std::from_chars(first, last, value);
    // Trailing characters ("12a") or a value that does not fit (result_out_of_range) give nothing.
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}
}  // namespace

std::optional<int32_t> TryStrToInt(std::string_view text) {
    return ParseWhole<int32_t>(text);
}
std::optional<int64_t> TryStrToInt64(std::string_view text) {
    return ParseWhole<int64_t>(text);
}

int32_t StrToIntDef(std::string_view text, int32_t fallback) {
    return TryStrToInt(text).value_or(fallback);
}

int64_t StrToInt64Def(std::string_view text, int64_t fallback) {
    return TryStrToInt64(text).value_or(fallback);
}

int32_t StrToInt(std::string_view text) {
    if (auto value = TryStrToInt(text)) return *value;
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    // The product is formed in 64 bits, so a * b cannot overflow.
    const int64_t product = static_cast<int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const int64_t n = std::llabs(product);
    const int64_t d = std::llabs(static_cast<int64_t>(c));
    // Rounding is on magnitudes: MulDiv(5, 3, 2) gives (15 + 1) / 2 = 8, and MulDiv(-5, 3, 2)
    // gives -8.
    const int64_t rounded = (n + d / 2) / d;
    return static_cast<int32_t>(negative ? -rounded : rounded);
}

std::string FormatThousands(int64_t value) {
    const bool negative = value < 0;
    // Work on the unsigned magnitude so that the smallest int64 has a magnitude too.
    uint64_t magnitude =
        negative ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose remaining count is a multiple of three: "1234567"
        // becomes "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

}  // namespace tamsel
