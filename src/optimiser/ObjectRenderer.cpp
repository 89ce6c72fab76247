// Rendering carries one object over from the input byte for byte, but for what it changes.
#include "optimiser/ObjectRenderer.h"

#include <string>
#include <string_view>

#include "analysis/ObjectScan.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/TokenReader.h"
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
          number_(number) {}

    TRenderedObject Render() {
        try {
            SkipHeaderComment(in_);
            SkipWhiteSpace(in_);
            pending_ = in_.Position();
            Write(std::to_string(number_) + " 0 obj\n");
            reader_.Scan(in_, *this);
        } catch (const EReadError&) {
            throw EReadError(scan::ObjectMessage(TMessageId::ObjectRunsOut, objectNumber_));
        }
        CopyPending(in_.Position());
        Write("\n");
        return rendered_;
    }

    bool OnToken(const TScanEvent& event) override {
        const std::string& token = event.Token;
        const int64_t mark = event.Mark;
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
                break;
            case TScanToken::EndObj:
                return false;
            case TScanToken::Reference:
                RenumberReference(event.Target, event.NumberStart, event.LengthBefore);
                break;
            case TScanToken::Other:
                if (!plan_.KeepsMetadata() && std::string_view(token) == "/Metadata") {
                    DropMetadataReference(mark);
                }
                break;
            case TScanToken::Length:
                ReplaceCutLength();
                break;
            case TScanToken::String:
                break;  // copied unchanged with the pending run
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
        if (!in) throw Exception(scan::ObjectMessage(TMessageId::BrokenEntry, n));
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
            throw Exception(scan::ObjectMessage(TMessageId::BrokenEntry, target));
        } else {
            Write("null");  // what a reader makes of a reference to a missing object
        }
        pending_ = afterR;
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

    // Drops the comment with the white space before it and its line end. Where that would join
    // two tokens (12%c⏎0 would read 120), one line feed stands in its place.
    void DropComment(int64_t mark) {
        const int64_t afterComment = in_.Position();
        CopyPending(mark);
        const int next = in_.ReadByte();
        in_.Seek(afterComment);
        if (scan::IsRegular(next) && scan::IsRegular(LastOutputByte())) Write("\n");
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
    TRenderedObject rendered_;
};

}  // namespace

TRenderedObject RenderObject(TObjectReader& reader, const TRenderPlan& plan, int32_t n,
                             uint32_t number, TFileStream& sink) {
    return TRenderer(reader, plan, n, number, sink).Render();
}

}  // namespace tamsel
