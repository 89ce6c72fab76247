// The token reader: turns the bytes of a PDF file into words. It keeps no state of its own;
// each routine's contract is where it leaves the stream's position.
#pragma once

#include <cstdint>
#include <string>

#include "platform/FileStream.h"

namespace tamsel {

// NUL, tab, LF, form feed, CR and blank.
bool IsWhiteSpace(uint8_t byte);
// White space and the eight bytes that end a token: % ( ) / < > [ ].
bool IsDelimiter(uint8_t byte);

// Leaves the stream on the first byte that is not white space; raises EReadError at the end.
void SkipWhiteSpace(TFileStream& stream);
// Leaves the stream just after the first CR or LF read; raises EReadError at the end.
void SkipLine(TFileStream& stream);
// Returns the next token (never empty) and leaves the stream on the delimiter that ended it,
// or just after a one-byte delimiter token; raises EReadError at the end of the file.
std::string ReadToken(TFileStream& stream);
// The same, into `token`, reusing its memory.
void ReadToken(TFileStream& stream, std::string& token);
// The same, passing over comments ("%" to the end of its line): for reading a value, before
// which a comment may stand like white space. A literal string comes as "(" and a hex string
// as "<", each passed over whole; a dictionary opens with "<<".
std::string ReadValueToken(TFileStream& stream);
void ReadValueToken(TFileStream& stream, std::string& token);
// Called just after "(": leaves the stream just after the closing ")" (parentheses that are
// not escaped nest), or at the end of the file without an error.
void SkipString(TFileStream& stream);
// Called just after the keyword "stream": passes over the line end before the data, which is
// CR LF, LF, or a CR alone (which every reader accepts); any other single byte counts as the
// line end too, as before. Returns true for a CR alone. Raises EReadError at the end of the file.
bool SkipStreamLineEnd(TFileStream& stream);
// Reads "n g obj"; leaves the stream on the first byte of the object's body, or just after the
// line end of a comment that follows the header.
void SkipObjectHeader(TFileStream& stream);

}  // namespace tamsel
