#include "optimiser/ContentMinifier.h"

#include <vector>

#include "optimiser/ContentTokens.h"

namespace tamsel {

namespace {

using content_tokens::IsRegularByte;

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
