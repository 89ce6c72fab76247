// The tokens of a content stream as byte ranges, for every reader of content: one loop over the
// bytes with the PDF character classes of TokenReader.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "analysis/TokenReader.h"

namespace tamsel {

namespace content_tokens {

inline bool IsWhite(char c) {
    return IsWhiteSpace(static_cast<uint8_t>(c));
}

inline bool IsRegularByte(char c) {
    return IsContentRegular(static_cast<uint8_t>(c));
}

}  // namespace content_tokens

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
            if (content_tokens::IsWhite(c)) {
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
            while (pos_ < text_.size() && content_tokens::IsRegularByte(text_[pos_])) ++pos_;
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

}  // namespace tamsel
