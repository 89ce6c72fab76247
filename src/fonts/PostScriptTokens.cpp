/*
 * Splits PostScript text into tokens one at a time. Next skips whitespace and % comments, then
 * reads a string, a hex string, a bracket, or a run of regular characters. That run is classed as
 * a name, a number or a word, or, right after an integer, as the binary data an RD or -| word
 * reads. The free functions read values out of token text: integers, reals and the bytes of a
 * literal string.
 */
#include "fonts/PostScriptTokens.h"

#include <charconv>
#include <limits>

#include "fonts/FontError.h"

namespace tamsel {

namespace {

// NUL counts as whitespace, as in PostScript.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c) {
    switch (c) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '/':
        case '%':
            return true;
        default:
            return IsSpace(c);
    }
}

// The value of an integer token, as strtol gives it: out of range, the nearest long.
long IntegerValue(std::string_view text) {
    // from_chars takes a leading '-' but not '+', so a plus sign is stripped. The caller has
    // checked the token with PsIsInteger, so at least one digit remains.
    const std::string_view digits = text[0] == '+' ? text.substr(1) : text;
    long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        return digits[0] == '-' ? std::numeric_limits<long>::min()
                                : std::numeric_limits<long>::max();
    }
    return value;
}

}  // namespace

// A comment runs to the next carriage return or line feed, which the next pass of the loop skips
// as whitespace.
void TPsTokens::SkipSpaceAndComments() {
    while (pos_ < text_.size()) {
        if (IsSpace(text_[pos_])) {
            ++pos_;
        } else if (text_[pos_] == '%') {
            while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
        } else {
            return;
        }
    }
}

TPsToken TPsTokens::Next() {
    SkipSpaceAndComments();
    TPsToken token;
    // The integer count is taken and cleared before anything else, so only the token directly
    // before this one can give RD its length.
    const std::optional<long> count = lastInteger_;
    lastInteger_.reset();
    if (pos_ >= text_.size()) {
        token.End = pos_;
        return token;
    }
    const size_t start = pos_;
    const char c = text_[pos_];
    if (c == '(') {
        // Parentheses nest, and a backslash hides the character after it. In (a(b)c) the depth
        // goes 1, 2, 1, 0, and the string ends at the last ')'.
        int depth = 0;
        for (; pos_ < text_.size(); ++pos_) {
            if (text_[pos_] == '\\') {
                ++pos_;
            } else if (text_[pos_] == '(') {
                ++depth;
            } else if (text_[pos_] == ')' && --depth == 0) {
                break;
            }
        }
        if (pos_ >= text_.size()) throw EFontNotConverted("a string runs to the end");
        ++pos_;
        token.Kind = TPsToken::TKind::String;
    } else if (c == '<' || c == '>') {
        // "<<" and ">>" are brackets; a hexadecimal string runs to its ">".
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == c) {
            pos_ += 2;
            token.Kind = c == '<' ? TPsToken::TKind::Open : TPsToken::TKind::Close;
        } else if (c == '<') {
            const size_t close = text_.find('>', pos_);
            if (close == std::string_view::npos) throw EFontNotConverted("a hex string runs out");
            pos_ = close + 1;
            token.Kind = TPsToken::TKind::String;
        } else {
            throw EFontNotConverted("a stray '>'");
        }
    } else if (c == '[' || c == '{') {
        ++pos_;
        token.Kind = TPsToken::TKind::Open;
    } else if (c == ']' || c == '}') {
        ++pos_;
        token.Kind = TPsToken::TKind::Close;
    } else {
        if (c == '/') ++pos_;
        while (pos_ < text_.size() && !IsDelimiter(text_[pos_])) ++pos_;
        if (pos_ == start) ++pos_;  // a lone ')'
        const std::string_view text = text_.substr(start, pos_ - start);
        if (c == '/') {
            token.Kind = TPsToken::TKind::Name;
        } else if (PsNumber(text)) {
            token.Kind = TPsToken::TKind::Number;
            if (PsIsInteger(text)) lastInteger_ = IntegerValue(text);
        } else if (count && (text == "RD" || text == "-|")) {
            // One space separates the word from the data it reads.
            const auto length = static_cast<size_t>(*count);
            // For "4 RD abcd" the count is 4 and the data is "abcd", starting one byte after RD.
            // The token's Text is the data rather than the word, and the position moves past the
            // data.
            if (*count < 0 || pos_ + 1 + length > text_.size()) {
                throw EFontNotConverted("binary data runs past the end");
            }
            token.Kind = TPsToken::TKind::Binary;
            token.Text = text_.substr(pos_ + 1, length);
            pos_ += 1 + length;
            token.End = pos_;
            return token;
        } else {
            token.Kind = TPsToken::TKind::Word;
        }
    }
    token.Text = text_.substr(start, pos_ - start);
    token.End = pos_;
    return token;
}

// An optional sign followed by at least one decimal digit; "-" and "" are not integers.
bool PsIsInteger(std::string_view text) {
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// from_chars reports an out-of-range value as an error, which gives nothing here rather than the
// clamped value IntegerValue returns.
std::optional<int64_t> PsInteger(std::string_view text) {
    if (!PsIsInteger(text)) return std::nullopt;
    const std::string_view digits = text[0] == '+' ? text.substr(1) : text;
    int64_t value = 0;
    const char* const last = digits.data() + digits.size();
    const auto [end, error] = std::from_chars(digits.data(), last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

std::optional<double> PsNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char first = text[0];
    // A token must start the way a number does, so bare words such as inf or nan, which from_chars
    // would read as numbers, stay words. Radix forms like 16#FF leave characters unread and fail
    // the end check.
    if (!(first == '-' || first == '+' || first == '.' || (first >= '0' && first <= '9'))) {
        return std::nullopt;
    }
    const std::string_view digits = first == '+' ? text.substr(1) : text;
    double value = 0;
    const char* const last = digits.data() + digits.size();
    const auto [end, error] = std::from_chars(digits.data(), last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

// Drops the token's first and last characters and undoes backslash escapes; a backslash at the
// very end stays as it is.
std::string PsStringBytes(std::string_view token) {
    std::string bytes;
    if (token.size() < 2) return bytes;
    const std::string_view inner = token.substr(1, token.size() - 2);
    for (size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c != '\\' || i + 1 >= inner.size()) {
            bytes += c;
            continue;
        }
        const char e = inner[++i];
        switch (e) {
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'b':
                bytes += '\b';
                break;
            case 'f':
                bytes += '\f';
                break;
            case '\r':
            case '\n':
                break;  // a line continued
            default:
                // Up to three octal digits make one byte, so \101 gives 65; the cast to char keeps
                // the low eight bits of larger values.
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int k = 0; k < 2 && i + 1 < inner.size() && inner[i + 1] >= '0' &&
                                    inner[i + 1] <= '7';
                         ++k) {
                        value = value * 8 + (inner[++i] - '0');
                    }
                    bytes += static_cast<char>(value);
                } else {
                    // Any other escaped character stands for itself, so \( gives (.
                    bytes += e;
                }
        }
    }
    return bytes;
}

}  // namespace tamsel
