// The one object-body scan, shared by the analyser's lookups and the optimiser, and the rule of
// where a stream's data ends.
#include "analysis/ObjectScan.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "analysis/ObjectReader.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/TokenReader.h"
#include "platform/Conversions.h"

namespace tamsel {

namespace {

constexpr char kEndStream[] = "endstream";
constexpr char kEndObj[] = "endobj";

// Where the data ends that stands before "endstream" at `keyword`: the line end before the
// keyword belongs to the keyword.
size_t DataEndBefore(const std::string& bytes, size_t keyword) {
    if (keyword > 0 && bytes[keyword - 1] == '\n') --keyword;
    if (keyword > 0 && bytes[keyword - 1] == '\r') --keyword;
    return keyword;
}

// The first "endstream" in `bytes` that "endobj" follows (white space between), as the place
// where the data before it ends; npos when there is none.
size_t FirstStreamEnd(const std::string& bytes) {
    for (size_t at = bytes.find(kEndStream); at != std::string::npos;
         at = bytes.find(kEndStream, at + 1)) {
        size_t next = at + std::strlen(kEndStream);
        while (next < bytes.size() && IsWhiteSpace(static_cast<uint8_t>(bytes[next]))) ++next;
        if (bytes.compare(next, std::strlen(kEndObj), kEndObj) == 0)
            return DataEndBefore(bytes, at);
    }
    return std::string::npos;
}

// Whether "endstream" stands at `at`, after blanks.
bool EndStreamAt(TFileStream& in, int64_t at) {
    // A few bytes only: a long run of blanks is no stream's end.
    std::string bytes(64, '\0');
    in.Seek(at);
    bytes.resize(in.Read(bytes.data(), bytes.size()));
    size_t keyword = 0;
    while (keyword < bytes.size() && IsWhiteSpace(static_cast<uint8_t>(bytes[keyword]))) {
        ++keyword;
    }
    return bytes.compare(keyword, std::strlen(kEndStream), kEndStream) == 0;
}

}  // namespace

int64_t TPDFAnalyst::StreamDataLength(TFileStream& in, int64_t start, int64_t length) const {
    // Decoded object streams hold no stream data; only the file has places of other objects.
    if (in.InMemory()) return length;
    // Data that reaches past the start of the next object or section is the next object's:
    // some writers (OpenOffice 1.1) counted a neighbour into /Length. The data then ends at the
    // first "endstream" that "endobj" follows, as other readers take it. A repair takes the data
    // to that "endstream" also where the length ends short of it.
    const auto next = std::upper_bound(objectStarts_.begin(), objectStarts_.end(), start);
    if (next == objectStarts_.end()) return length;
    const bool overruns = start + length > *next;
    if (!overruns && !(loadOptions_.Repair && !EndStreamAt(in, start + length))) return length;
    std::string bytes(static_cast<size_t>(*next - start), '\0');
    in.Seek(start);
    in.ReadBuffer(bytes.data(), bytes.size());
    const size_t end = FirstStreamEnd(bytes);
    return end == std::string::npos ? length : static_cast<int64_t>(end);
}

void TObjectReader::Scan(TFileStream& stream, TScanHandler& handler) {
    // Stream data is as long as the last /Length met; it is not reset after a stream.
    int64_t length = 0;
    int64_t afterLength = 0;  // LengthBefore for the next token
    std::string token;
    std::string scratch;
    for (;;) {
        const int64_t mark = stream.Position();
        ReadToken(stream, token);
        // Compared as views: the literal's length is then known at compile time.
        const std::string_view word = token;
        TScanEvent event{TScanToken::Other, token, mark, 0, -1, -1, {}};
        if (word == "%") {
            SkipLine(stream);
            event.Kind = TScanToken::Comment;
        } else if (word == "(") {
            SkipString(stream);
            event.Kind = TScanToken::String;
        } else if (word == "/Length") {
            // A negative length would move the scan back onto its own "stream" keyword.
            const int32_t value = ReadIntegerValue(stream);
            length = value < 0 ? 0 : value;
            event.Kind = TScanToken::Length;
        } else if (word == "stream") {
            event.Data.AfterLoneCR = SkipStreamLineEnd(stream);
            event.Data.Start = stream.Position();
            event.Data.Length = analyst_.StreamDataLength(stream, event.Data.Start, length);
            event.Data.Cut = event.Data.Length != length;
            stream.Seek(event.Data.Start + event.Data.Length);
            event.Kind = TScanToken::StreamData;
        } else if (word == "endobj") {
            event.Kind = TScanToken::EndObj;
            handler.OnToken(event);
            return;
        } else if (StartsReference(token)) {
            const int64_t afterNumber = stream.Position();
            // Most integers are no reference's number: the tail decides before the number is
            // converted.
            std::optional<int32_t> target;
            if (ReadReferenceTail(stream, scratch) && (target = TryStrToInt(token)) &&
                analyst_.IsValidID(*target)) {
                event.Kind = TScanToken::Reference;
                event.Target = *target;
                event.NumberStart = afterNumber - static_cast<int64_t>(token.size());
            } else {
                stream.Seek(afterNumber);  // the next tokens are read again as ordinary ones
            }
        }
        if (event.Kind != TScanToken::Comment) {
            event.LengthBefore = afterLength;
            afterLength = event.Kind == TScanToken::Length ? length : 0;
        }
        if (!handler.OnToken(event)) return;
    }
}

namespace {

// Runs the caller's action for each key; the keys are names such as "/Pages", which never
// equal one of the scan's own words, so only ordinary tokens need testing.
class TKeyHandler : public TScanHandler {
  public:
    explicit TKeyHandler(std::initializer_list<TScanKey> keys) : keys_(keys) {}
    bool OnToken(const TScanEvent& event) override {
        if (event.Kind != TScanToken::Other) return true;
        for (const TScanKey& key : keys_) {
            if (event.Token == key.Key) return key.Action();
        }
        return true;
    }

  private:
    std::initializer_list<TScanKey> keys_;
};

}  // namespace

void TObjectReader::Scan(TFileStream& in, std::initializer_list<TScanKey> keys) {
    TKeyHandler handler(keys);
    Scan(in, handler);
}

}  // namespace tamsel
