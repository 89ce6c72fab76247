#include "analysis/TokenReader.h"

#include <array>
#include <cstring>

#include "platform/Conversions.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

// The object reader's view of the classes: braces are regular bytes in objects.
enum TCharClass : uint8_t { kRegular = 0, kWhite = 1, kDelimiter = 2 };

constexpr std::array<uint8_t, 256> kClass = [] {
    std::array<uint8_t, 256> table{};
    for (size_t byte = 0; byte < table.size(); ++byte) {
        const TByteClass kind = kByteClasses[byte];
        table[byte] = kind == TByteClass::White       ? kWhite
                      : kind == TByteClass::Delimiter ? kDelimiter
                                                      : kRegular;
    }
    return table;
}();

// Makes sure the buffer holds at least one byte; at the end of the file the exact read raises
// the stream's read error, so every caller reports the end the same way.
inline void NeedBytes(TFileStream& stream) {
    if (stream.Available() == 0 && !stream.Fill()) stream.ReadByteExact();
}

// Passes over the bytes for which `keep` holds, a buffer at a time, and leaves the stream on
// the first other byte; raises the read error when the file ends first.
template <typename Predicate>
void SkipWhile(TFileStream& stream, Predicate keep) {
    for (;;) {
        NeedBytes(stream);
        const uint8_t* bytes = stream.Peek();
        const size_t available = stream.Available();
        size_t i = 0;
        while (i < available && keep(bytes[i])) ++i;
        stream.Skip(i);
        if (i < available) return;
    }
}

inline bool IsDigit(int byte) {
    return byte >= '0' && byte <= '9';
}

bool IsGeneration(const std::string& token) {
    auto value = TryStrToInt(token);
    return value && *value != -1;
}

enum class TailMatch { Yes, No, Unsure };

// The usual spelling of a reference's tail, "<white space>digits<white space>R", matched in the
// read buffer without building tokens. Yes leaves the stream after "R"; No leaves it alone.
// Comments, signs, other numbers and the end of the buffer are Unsure: the token route decides.
TailMatch MatchTailInBuffer(TFileStream& stream) {
    const uint8_t* bytes = stream.Peek();
    const size_t available = stream.Available();
    size_t i = 0;
    while (i < available && IsWhiteSpace(bytes[i])) ++i;
    if (i == available) return TailMatch::Unsure;
    if (!IsDigit(bytes[i])) {
        const bool maybeInteger = bytes[i] == '+' || bytes[i] == '-';
        return maybeInteger || bytes[i] == '%' ? TailMatch::Unsure : TailMatch::No;
    }
    const size_t digits = i;
    while (i < available && IsDigit(bytes[i])) ++i;
    // Nine digits always fit; more may not, and "0.5" or "0x" are tokens of another kind.
    if (i == available || i - digits > 9 || !IsDelimiter(bytes[i])) return TailMatch::Unsure;
    while (i < available && IsWhiteSpace(bytes[i])) ++i;
    if (i + 1 >= available || bytes[i] == '%') return TailMatch::Unsure;
    if (bytes[i] != 'R' || !IsDelimiter(bytes[i + 1])) return TailMatch::No;
    stream.Skip(i + 1);
    return TailMatch::Yes;
}

}  // namespace

void SkipWhiteSpace(TFileStream& stream) {
    SkipWhile(stream, [](uint8_t byte) { return kClass[byte] == kWhite; });
}

void SkipLine(TFileStream& stream) {
    SkipWhile(stream, [](uint8_t byte) { return byte != '\r' && byte != '\n'; });
    stream.Skip(1);
}

void ReadToken(TFileStream& stream, std::string& token) {
    SkipWhiteSpace(stream);
    // White space was followed by at least one byte, so the buffer holds the token's first.
    const uint8_t* bytes = stream.Peek();
    const size_t available = stream.Available();
    const uint8_t first = bytes[0];
    if (kClass[first] == kDelimiter && first != '/') {
        token.assign(1, static_cast<char>(first));
        stream.Skip(1);
        return;
    }
    // A name's "/" starts the token like any other byte; the token then runs to the next
    // delimiter, which stays in the stream. A token that runs to the end of the file has no
    // delimiter after it and raises the read error.
    size_t i = 1;
    while (i < available && kClass[bytes[i]] == kRegular) ++i;
    token.assign(reinterpret_cast<const char*>(bytes), i);
    stream.Skip(i);
    if (i < available) return;
    for (;;) {
        NeedBytes(stream);
        bytes = stream.Peek();
        const size_t more = stream.Available();
        i = 0;
        while (i < more && kClass[bytes[i]] == kRegular) ++i;
        token.append(reinterpret_cast<const char*>(bytes), i);
        stream.Skip(i);
        if (i < more) return;
    }
}

