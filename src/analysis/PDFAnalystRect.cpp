// ParseRect: the first four numbers of a /MediaBox text, as integers.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "analysis/PDFAnalyst.h"

namespace tamsel {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool BeginsNumber(char c) {
    return c == '+' || c == '-' || IsDigit(c);
}
bool EndsNumber(char c) {
    return c == '\n' || c == '\r' || c == ' ' || c == ']';
}

// A decimal number: optional sign, digits with an optional point, optional exponent. The
// conversion does not depend on the locale. A value too large for a double comes back as an
// infinity, one too small as zero, so that the caller can clamp it like any large value.
std::optional<double> ParseDecimal(std::string_view text) {
    size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++pos;
    const size_t mantissaStart = pos;
    size_t integerDigits = 0;
    size_t fractionDigits = 0;
    while (pos < text.size() && IsDigit(text[pos])) ++pos, ++integerDigits;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && IsDigit(text[pos])) ++pos, ++fractionDigits;
    }
    if (integerDigits + fractionDigits == 0) return std::nullopt;
    const size_t mantissaEnd = pos;
    int64_t exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        const bool negativeExponent = pos < text.size() && text[pos] == '-';
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        size_t exponentDigits = 0;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos, ++exponentDigits) {
            if (exponent < 1000000) exponent = exponent * 10 + (text[pos] - '0');
        }
        if (exponentDigits == 0) return std::nullopt;
        if (negativeExponent) exponent = -exponent;
    }
    if (pos != text.size()) return std::nullopt;

    double value = 0;
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // The decimal exponent of the first significant digit tells overflow from underflow.
        int64_t leading = static_cast<int64_t>(integerDigits) - 1;
        for (size_t i = mantissaStart; i < mantissaEnd; ++i) {
            if (text[i] == '.') continue;
            if (text[i] != '0') break;
            --leading;
        }
        const double magnitude =
            leading + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    if (error != std::errc()) return std::nullopt;
    return value;
}

// Nearest integer, a value exactly halfway going to the even neighbour; values beyond the
// signed 32-bit range become its nearest bound.
int32_t RoundToInt32(double value) {
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    if (value >= kMax) return std::numeric_limits<int32_t>::max();
    if (value <= kMin) return std::numeric_limits<int32_t>::min();
    const double below = std::floor(value);
    const double fraction = value - below;
    double rounded = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) rounded += 1.0;
    if (rounded > kMax) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

}  // namespace

std::array<int32_t, 4>& ParseRect(const std::string& boxText, std::array<int32_t, 4>& rect) {
    rect = {0, 0, 0, 0};
    const std::string_view text(boxText.data(), std::min(boxText.find('\0'), boxText.size()));
    std::array<int32_t, 4> fields{};
    size_t cursor = 0;
    for (int32_t& field : fields) {
        while (cursor < text.size() && !BeginsNumber(text[cursor])) ++cursor;
        const size_t start = cursor;
        while (cursor < text.size() && !EndsNumber(text[cursor])) ++cursor;
        std::string_view number = text.substr(start, cursor - start);
        if (number.empty()) number = "0";
        const std::optional<double> value = ParseDecimal(number);
        if (!value) return rect;
        field = RoundToInt32(*value);
    }
    rect = fields;
    return rect;
}

}  // namespace tamsel
