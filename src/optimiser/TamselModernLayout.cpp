#include <algorithm>
#include <chrono>
#include <string_view>

#include "analysis/TokenReader.h"
#include "filters/Flate.h"
#include "filters/Predictor.h"
#include "optimiser/TamselModernLayout.h"
#include "optimiser/TamselRunState.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

// How large an object stream grows. A reader decodes a whole stream for any object in it, so a
// stream ends at 64 KiB of objects, which decodes in well under a millisecond; more objects
// per stream compress better (500,000 small objects: 18.5 MB at 100 per stream, 17.9 MB at
// 200, 17.4 MB at 400, 17.2 MB at 1,000), so small objects go up to 1,000 to a stream.
constexpr size_t kObjectsPerStream = 1000;
constexpr size_t kBytesPerStream = size_t{64} * 1024;

// Object streams and the cross-reference stream. Measured on 500,000 small objects: level 6
// writes 17.9 MB in 2.0 s, level 9 17.5 MB in 5.2 s, level 12 17.2 MB in 24 s (zlib's level 9:
// 18.0 MB in 4.1 s). A file of few objects takes the strongest level: it costs milliseconds
// there, and such a file must not come out larger than a writer's own zlib output.
constexpr int kStructureLevel = 6;
constexpr int kSmallFileLevel = 12;
constexpr int32_t kSmallFileObjects = 20000;

// Only a small table can come out smaller without the predictor; deflating a large one
// without it is slow (long runs of near-equal rows).
constexpr size_t kSmallTable = size_t{16} * 1024;

// How often a writer that waits for a stream looks at the cancel flag.
constexpr std::chrono::milliseconds kCancelPoll{20};

// A compressed object's entry in the offset table: negative, so it never reads as an offset.
constexpr int kIndexBits = 20;
static_assert(kObjectsPerStream < (size_t{1} << kIndexBits));

int64_t CompressedEntry(int64_t stream, size_t index) {
    return -1 - ((stream << kIndexBits) | static_cast<int64_t>(index));
}

int BytesFor(uint64_t value) {
    int bytes = 0;
    for (; value > 0; value >>= 8) ++bytes;
    return bytes;
}

void PutField(std::string& row, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) row += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string_view WithoutTrailingWhiteSpace(std::string_view text) {
    while (!text.empty() && IsWhiteSpace(static_cast<uint8_t>(text.back()))) text.remove_suffix(1);
    return text;
}

// The object's body as the copier wrote it, without "n 0 obj" and "endobj".
std::string_view BodyOf(std::string_view copied) {
    copied.remove_prefix(std::min(copied.size(), copied.find('\n') + 1));
    copied = WithoutTrailingWhiteSpace(copied);
    if (copied.ends_with("endobj")) copied.remove_suffix(std::string_view("endobj").size());
    return WithoutTrailingWhiteSpace(copied);
}

}  // namespace

TTamsel::ModernWriter::ModernWriter(TTamsel& owner, TFileStream& output, TCleanResult& result,
                                    const std::atomic<bool>* cancel, bool objectStreams)
    : owner_(owner),
      output_(output),
      result_(result),
      cancel_(cancel),
      objectStreams_(objectStreams),
      scratch_(TFileStream::CreateInMemory("object")) {
    if (owner.MaxCompression) {
        pool_ = owner.CompressionPool ? owner.CompressionPool
                                      : std::make_shared<TCompressionPool>(owner.Threads);
    }
}

TTamsel::ModernWriter::~ModernWriter() {
    abandoned_->store(true);
}

void TTamsel::ModernWriter::Shrink(int32_t n) {
    TPDFObjMemManager& manager = *owner_.Manager;
    owner_.CopyObjectAndMoveOn(n, *scratch_);
    TShrinkRequest request;
    request.Object = scratch_->TakeMemory();
    request.DataLength = owner_.Analyst->StreamLength;
    request.IsContent = owner_.contentStreams_.Size() > n && owner_.contentStreams_.Get(n);
    TByteBudget::TLease bytes = HoldInBudget(request.Object.size());
    auto task = [request = std::move(request), abandoned = abandoned_]() mutable {
        if (abandoned->load()) return TShrinkResult{};
        request.Abandoned = abandoned.get();  // the lambda keeps the flag alive meanwhile
        return ShrinkStream(std::move(request));
    };
    shrinking_.push_back({manager.Count, pool_->Queue.Submit(std::move(task)), std::move(bytes)});
    while (shrinking_.size() > 2 * pool_->Queue.Threads()) WriteShrunk();
}

TByteBudget::TLease TTamsel::ModernWriter::HoldInBudget(uint64_t bytes) {
    for (;;) {
        if (auto lease = pool_->Budget.TryAcquire(bytes)) return std::move(*lease);
        if (shrinking_.empty()) return pool_->Budget.Acquire(bytes);
        WriteShrunk();
    }
}

void TTamsel::ModernWriter::WriteShrunk() {
    if (cancel_) {
        // One large stream may take seconds: the run is not held up by it after a cancel.
        while (shrinking_.front().result.wait_for(kCancelPoll) != std::future_status::ready) {
            if (cancel_->load()) throw TRunCancelled();
        }
    }
    InFlight done = std::move(shrinking_.front());
    shrinking_.pop_front();
    const TShrinkResult shrunk = done.result.get();
    owner_.Manager->Items()[done.number - 1] = output_.Position();
    output_.Write(shrunk.Object);
    if (shrunk.Recompressed) {
        ++result_.StreamsRecompressed;
        result_.BytesSavedByCompression += shrunk.Saved;
    }
}