std::string ReadToken(TFileStream& stream) {
    std::string token;
    ReadToken(stream, token);
    return token;
}

void ReadTokenPastComments(TFileStream& stream, std::string& token) {
    ReadToken(stream, token);
    while (token == "%") {
        SkipLine(stream);
        ReadToken(stream, token);
    }
}

void ReadValueToken(TFileStream& stream, std::string& token) {
    ReadTokenPastComments(stream, token);
    // A string's bytes are no tokens: a "%" or a key inside one must not be taken for one.
    if (token == "(") {
        SkipString(stream);
    } else if (token == "<") {
        NeedBytes(stream);
        if (stream.Peek()[0] == '<') {
            stream.Skip(1);
            token = "<<";
        } else {
            SkipWhile(stream, [](uint8_t byte) { return byte != '>'; });
            stream.Skip(1);
        }
    }
}

std::string ReadValueToken(TFileStream& stream) {
    std::string token;
    ReadValueToken(stream, token);
    return token;
}

void SkipString(TFileStream& stream) {
    int depth = 1;
    for (;;) {
        // Pass over the plain bytes of the string in one go.
        if (stream.Available() == 0 && !stream.Fill()) return;
        const uint8_t* bytes = stream.Peek();
        const size_t available = stream.Available();
        size_t i = 0;
        while (i < available && bytes[i] != '(' && bytes[i] != ')' && bytes[i] != '\\') ++i;
        stream.Skip(i);
        if (i == available) continue;

        const int byte = stream.ReadByte();
        if (byte == '(') {
            ++depth;
        } else if (byte == ')') {
            if (--depth == 0) return;
        } else {
            const int escaped = stream.ReadByte();
            if (escaped < 0) return;
            if (escaped == '\r') {
                // Backslash CR LF is one line continuation, like backslash CR.
                const int next = stream.ReadByte();
                if (next >= 0 && next != '\n') stream.StepBack();
            } else if (IsDigit(escaped)) {
                for (int more = 0; more < 2; ++more) {
                    const int next = stream.ReadByte();
                    if (next < 0) return;
                    if (!IsDigit(next)) {
                        stream.StepBack();
                        break;
                    }
                }
            }
            // Any other escaped byte, parentheses and backslash included, is passed over.
        }
    }
}

bool SkipStreamLineEnd(TFileStream& stream) {
    if (stream.ReadByteExact() != '\r') return false;
    const int next = stream.ReadByte();
    if (next == '\n') return false;
    if (next >= 0) stream.StepBack();
    return true;
}

bool ReadReferenceTail(TFileStream& stream, std::string& scratch) {
    switch (MatchTailInBuffer(stream)) {
        case TailMatch::Yes:
            return true;
        case TailMatch::No:
            return false;
        case TailMatch::Unsure:
            break;
    }
    // The input ending here is left to the caller's scan, which meets the same bytes again.
    try {
        ReadTokenPastComments(stream, scratch);
        if (!IsGeneration(scratch)) return false;
        ReadTokenPastComments(stream, scratch);
        return scratch == "R";
    } catch (const EReadError&) {
        return false;
    }
}

bool ReadReference(TFileStream& stream, std::string& scratch) {
    try {
        ReadTokenPastComments(stream, scratch);
    } catch (const EReadError&) {
        return false;
    }
    return TryStrToInt(scratch).has_value() && ReadReferenceTail(stream, scratch);
}

std::optional<std::string> ReadObjectHeader(TFileStream& stream) {
    std::string number;
    std::string token;
    ReadToken(stream, number);
    ReadToken(stream, token);
    const bool generation = TryStrToInt(token).has_value();
    ReadToken(stream, token);
    if (!TryStrToInt(number) || !generation || token != "obj") return std::nullopt;
    return number;
}

void SkipHeaderComment(TFileStream& stream) {
    std::string token;
    ReadToken(stream, token);
    if (token == "%") {
        SkipLine(stream);
    } else {
        stream.Seek(stream.Position() - static_cast<int64_t>(token.size()));
    }
}

void SkipObjectHeader(TFileStream& stream) {
    ReadObjectHeader(stream);
    SkipHeaderComment(stream);
}

}  // namespace tamsel
