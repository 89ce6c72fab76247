#include "optimiser/TamselScan.h"

#include <cstring>

#include "analysis/TokenReader.h"
#include "platform/Exceptions.h"

namespace tamsel::scan {

namespace {
constexpr const char kEndStream[] = "endstream";

std::string WithNumber(const char* before, int32_t objectNumber, const char* after) {
    return before + std::to_string(objectNumber) + after;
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

std::string StreamInObjectStreamMessage(int32_t objectNumber) {
    return WithNumber("オブジェクト ", objectNumber,
                      " はオブジェクトストリームの中にあるため、ストリームを持てません。");
}

std::string NoPageTreeMessage(int32_t objectNumber) {
    return WithNumber("ページツリー (オブジェクト ", objectNumber,
                      ") を出力できないため、最適化できません。");
}

}  // namespace tamsel::scan