void TTamsel::ModernWriter::Add(int32_t n) {
    TPDFObjMemManager& manager = *owner_.Manager;
    if (owner_.streamObjects_.Get(n)) {
        if (pool_) {
            Shrink(n);
        } else {
            owner_.CopyObjectAndMoveOn(n, output_);
        }
        return;
    }
    if (!objectStreams_) {
        owner_.CopyObjectAndMoveOn(n, output_);
        return;
    }
    owner_.CopyObjectAndMoveOn(n, *scratch_);
    const std::string copied = scratch_->TakeMemory();
    const std::string_view body = BodyOf(copied);
    manager.Items()[manager.Count - 1] =
        CompressedEntry(static_cast<int64_t>(streamOffsets_.size()), numbers_.size());
    numbers_.push_back(manager.Count);
    offsets_.push_back(content_.size());
    content_.append(body);
    content_ += '\n';
    if (numbers_.size() == kObjectsPerStream || content_.size() >= kBytesPerStream) {
        FlushObjectStream();
    }
}

void TTamsel::ModernWriter::Finish() {
    while (!shrinking_.empty()) WriteShrunk();
    if (!objectStreams_) return;
    FlushObjectStream();
    WriteXRefStream();
}

int TTamsel::ModernWriter::StructureLevel() const {
    return owner_.survivors_ < kSmallFileObjects ? kSmallFileLevel : kStructureLevel;
}

int64_t TTamsel::ModernWriter::ObjectStreamNumber(int64_t ordinal) const {
    return owner_.survivors_ + 1 + ordinal;
}

void TTamsel::ModernWriter::FlushObjectStream() {
    if (numbers_.empty()) return;
    std::string header;
    for (size_t i = 0; i < numbers_.size(); ++i) {
        if (i > 0) header += ' ';
        header += std::to_string(numbers_[i]) + ' ' + std::to_string(offsets_[i]);
    }
    header += '\n';
    const std::string data = FlateEncode(header + content_, StructureLevel());
    const int64_t number = ObjectStreamNumber(static_cast<int64_t>(streamOffsets_.size()));
    streamOffsets_.push_back(output_.Position());
    output_.Write(std::to_string(number) + " 0 obj\n<</Type/ObjStm/N " +
                  std::to_string(numbers_.size()) + "/First " + std::to_string(header.size()) +
                  "/Filter/FlateDecode/Length " + std::to_string(data.size()) + ">>\nstream\n");
    output_.Write(data);
    output_.Write("\nendstream\nendobj\n");
    numbers_.clear();
    offsets_.clear();
    content_.clear();
}

void TTamsel::ModernWriter::WriteXRefStream() {
    const TPDFObjMemManager& manager = *owner_.Manager;
    const int64_t* items = manager.Items();
    const uint32_t count = manager.Count;
    const int64_t self = ObjectStreamNumber(static_cast<int64_t>(streamOffsets_.size()));
    const int64_t selfOffset = output_.Position();

    // The narrowest widths that hold every value.
    uint64_t widest2 = static_cast<uint64_t>(std::max(selfOffset, self));
    uint64_t widest3 = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i] >= 0) {
            widest2 = std::max(widest2, static_cast<uint64_t>(items[i]));
        } else {
            widest3 =
                std::max(widest3, static_cast<uint64_t>((-1 - items[i]) & ((1 << kIndexBits) - 1)));
        }
    }
    const int w2 = std::max(1, BytesFor(widest2));
    const int w3 = BytesFor(widest3);
    const int rowSize = 1 + w2 + w3;

    std::string rows;
    rows.reserve(static_cast<size_t>(self + 1) * static_cast<size_t>(rowSize));
    auto put = [&](uint64_t type, uint64_t field2, uint64_t field3) {
        rows += static_cast<char>(type);
        PutField(rows, field2, w2);
        PutField(rows, field3, w3);
    };
    put(0, 0, 0);  // object 0, the head of the free list
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i] >= 0) {
            put(1, static_cast<uint64_t>(items[i]), 0);
        } else {
            const int64_t packed = -1 - items[i];
            put(2, static_cast<uint64_t>(ObjectStreamNumber(packed >> kIndexBits)),
                static_cast<uint64_t>(packed & ((1 << kIndexBits) - 1)));
        }
    }
    for (int64_t offset : streamOffsets_) put(1, static_cast<uint64_t>(offset), 0);
    put(1, static_cast<uint64_t>(selfOffset), 0);
    // The Up predictor turns the rising offsets into small differences; only a table of a few
    // entries comes out smaller without it, once its parameters are counted.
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

    const TPDFAnalyst& analyst = *owner_.Analyst;
    std::string dictionary = "<</Type/XRef/Size " + std::to_string(self + 1) + "/W[1 " +
                             std::to_string(w2) + " " + std::to_string(w3) + "]";
    dictionary += "/Root " + std::to_string(owner_.NewNumber(analyst.RootID)) + " 0 R";
    const int32_t info = analyst.InfoID != -1 ? owner_.NewNumber(analyst.InfoID) : -1;
    if (info > 0) dictionary += "/Info " + std::to_string(info) + " 0 R";
    if (!analyst.TrailerID.empty()) dictionary += "/ID" + analyst.TrailerID;
    dictionary += "/Filter/FlateDecode" + (predicted ? parameters : std::string()) + "/Length " +
                  std::to_string(data.size()) + ">>";
    output_.Write(std::to_string(self) + " 0 obj\n" + dictionary + "\nstream\n");
    output_.Write(data);
    output_.Write("\nendstream\nendobj\nstartxref\n" + std::to_string(selfOffset) + "\n%%EOF\n");
}

}  // namespace tamsel
