#include "optimiser/TamselScan.h"

#include <cstring>

#include "analysis/TokenReader.h"
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

namespace tamsel::scan {

namespace {
constexpr const char kEndStream[] = "endstream";

bool IsGeneration(const std::string& token) {
    auto value = TryStrToInt(token);
    return value && *value != -1;
}

bool IsDigit(uint8_t byte) {
    return byte >= '0' && byte <= '9';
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

std::string WithNumber(const char* before, int32_t objectNumber, const char* after) {
    return before + std::to_string(objectNumber) + after;
}
}  // namespace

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

std::string StreamInObjectStreamMessage(int32_t objectNumber) {
    return WithNumber("オブジェクト ", objectNumber,
                      " はオブジェクトストリームの中にあるため、ストリームを持てません。");
}

std::string NoPageTreeMessage(int32_t objectNumber) {
    return WithNumber("ページツリー (オブジェクト ", objectNumber,
                      ") を出力できないため、最適化できません。");
}

}  // namespace tamsel::scan
