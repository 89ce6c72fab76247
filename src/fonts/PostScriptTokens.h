// The tokens of a Type 1 font program's PostScript text: names, numbers, strings, brackets and
// braces, and the binary data that follows an integer and "RD" (or "-|"), which the program
// itself reads with readstring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

struct TPsToken {
    enum class TKind { Name, Word, Number, String, Open, Close, Binary, End };
    TKind Kind = TKind::End;
    std::string_view Text;  // as written (a name with its slash); the bytes of Binary data
    size_t End = 0;         // the offset just past the token
};

class TPsTokens {
  public:
    explicit TPsTokens(std::string_view text, size_t from = 0) : text_(text), pos_(from) {}
    // The next token; Binary data comes after "n RD " in place of the RD word.
    TPsToken Next();
    size_t Position() const { return pos_; }

  private:
    void SkipSpaceAndComments();
    std::string_view text_;
    size_t pos_;
    std::optional<long> lastInteger_;  // the token before was this integer
};

// The number a token gives, when it is one (integers and reals as PostScript writes them).
std::optional<double> PsNumber(std::string_view text);
bool PsIsInteger(std::string_view text);
// The value of an integer token; nothing when it is none or lies beyond 64 bits.
std::optional<int64_t> PsInteger(std::string_view text);
// The bytes of a (string) token, escapes undone.
std::string PsStringBytes(std::string_view token);

}  // namespace tamsel
