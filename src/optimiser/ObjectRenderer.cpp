// Rendering carries one object over from the input byte for byte, but for what it changes.
#include "optimiser/ObjectRenderer.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/Damage.h"
#include "analysis/ObjectScan.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/PdfString.h"
#include "analysis/TokenReader.h"
#include "optimiser/ObjectCrypt.h"
#include "optimiser/TamselScan.h"
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

// Input bytes that need no change are not copied token by token: they collect in one pending
// run from `pending_` on, which goes out in one block when something is dropped or replaced and
// at the end of the object. Stream data thus leaves in large blocks (or in the kernel).
class TRenderer final : public TScanHandler {
  public:
    TRenderer(TObjectReader& reader, const TRenderPlan& plan, int32_t objectNumber, uint32_t number,
              TFileStream& output)
        : plan_(plan),
          reader_(reader),
          in_(SeekTo(reader, objectNumber)),
          out_(output),
          objectStart_(output.Position()),
          objectNumber_(objectNumber),
          number_(number),
          crypt_(reader, plan, objectNumber, number) {}

    TRenderedObject Render() {
        try {
            SkipHeaderComment(in_);
            SkipWhiteSpace(in_);
            pending_ = in_.Position();
            Write(std::to_string(number_) + " 0 obj\n");
            reader_.Scan(in_, *this);
        } catch (const EReadError&) {
            throw EReadError(ObjectMessage(TMessageId::ObjectRunsOut, objectNumber_));
        }
        CopyPending(in_.Position());
        Write("\n");
        return rendered_;
    }

    bool OnToken(const TScanEvent& event) override {
        const std::string& token = event.Token;
        const int64_t mark = event.Mark;
        const int64_t fontFileKeyEnd = fontFileKeyEnd_;
        fontFileKeyEnd_ = -1;
        switch (event.Kind) {
            case TScanToken::Comment:
                DropComment(mark);
                break;
            case TScanToken::StreamData:
                scan::RequireEndStream(in_, objectNumber_);
                WriteStreamLineEnd(event.Data);
                // Everything from the pending run's start to the data goes out unchanged.
                rendered_.IsStream = true;
                rendered_.DataStart =
                    out_.Position() - objectStart_ + (event.Data.Start - pending_);
                rendered_.DataLength = event.Data.Length;
                if (transformed_) ReplaceStreamData(event.Data);
                break;
            case TScanToken::EndObj:
                return false;
            case TScanToken::Reference:
                if (fontFileKeyEnd >= 0 && plan_.ConvertsFont(event.Target)) {
                    CopyPending(fontFileKeyEnd);
                    Write("3");  // the key becomes /FontFile3
                }
                RenumberReference(event.Target, event.NumberStart, event.LengthBefore);
                break;
            case TScanToken::Other:
                if (!plan_.KeepsMetadata() && std::string_view(token) == "/Metadata") {
                    DropMetadataReference(mark);
                } else if (token == "<" && crypt_.ChangesStrings()) {
                    // The scan reads "<<" as two tokens "<": only a lone one opens a string.
                    if (in_.ReadByte() == '<') break;
                    in_.StepBack();
                    ReplaceString(in_.Position() - 1, FindByte('>') + 1);
                } else if (token == "<" && plan_.CompactsHexStrings()) {
                    CompactHexString(mark);
                } else if (std::string_view(token) == "/FontFile") {
                    fontFileKeyEnd_ = in_.Position();
                } else {
                    crypt_.Note(token);
                }
                break;
            case TScanToken::Length:
                if (crypt_.ChangesStreams()) {
                    ReplaceEncryptedLength();
                } else {
                    ReplaceCutLength();
                }
                break;
            case TScanToken::String:
                // Copied unchanged with the pending run, unless its key changes.
                if (crypt_.ChangesStrings()) ReplaceString(StringStart(mark), in_.Position());
                break;
        }
        return true;
    }

    // Copies the pending run up to `end` and leaves the input where it was.
    void CopyPending(int64_t end) {
        if (end <= pending_) return;
        const int64_t resume = in_.Position();
        in_.Seek(pending_);
        out_.CopyFrom(in_, end - pending_);
        pending_ = end;
        lastCopiedEnd_ = end;
        in_.Seek(resume);
    }

