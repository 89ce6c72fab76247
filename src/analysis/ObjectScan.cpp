// The one object-body scan, shared by the analyser's lookups and the optimiser.
#include "analysis/ObjectScan.h"

#include "analysis/PDFAnalyst.h"
#include "analysis/TokenReader.h"

namespace tamsel {

void TPDFAnalyst::ScanObjectBody(TScanHandler& handler) {
    TFileStream& stream = *Reader;
    // Stream data is as long as the last /Length met; it is not reset after a stream.
    int64_t length = 0;
    int64_t afterLength = 0;  // LengthBeforeToken for the next token
    std::string token;
    for (;;) {
        const int64_t mark = stream.Position();
        ReadToken(stream, token);
        // Compared as views: the literal's length is then known at compile time.
        const std::string_view word = token;
        TScanToken kind = TScanToken::Other;
        if (word == "%") {
            SkipLine(stream);
            kind = TScanToken::Comment;
        } else if (word == "(") {
            SkipString(stream);
            kind = TScanToken::String;
        } else if (word == "/Length") {
            // A negative length would move the scan back onto its own "stream" keyword.
            const int32_t value = ReadIntegerValue(stream);
            length = value < 0 ? 0 : value;
            StreamLength = length;
            kind = TScanToken::Length;
        } else if (word == "stream") {
            if (stream.ReadByteExact() == '\r') stream.ReadByteExact();
            StreamLength = length;
            stream.Seek(stream.Position() + length);
            kind = TScanToken::StreamData;
        } else if (word == "endobj") {
            handler.OnToken(TScanToken::EndObj, token, mark);
            return;
        }
        if (kind != TScanToken::Comment) {
            LengthBeforeToken = afterLength;
            afterLength = kind == TScanToken::Length ? length : 0;
        }
        if (!handler.OnToken(kind, token, mark)) return;
    }
}

namespace {

// Runs the caller's action for each key; the keys are names such as "/Pages", which never
// equal one of the scan's own words, so only ordinary tokens need testing.
class TKeyHandler : public TScanHandler {
  public:
    explicit TKeyHandler(std::initializer_list<TScanKey> keys) : keys_(keys) {}
    bool OnToken(TScanToken kind, const std::string& token, int64_t) override {
        if (kind != TScanToken::Other) return true;
        for (const TScanKey& key : keys_) {
            if (token == key.Key) return key.Action();
        }
        return true;
    }

  private:
    std::initializer_list<TScanKey> keys_;
};

}  // namespace

void TPDFAnalyst::ScanObjectBody(std::initializer_list<TScanKey> keys) {
    TKeyHandler handler(keys);
    ScanObjectBody(handler);
}

}  // namespace tamsel
