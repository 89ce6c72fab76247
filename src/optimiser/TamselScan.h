// Reading helpers that the marking pass and the object copier share, on top of the analyser's
// object-body scan: the reference look-ahead, the end-of-stream test and the messages that name
// an object.
#pragma once

#include <cstdint>
#include <string>

#include "platform/FileStream.h"

namespace tamsel::scan {

// True when `token` can start a reference "n g R": a decimal number of value 1 or more, leading
// zeros allowed. "0", signs and points never start one.
// Inline: the scans ask this of nearly every token.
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

// Called right after a stream's data: requires any run of white space (or none) and the keyword
// endstream. Raises an Exception naming `objectNumber` when they are not there. Keeps
// the stream position.
void RequireEndStream(TFileStream& stream, int32_t objectNumber);

// A byte that joins the bytes beside it into one token: neither white space nor a delimiter.
bool IsRegular(int byte);

// Messages that name the object at fault.
std::string BrokenEntryMessage(int32_t objectNumber);
std::string ObjectRunsOutMessage(int32_t objectNumber);
std::string StreamLengthMessage(int32_t objectNumber);
std::string NoCatalogueMessage(int32_t objectNumber);
std::string NoPageTreeMessage(int32_t objectNumber);
std::string StreamInObjectStreamMessage(int32_t objectNumber);

}  // namespace tamsel::scan