  private:
    static TFileStream& SeekTo(TObjectReader& reader, int32_t n) {
        TFileStream* in = reader.Open(n);
        if (!in) throw EDamagedFile(BrokenEntryMessage(n));
        return *in;
    }

    // Replaces the reference to `target`, whose number begins at `numberStart` (the input
    // stands after its "R"), by the new number with generation 0, or by the length it gives;
    // the white space before it stays.
    void RenumberReference(int32_t target, int64_t numberStart, int64_t lengthBefore) {
        const auto lengthRead = static_cast<int32_t>(lengthBefore);
        const int64_t afterR = in_.Position();
        CopyPending(numberStart);
        const int32_t renumbered = plan_.NewNumber(target);
        if (plan_.WritesLengthDirectly(target, lengthRead)) {
            Write(std::to_string(lengthRead));
        } else if (renumbered > 0) {
            Write(std::to_string(renumbered) + " 0 R");
        } else if (plan_.IsBrokenEntry(target)) {
            // Writing null here would silently drop what the object points at.
            throw EDamagedFile(BrokenEntryMessage(target));
        } else {
            Write("null");  // what a reader makes of a reference to a missing object
        }
        pending_ = afterR;
    }

    // The encrypted string from `start` to `end` is written with the output's key, in hex.
    void ReplaceString(int64_t start, int64_t end) {
        CopyPending(start);
        std::string written(static_cast<size_t>(end - start), '\0');
        in_.Seek(start);
        in_.ReadBuffer(written.data(), written.size());
        Write(HexString(crypt_.TransformString(StringBytes(written))));
        pending_ = end;
    }

    // Where the literal string that the scan passed over after `mark` begins.
    int64_t StringStart(int64_t mark) {
        const int64_t end = in_.Position();
        in_.Seek(mark);
        while (in_.ReadByteExact() != '(') {
        }
        const int64_t start = in_.Position() - 1;
        in_.Seek(end);
        return start;
    }

    // The position of the next `byte` from the input's position on; the input stays there.
    int64_t FindByte(char byte) {
        const int64_t from = in_.Position();
        while (in_.ReadByteExact() != static_cast<uint8_t>(byte)) {
        }
        const int64_t at = in_.Position() - 1;
        in_.Seek(from);
        return at;
    }

    // Under a change of key the data is decrypted and encrypted again at its /Length key (the
    // input stands after it), and its new length written there: AES data decrypted for the
    // clear or for the shrink stage loses its vector and its padding.
    void ReplaceEncryptedLength() {
        const int64_t afterKey = in_.Position();
        const TStreamAhead ahead = ReadStreamAhead(in_, crypt_);
        if (ahead.DataStart < 0) return;
        const int64_t given = std::max(0, reader_.ReadIntegerValue(in_));
        const int64_t length = reader_.Analyst().StreamDataLength(in_, ahead.DataStart, given);
        std::string bytes(static_cast<size_t>(length), '\0');
        in_.Seek(ahead.DataStart);
        in_.ReadBuffer(bytes.data(), bytes.size());
        transformed_ = crypt_.TransformStream(bytes, ahead.Metadata);
        in_.Seek(afterKey);
        CopyPending(afterKey);
        ReadValueToken(in_, scratch_);
        const int64_t afterNumber = in_.Position();
        if (!ReadReferenceTail(in_, scratch_)) in_.Seek(afterNumber);
        Write(" " + std::to_string(transformed_->size()));
        pending_ = in_.Position();
    }

    // The data that ReplaceEncryptedLength made goes out in place of the input's; the input
    // stands after the data.
    void ReplaceStreamData(const TStreamData& data) {
        CopyPending(data.Start);
        out_.Write(*transformed_);
        lastCopiedEnd_ = -1;
        if (!transformed_->empty()) lastWritten_ = static_cast<unsigned char>(transformed_->back());
        rendered_.DataLength = static_cast<int64_t>(transformed_->size());
        pending_ = data.Start + data.Length;
        transformed_.reset();
    }

    // A CR alone after "stream" is read as a line end, and written as the line feed that
    // readers expect there; the input stands after the data.
    void WriteStreamLineEnd(const TStreamData& data) {
        // The scan tells which line end it met, so the data is not read a second time here.
        if (!data.AfterLoneCR) return;
        const int64_t dataStart = data.Start;
        if (dataStart - 1 < pending_) return;
        CopyPending(dataStart - 1);
        Write("\n");
        pending_ = dataStart;
    }

