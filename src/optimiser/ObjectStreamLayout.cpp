// The object-stream layout: objects without stream data go into object streams, stream objects
// are written as in the classic layout, and one cross-reference stream ends the file. The sizes
// and levels chosen here are measured in the README's benchmark section.
#include <algorithm>
#include <string_view>
#include <vector>

#include "analysis/TokenReader.h"
#include "filters/Flate.h"
#include "filters/Predictor.h"
#include "optimiser/Layout.h"
#include "optimiser/RenderedBytes.h"

namespace tamsel {

namespace {

// A reader decodes a whole object stream for any object in it, so a stream ends at 64 KiB of
// objects; more objects per stream compress better, so small objects go up to 1,000 to one.
constexpr size_t kObjectsPerStream = 1000;
constexpr size_t kBytesPerStream = size_t{64} * 1024;
static_assert(kObjectsPerStream <= TOutputEntry::kMaxIndex + 1);

// Object streams and the cross-reference stream: a middling level for files of many objects,
// the strongest for a file of few, where it costs milliseconds and the output must not come
// out larger than a writer's own zlib output.
constexpr int kStructureLevel = 6;
constexpr int kSmallFileLevel = 12;
constexpr uint32_t kSmallFileObjects = 20000;

// Only a small table can come out smaller without the predictor; deflating a large one
// without it is slow (long runs of near-equal rows).
constexpr size_t kSmallTable = size_t{16} * 1024;

class TObjectStreamLayout final : public TLayout {
  public:
    TObjectStreamLayout(TFileStream& output, uint32_t objects)
        : TLayout(output, objects), scratch_(TFileStream::CreateInMemory("object")) {}

    void Place(uint32_t number, bool hasStreamData, const TRender& render) override {
        if (hasStreamData) {
            PlaceInFile(number, render);
            return;
        }
        render(*scratch_);
        const std::string rendered = scratch_->TakeMemory();
        table_.Record(number, TOutputEntry::InStream(StreamNumber(streamsWritten_),
                                                     static_cast<uint32_t>(numbers_.size())));
        numbers_.push_back(number);
        offsets_.push_back(content_.size());
        content_.append(BodyOf(rendered));
        content_ += '\n';
        if (numbers_.size() == kObjectsPerStream || content_.size() >= kBytesPerStream) {
            FlushObjectStream();
        }
    }

    void Finish(const TTrailerFacts& trailer) override {
        FlushObjectStream();
        WriteXRefStream(trailer);
    }

  private:
    uint32_t StreamNumber(uint32_t ordinal) const { return objects_ + 1 + ordinal; }
    int StructureLevel() const {
        return objects_ < kSmallFileObjects ? kSmallFileLevel : kStructureLevel;
    }

    void FlushObjectStream() {
        if (numbers_.empty()) return;
        std::string header;
        for (size_t i = 0; i < numbers_.size(); ++i) {
            if (i > 0) header += ' ';
            header += std::to_string(numbers_[i]) + ' ' + std::to_string(offsets_[i]);
        }
        header += '\n';
        std::string data = FlateEncode(header + content_, StructureLevel());
        const uint32_t number = StreamNumber(streamsWritten_++);
        if (seal_) data = seal_(data, number);
        table_.Record(number, TOutputEntry::InFile(output_.Position()));
        output_.Write(std::to_string(number) + " 0 obj\n<</Type/ObjStm/N " +
                      std::to_string(numbers_.size()) + "/First " + std::to_string(header.size()) +
                      "/Filter/FlateDecode/Length " + std::to_string(data.size()) + ">>\nstream\n");
        output_.Write(data);
        output_.Write("\nendstream\nendobj\n");
        numbers_.clear();
        offsets_.clear();
        content_.clear();
    }

    void WriteXRefStream(const TTrailerFacts& trailer) {
        const uint32_t self = StreamNumber(streamsWritten_);
        table_.Record(self, TOutputEntry::InFile(output_.Position()));
        const TOutputEntry* items = table_.Items();

        // The narrowest widths that hold every value.
        uint64_t widest2 = self;
        uint64_t widest3 = 0;
        for (uint32_t i = 0; i < self; ++i) {
            if (items[i].Kind() == TOutputEntry::TKind::InFile) {
                widest2 = std::max(widest2, static_cast<uint64_t>(items[i].Offset()));
            } else {
                widest2 = std::max<uint64_t>(widest2, items[i].StreamNumber());
                widest3 = std::max<uint64_t>(widest3, items[i].Index());
            }
        }
        const int w2 = std::max(1, BytesFor(widest2));
        const int w3 = BytesFor(widest3);
        const int rowSize = 1 + w2 + w3;

        std::string rows;
        rows.reserve((size_t{self} + 1) * static_cast<size_t>(rowSize));
        auto put = [&](uint64_t type, uint64_t field2, uint64_t field3) {
            rows += static_cast<char>(type);
            PutField(rows, field2, w2);
            PutField(rows, field3, w3);
        };
        put(0, 0, 0);  // object 0, the head of the free list
        for (uint32_t i = 0; i < self; ++i) {
            if (items[i].Kind() == TOutputEntry::TKind::InFile) {
                put(1, static_cast<uint64_t>(items[i].Offset()), 0);
            } else {
                put(2, items[i].StreamNumber(), items[i].Index());
            }
        }
        // The Up predictor turns the rising offsets into small differences; only a table of a
        // few entries comes out smaller without it, once its parameters are counted.
        const std::string parameters =
            "/DecodeParms<</Columns " + std::to_string(rowSize) + "/Predictor 12>>";
        std::string data =
            FlateEncode(PngUpEncode(rows, static_cast<size_t>(rowSize)), StructureLevel());
        bool predicted = true;
        if (rows.size() <= kSmallTable) {
            if (std::string plain = FlateEncode(rows, StructureLevel());
                plain.size() < data.size() + parameters.size()) {
                data = std::move(plain);
                predicted = false;
            }
        }

        std::string dictionary = "<</Type/XRef/Size " + std::to_string(uint64_t{self} + 1) +
                                 "/W[1 " + std::to_string(w2) + " " + std::to_string(w3) + "]";
        dictionary += "/Root " + std::to_string(trailer.Root) + " 0 R";
        if (trailer.Info > 0) dictionary += "/Info " + std::to_string(trailer.Info) + " 0 R";
        if (!trailer.ID.empty()) dictionary += "/ID" + trailer.ID;
        if (trailer.Encrypt > 0)
            dictionary += "/Encrypt " + std::to_string(trailer.Encrypt) + " 0 R";
        dictionary += "/Filter/FlateDecode" + (predicted ? parameters : std::string()) +
                      "/Length " + std::to_string(data.size()) + ">>";
        const int64_t selfOffset = items[self - 1].Offset();
        output_.Write(std::to_string(self) + " 0 obj\n" + dictionary + "\nstream\n");
        output_.Write(data);
        output_.Write("\nendstream\nendobj\nstartxref\n" + std::to_string(selfOffset) +
                      "\n%%EOF\n");
    }

    std::unique_ptr<TFileStream> scratch_;
    // The object stream being filled: new numbers, offsets in content_, the objects' bodies.
    std::vector<uint32_t> numbers_;
    std::vector<size_t> offsets_;
    std::string content_;
    uint32_t streamsWritten_ = 0;
};

}  // namespace

std::unique_ptr<TLayout> TLayout::ObjectStreams(TFileStream& output, uint32_t objects) {
    return std::make_unique<TObjectStreamLayout>(output, objects);
}

}  // namespace tamsel
