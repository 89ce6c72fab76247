#include "optimiser/ContentMinifier.h"

#include <cstdint>
#include <vector>

#include "analysis/TokenReader.h"

namespace tamsel {

namespace {

bool IsWhite(char c) {
    return IsWhiteSpace(static_cast<uint8_t>(c));
}

bool IsRegularByte(char c) {
    return IsContentRegular(static_cast<uint8_t>(c));
}

// The tokens of a content stream as byte ranges. Comments are no tokens. From an inline image
// ("BI") on, the rest of the stream is one token: its binary data may hold anything, "EI"
// included, so nothing after it is touched.
class TContentTokens {
  public:
    explicit TContentTokens(std::string_view text) : text_(text) {}

    // False at the end; nothing when the content is not well formed.
    std::optional<bool> Next(std::string_view& token) {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (IsWhite(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
        if (pos_ >= text_.size()) return false;
        const size_t start = pos_;
        const char c = text_[pos_];
        if (c == '(') {
            if (!SkipString()) return std::nullopt;
        } else if ((c == '<' || c == '>') && pos_ + 1 < text_.size() && text_[pos_ + 1] == c) {
            pos_ += 2;  // "<<" or ">>"
        } else if (c == '<') {
            while (pos_ < text_.size() && text_[pos_] != '>') ++pos_;
            if (pos_ == text_.size()) return std::nullopt;
            ++pos_;
        } else if (c == ')' || c == '>') {
            return std::nullopt;
        } else if (c == '[' || c == ']' || c == '{' || c == '}') {
            ++pos_;
        } else {
            ++pos_;  // a name's slash, or the first byte of a word
            while (pos_ < text_.size() && IsRegularByte(text_[pos_])) ++pos_;
            if (text_.substr(start, pos_ - start) == "BI") pos_ = text_.size();
        }
        token = text_.substr(start, pos_ - start);
        return true;
    }

  private:
    bool SkipString() {
        int depth = 0;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '\\') {
                ++pos_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return true;
            }
        }
        return false;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

std::optional<std::vector<std::string_view>> Tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    TContentTokens reader(text);
    std::string_view token;
    for (;;) {
        const auto more = reader.Next(token);
        if (!more) return std::nullopt;
        if (!*more) return tokens;
        tokens.push_back(token);
    }
}

}  // namespace

std::optional<std::string> MinifyContent(std::string_view content) {
    const auto tokens = Tokens(content);
    if (!tokens) return std::nullopt;
    std::string out;
    out.reserve(content.size());
    for (std::string_view token : *tokens) {
        // A blank only where the two tokens would otherwise read as one.
        if (!out.empty() && IsRegularByte(out.back()) && IsRegularByte(token.front())) out += ' ';
        out += token;
    }
    // The check: the minified stream must read as exactly the same tokens.
    TContentTokens again(out);
    std::string_view token;
    for (std::string_view expected : *tokens) {
        const auto more = again.Next(token);
        if (!more || !*more || token != expected) return std::nullopt;
    }
    const auto more = again.Next(token);
    if (!more || *more) return std::nullopt;
    return out;
}

}  // namespace tamsel