    // A /Length that ran past the stream's "endstream" is written as the length the data has;
    // the input stands right after the key.
    void ReplaceCutLength() {
        const std::optional<int64_t> cut = plan_.CutLength(objectNumber_);
        if (!cut) return;
        CopyPending(in_.Position());
        ReadValueToken(in_, scratch_);
        const int64_t afterNumber = in_.Position();
        if (!ReadReferenceTail(in_, scratch_)) in_.Seek(afterNumber);
        Write(" " + std::to_string(*cut));
        pending_ = in_.Position();
    }

    // "/Metadata" goes only as a key whose value is a reference; as a value (/Type /Metadata)
    // or before a direct value it stays.
    void DropMetadataReference(int64_t mark) {
        const int64_t afterKey = in_.Position();
        if (ReadReference(in_, scratch_)) {
            CopyPending(mark);
            pending_ = in_.Position();
        } else {
            in_.Seek(afterKey);
        }
    }

    // Writes the hexadecimal string that begins at `mark` (the input stands after its "<")
    // without the white space inside or before it ("<" is a delimiter); the input then stands after
    // its ">". A dictionary's "<<" or anything that is not a whole hexadecimal string is left to
    // the scan as it was.
    void CompactHexString(int64_t mark) {
        const int64_t afterOpen = in_.Position();
        if (afterOpen == dictionaryOpenEnd_) return;  // the second "<" of "<<"
        std::string hex = "<";
        bool spaced = false;
        for (int byte = in_.ReadByte(); byte != '>'; byte = in_.ReadByte()) {
            if (byte >= 0 && IsWhiteSpace(static_cast<uint8_t>(byte))) {
                spaced = true;
            } else if (byte >= 0 && std::isxdigit(byte) != 0) {
                hex += static_cast<char>(byte);
            } else {
                if (byte == '<' && hex.size() == 1 && !spaced) dictionaryOpenEnd_ = afterOpen + 1;
                in_.Seek(afterOpen);
                return;
            }
        }
        if (!spaced) return;
        CopyPending(mark);
        Write(hex + ">");
        pending_ = in_.Position();
    }

    // Drops the comment with the white space before it and its line end. Where that would join
    // two tokens (12%c⏎0 would read 120), one line feed stands in its place.
    void DropComment(int64_t mark) {
        const int64_t afterComment = in_.Position();
        CopyPending(mark);
        const int next = in_.ReadByte();
        in_.Seek(afterComment);
        if (IsRegular(next) && IsRegular(LastOutputByte())) Write("\n");
        pending_ = afterComment;
    }

    void Write(const std::string& text) {
        out_.Write(text);
        lastWritten_ = static_cast<unsigned char>(text.back());
        lastCopiedEnd_ = -1;
    }

    int LastOutputByte() {
        if (lastCopiedEnd_ < 0) return lastWritten_;
        const int64_t resume = in_.Position();
        in_.Seek(lastCopiedEnd_ - 1);
        const int byte = in_.ReadByte();
        in_.Seek(resume);
        return byte;
    }

    const TRenderPlan& plan_;
    TObjectReader& reader_;
    TFileStream& in_;
    TFileStream& out_;
    const int64_t objectStart_;  // where the object begins in the sink
    const int32_t objectNumber_;
    const uint32_t number_;       // the object's number in the output
    int64_t pending_ = 0;         // first input byte neither copied nor dropped
    int64_t lastCopiedEnd_ = -1;  // the last output byte is the input byte before this, or
    int lastWritten_ = -1;        // when it is -1, this byte, which the copier wrote itself
    std::string scratch_;
    int64_t dictionaryOpenEnd_ = -1;  // the input after the last "<<" met
    TRenderedObject rendered_;
    TObjectCrypt crypt_;
    std::optional<std::string> transformed_;  // the stream data under the output's key
    int64_t fontFileKeyEnd_ = -1;  // the token before was the key /FontFile, which ends here
};

}  // namespace

TRenderedObject RenderObject(TObjectReader& reader, const TRenderPlan& plan, int32_t n,
                             uint32_t number, TFileStream& sink) {
    return TRenderer(reader, plan, n, number, sink).Render();
}

}  // namespace tamsel
