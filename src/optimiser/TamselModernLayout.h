// The modern layout: objects without stream data go into object streams, stream objects are
// written as in the classic layout, and one cross-reference stream ends the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "optimiser/CompressionPool.h"
#include "optimiser/StreamShrinker.h"
#include "optimiser/Tamsel.h"

namespace tamsel {

class TTamsel::ModernWriter {
  public:
    // Without `objectStreams` (the strongest run on a file that must stay classic) objects
    // without stream data are copied plainly, and the caller writes the classic table.
    // `cancel` (may be null) is read while the writer waits for a stream: a cancel then ends
    // the run with TRunCancelled at once, leaving the stream's work to end on its own.
    ModernWriter(TTamsel& owner, TFileStream& output, TCleanResult& result,
                 const std::atomic<bool>* cancel, bool objectStreams = true);
    // A run that ends early (cancelled, failed) leaves its streams that wait in a shared pool
    // undone, so that they cost the other runs nothing.
    ~ModernWriter();
    ModernWriter(const ModernWriter&) = delete;
    ModernWriter& operator=(const ModernWriter&) = delete;
    // Writes object n as the next output object.
    void Add(int32_t n);
    // Writes what waits for an object stream, then the cross-reference stream and the end.
    void Finish();

  private:
    int64_t ObjectStreamNumber(int64_t ordinal) const;
    int StructureLevel() const;
    void FlushObjectStream();
    void WriteXRefStream();
    // The strongest run: a stream object goes to the pool's queue; finished ones are written in
    // the order given, while at most a few wait, so memory holds only what is being worked on.
    void Shrink(int32_t n);
    // Holds the object's bytes in the pool's budget; while they do not fit, writes what this
    // run has in flight (which frees its share), so that runs waiting for each other's bytes
    // never all wait.
    TByteBudget::TLease HoldInBudget(uint64_t bytes);
    void WriteShrunk();

    // A stream object being worked on: its new number, its result to come, and its bytes in
    // the budget until it is written.
    struct InFlight {
        uint32_t number;
        std::future<TShrinkResult> result;
        TByteBudget::TLease bytes;
    };

    TTamsel& owner_;
    TFileStream& output_;
    TCleanResult& result_;
    const std::atomic<bool>* cancel_;
    bool objectStreams_;
    std::shared_ptr<TCompressionPool> pool_;
    std::deque<InFlight> shrinking_;
    // Raised when the writer goes: what it submitted and no thread has begun is skipped.
    std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<TFileStream> scratch_;
    // The object stream being filled: new numbers, offsets in content_, the objects' bytes.
    std::vector<uint32_t> numbers_;
    std::vector<size_t> offsets_;
    std::string content_;
    std::vector<int64_t> streamOffsets_;  // where each object stream was written
};

}  // namespace tamsel
