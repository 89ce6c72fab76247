#include "analysis/DirectValue.h"

#include "analysis/TokenReader.h"
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

constexpr int kMaxDepth = 32;
constexpr TMessageId kMsgMalformed = TMessageId::Malformed;

// The bytes from `start` to the stream's position.
std::string BytesFrom(TFileStream& stream, int64_t start) {
    const int64_t end = stream.Position();
    std::string bytes(static_cast<size_t>(end - start), '\0');
    stream.Seek(start);
    stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

bool IsInteger(const std::string& token) {
    return TryStrToInt64(token).has_value();
}

// "+1.5", "-.5", "3.": digits with at most one point and an optional sign.
bool IsReal(const std::string& token) {
    size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < token.size(); ++i) {
        if (token[i] == '.' && !point) {
            point = true;
        } else if (token[i] >= '0' && token[i] <= '9') {
            digits = true;
        } else {
            return false;
        }
    }
    return digits;
}

TDirectValue ReadValue(TFileStream& stream, int depth);

// After an integer: "g R" makes it a reference; otherwise the stream goes back.
void CompleteReference(TFileStream& stream, TDirectValue& value) {
    const int64_t afterNumber = stream.Position();
    std::string token;
    try {
        ReadTokenPastComments(stream, token);
        if (IsInteger(token)) {
            ReadTokenPastComments(stream, token);
            if (token == "R") {
                const auto n = TryStrToInt(value.Text);
                if (n && *n >= 0) {
                    value.Kind = TDirectValue::TKind::Reference;
                    value.ReferenceNumber = *n;
                    return;
                }
            }
        }
    } catch (const EReadError&) {
        // The data ends after the number: it is a number.
    }
    stream.Seek(afterNumber);
}

TDirectValue ReadValue(TFileStream& stream, int depth) {
    if (depth > kMaxDepth) throw Exception(kMsgMalformed);
    TDirectValue value;
    std::string token;
    ReadTokenPastComments(stream, token);
    using K = TDirectValue::TKind;
    if (token == "(") {
        const int64_t start = stream.Position() - 1;
        SkipString(stream);
        value.Kind = K::String;
        value.Text = BytesFrom(stream, start);
    } else if (token == "<") {
        if (stream.ReadByteExact() == '<') {
            value.Kind = K::Dictionary;
            for (;;) {
                ReadTokenPastComments(stream, token);
                if (token == ">") {
                    if (stream.ReadByteExact() != '>') throw Exception(kMsgMalformed);
                    break;
                }
                if (token[0] != '/') throw Exception(kMsgMalformed);
                std::string key = token;
                value.Entries.push_back({std::move(key), ReadValue(stream, depth + 1)});
            }
        } else {
            // The byte after "<" may already be the closing ">" of an empty string.
            stream.StepBack();
            const int64_t start = stream.Position() - 1;
            while (stream.ReadByteExact() != '>') {
            }
            value.Kind = K::String;
            value.Text = BytesFrom(stream, start);
        }
    } else if (token == "[") {
        value.Kind = K::Array;
        for (;;) {
            const int64_t before = stream.Position();
            ReadTokenPastComments(stream, token);
            if (token == "]") break;
            stream.Seek(before);
            value.Items.push_back(ReadValue(stream, depth + 1));
        }
    } else if (token == "]" || token == ">" || token == ")" || token == "{" || token == "}") {
        throw Exception(kMsgMalformed);
    } else if (token[0] == '/') {
        value.Kind = K::Name;
        value.Text = token;
    } else if (IsReal(token)) {
        value.Kind = K::Number;
        value.Text = token;
        if (IsInteger(token)) CompleteReference(stream, value);
    } else {
        value.Kind = K::Keyword;
        value.Text = token;
    }
    return value;
}

}  // namespace

const TDirectValue* TDirectValue::Find(std::string_view key) const {
    for (const auto& [name, value] : Entries) {
        if (name == key) return &value;
    }
    return nullptr;
}

std::optional<int64_t> TDirectValue::Integer() const {
    if (Kind != TKind::Number) return std::nullopt;
    return TryStrToInt64(Text);
}

namespace {
// A blank only where two tokens would otherwise join.
void AppendToken(std::string& text, const std::string& token) {
    if (!text.empty() && !token.empty() && !IsDelimiter(static_cast<uint8_t>(text.back())) &&
        !IsDelimiter(static_cast<uint8_t>(token.front()))) {
        text += ' ';
    }
    text += token;
}
}  // namespace

std::string TDirectValue::Write() const {
    switch (Kind) {
        case TKind::Reference:
            return std::to_string(ReferenceNumber) + " 0 R";
        case TKind::Array: {
            std::string text = "[";
            for (const TDirectValue& item : Items) AppendToken(text, item.Write());
            return text + "]";
        }
        case TKind::Dictionary: {
            std::string text = "<<";
            for (const auto& [name, value] : Entries) {
                AppendToken(text, name);
                AppendToken(text, value.Write());
            }
            return text + ">>";
        }
        default:
            return Text;
    }
}

TDirectValue ReadDirectValue(TFileStream& stream) {
    return ReadValue(stream, 0);
}

}  // namespace tamsel
