#include "optimiser/TamselScan.h"

#include <cstring>

#include "analysis/TokenReader.h"
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

namespace tamsel::scan {

namespace {
constexpr const char kEndStream[] = "endstream";

// The next token that is not a comment.
void ReadTokenPastComments(TFileStream& stream, std::string& token) {
    ReadToken(stream, token);
    while (token == "%") {
        SkipLine(stream);
        ReadToken(stream, token);
    }
}

bool IsGeneration(const std::string& token) {
    auto value = TryStrToInt(token);
    return value && *value != -1;
}

std::string WithNumber(const char* before, int32_t objectNumber, const char* after) {
    return before + std::to_string(objectNumber) + after;
}
}  // namespace

bool StartsReference(const std::string& token) {
    size_t i = 0;
    while (i < token.size() && token[i] == '0') ++i;
    return i < token.size() && token[i] >= '1' && token[i] <= '9';
}

bool ReadReferenceTail(TFileStream& stream, std::string& scratch) {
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

void RequireEndStream(TFileStream& stream, int32_t objectNumber) {
    const int64_t dataEnd = stream.Position();
    int byte = stream.ReadByte();
    if (byte == '\r') {
        byte = stream.ReadByte();
        if (byte == '\n') byte = stream.ReadByte();
    } else if (byte == '\n') {
        byte = stream.ReadByte();
    }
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

std::string BrokenEntryMessage(int32_t objectNumber) {
    return WithNumber("相互参照テーブルが示すオブジェクト ", objectNumber, " の位置が不正です。");
}

std::string ObjectRunsOutMessage(int32_t objectNumber) {
    return WithNumber("オブジェクト ", objectNumber, " の途中でファイルが終わっています。");
}

std::string StreamLengthMessage(int32_t objectNumber) {
    return WithNumber("オブジェクト ", objectNumber,
                      " のストリームが /Length の示す位置で終わっていません。");
}

std::string NoCatalogueMessage(int32_t objectNumber) {
    return WithNumber("文書カタログ (オブジェクト ", objectNumber,
                      ") を出力できないため、最適化できません。");
}

}  // namespace tamsel::scan
