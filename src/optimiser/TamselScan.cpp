/*
 * Checks that optional white space and the keyword endstream follow a stream's data, and puts the
 * stream back where it was in every case.
 */
#include "optimiser/TamselScan.h"

#include <cstring>

#include "analysis/TokenReader.h"
#include "platform/Exceptions.h"

namespace tamsel::scan {

namespace {
constexpr const char kEndStream[] = "endstream";
}  // namespace

void RequireEndStream(TFileStream& stream, int32_t objectNumber) {
    const int64_t dataEnd = stream.Position();
    // Some writers put a single blank there, or none at all.
    int byte = stream.ReadByte();
    while (byte >= 0 && IsWhiteSpace(static_cast<uint8_t>(byte))) byte = stream.ReadByte();
    bool found = byte == kEndStream[0];
    for (size_t i = 1; found && i < std::strlen(kEndStream); ++i) {
        found = stream.ReadByte() == kEndStream[i];
    }
    // The byte after the keyword must not be a regular character, so "endstreamX" does not count
    // as the keyword.
    found = found && !IsRegular(stream.ReadByte());
    // The position is restored before the throw, so a failing check also leaves it unchanged.
    stream.Seek(dataEnd);
    if (!found) throw Exception(ObjectMessage(TMessageId::StreamLength, objectNumber));
}

}  // namespace tamsel::scan
