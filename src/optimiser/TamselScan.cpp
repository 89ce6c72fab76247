#include "optimiser/TamselScan.h"

#include <cstring>

#include "analysis/TokenReader.h"
#include "platform/Exceptions.h"

namespace tamsel::scan {

namespace {
constexpr const char kEndStream[] = "endstream";

TMessage WithNumber(TMessageId id, int32_t objectNumber) {
    return TMessage{id, {std::to_string(objectNumber)}, 0};
}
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
    found = found && !IsRegular(stream.ReadByte());
    stream.Seek(dataEnd);
    if (!found) throw Exception(StreamLengthMessage(objectNumber));
}

bool IsRegular(int byte) {
    return byte >= 0 && !IsDelimiter(static_cast<uint8_t>(byte));
}

TMessage BrokenEntryMessage(int32_t objectNumber) {
    return WithNumber(TMessageId::BrokenEntry, objectNumber);
}

TMessage ObjectRunsOutMessage(int32_t objectNumber) {
    return WithNumber(TMessageId::ObjectRunsOut, objectNumber);
}

TMessage StreamLengthMessage(int32_t objectNumber) {
    return WithNumber(TMessageId::StreamLength, objectNumber);
}

TMessage NoCatalogueMessage(int32_t objectNumber) {
    return WithNumber(TMessageId::NoCatalogue, objectNumber);
}

TMessage StreamInObjectStreamMessage(int32_t objectNumber) {
    return WithNumber(TMessageId::StreamInObjectStream, objectNumber);
}

TMessage NoPageTreeMessage(int32_t objectNumber) {
    return WithNumber(TMessageId::NoPageTree, objectNumber);
}

}  // namespace tamsel::scan
