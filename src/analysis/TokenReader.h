// The token reader: turns the bytes of a PDF file into words. It keeps no state of its own;
// each routine's contract is where it leaves the stream's position.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/FileStream.h"

namespace tamsel {

// The PDF byte classes, in one table for every reader of PDF syntax. Braces end a token only in
// content streams (and PostScript calculator functions, which are stream data): the object
// reader takes them as regular bytes, as it always has, so that files it read before read the
// same and the copier's output stays byte for byte what it was.
enum class TByteClass : uint8_t { Regular, White, Delimiter, Brace };

inline constexpr std::array<TByteClass, 256> kByteClasses = [] {
    std::array<TByteClass, 256> classes{};
    for (const uint8_t byte : {0, 9, 10, 12, 13, 32}) classes[byte] = TByteClass::White;
    for (const char byte : {'%', '(', ')', '/', '<', '>', '[', ']'})
        classes[static_cast<uint8_t>(byte)] = TByteClass::Delimiter;
    for (const char byte : {'{', '}'}) classes[static_cast<uint8_t>(byte)] = TByteClass::Brace;
    return classes;
}();

// NUL, tab, LF, form feed, CR and blank.
inline bool IsWhiteSpace(uint8_t byte) {
    return kByteClasses[byte] == TByteClass::White;
}
// In objects: white space and the eight bytes that end a token: % ( ) / < > [ ].
inline bool IsDelimiter(uint8_t byte) {
    const TByteClass kind = kByteClasses[byte];
    return kind == TByteClass::White || kind == TByteClass::Delimiter;
}
// In objects: a byte that joins the bytes beside it into one token, neither white space nor a
// delimiter; -1 (the end of the data) is none.
inline bool IsRegular(int byte) {
    return byte >= 0 && !IsDelimiter(static_cast<uint8_t>(byte));
}
// In content streams: a byte that joins the bytes beside it into one token; the braces end one
// there as the other delimiters do.
inline bool IsContentRegular(uint8_t byte) {
    return kByteClasses[byte] == TByteClass::Regular;
}

// Leaves the stream on the first byte that is not white space; raises EReadError at the end.
void SkipWhiteSpace(TFileStream& stream);
// Leaves the stream just after the first CR or LF read; raises EReadError at the end.
void SkipLine(TFileStream& stream);
// Returns the next token (never empty) and leaves the stream on the delimiter that ended it,
// or just after a one-byte delimiter token; raises EReadError at the end of the file.
std::string ReadToken(TFileStream& stream);
// The same, into `token`, reusing its memory.
void ReadToken(TFileStream& stream, std::string& token);
// The next token that is not a comment ("%" to the end of its line): the one rule by which a
// comment stands between tokens like white space.
void ReadTokenPastComments(TFileStream& stream, std::string& token);
// The same as ReadTokenPastComments, for reading a value: A literal string comes as "(" and a hex
// string as "<", each passed over whole; a dictionary opens with "<<".
std::string ReadValueToken(TFileStream& stream);
void ReadValueToken(TFileStream& stream, std::string& token);
// Called just after "(": leaves the stream just after the closing ")" (parentheses that are
// not escaped nest), or at the end of the file without an error.
void SkipString(TFileStream& stream);
// Called just after the keyword "stream": passes over the line end before the data, which is
// CR LF, LF, or a CR alone (which every reader accepts); any other single byte counts as the
// line end too, as before. Returns true for a CR alone. Raises EReadError at the end of the file.
bool SkipStreamLineEnd(TFileStream& stream);
// True when `token` can start a reference "n g R": a decimal number of value 1 or more, leading
// zeros allowed. "0", signs and points never start one.
// Inline: the object scan asks this of nearly every token.
inline bool StartsReference(const std::string& token) {
    if (token.empty() || token[0] < '0' || token[0] > '9') return false;
    size_t i = 0;
    while (i < token.size() && token[i] == '0') ++i;
    return i < token.size() && token[i] >= '1' && token[i] <= '9';
}

// Called right after the number of a possible reference: reads the generation (an integer other
// than -1) and "R", passing over comments between them. Returns true with the stream right after
// "R"; otherwise false, the stream somewhere ahead (the caller moves it back).
bool ReadReferenceTail(TFileStream& stream, std::string& scratch);

// The same for a whole reference "n g R" whose number may be any integer.
bool ReadReference(TFileStream& stream, std::string& scratch);

// Reads an object header "n g obj" whose n and g are integers. Returns n as written; nothing
// when the three tokens are no header (the stream then stands somewhere among them). Raises
// EReadError at the end of the file.
std::optional<std::string> ReadObjectHeader(TFileStream& stream);
// Called after an object header: a comment that follows it belongs to the header. Leaves the
// stream just after that comment's line end, or on the first byte of the object's body.
void SkipHeaderComment(TFileStream& stream);
// ReadObjectHeader, then SkipHeaderComment.
void SkipObjectHeader(TFileStream& stream);

}  // namespace tamsel
