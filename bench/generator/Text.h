// Small text helpers for building PDF syntax without a formatting library.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace tamsel::bench {

inline void AppendPiece(std::string& out, std::string_view text) {
    out += text;
}
inline void AppendPiece(std::string& out, const char* text) {
    out += text;
}
inline void AppendPiece(std::string& out, const std::string& text) {
    out += text;
}
inline void AppendPiece(std::string& out, char byte) {
    out += byte;
}

template <typename Integer>
requires std::is_integral_v<Integer>
void AppendPiece(std::string& out, Integer value) {
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

// Appends every argument (texts, characters, integers in decimal) to `out`.
template <typename... Pieces>
void Append(std::string& out, const Pieces&... pieces) {
    (AppendPiece(out, pieces), ...);
}

template <typename... Pieces>
std::string Concat(const Pieces&... pieces) {
    std::string out;
    Append(out, pieces...);
    return out;
}

// "n 0 R"
inline std::string Ref(int number) {
    return Concat(number, " 0 R");
}

}  // namespace tamsel::bench
