// The modern layout: objects without stream data go into object streams, stream objects are
// written as in the classic layout, and one cross-reference stream ends the file.
#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "optimiser/StreamShrinker.h"
#include "optimiser/Tamsel.h"
#include "platform/WorkQueue.h"

namespace tamsel {

class TTamsel::ModernWriter {
  public:
    // Without `objectStreams` (the strongest run on a file that must stay classic) objects
    // without stream data are copied plainly, and the caller writes the classic table.
    ModernWriter(TTamsel& owner, TFileStream& output, TCleanResult& result,
                 bool objectStreams = true);
    // Writes object n as the next output object.
    void Add(int32_t n);
    // Writes what waits for an object stream, then the cross-reference stream and the end.
    void Finish();

  private:
    int64_t ObjectStreamNumber(int64_t ordinal) const;
    int StructureLevel() const;
    void FlushObjectStream();
    void WriteXRefStream();
    // The strongest run: a stream object goes to the work queue; finished ones are written in
    // the order given, while at most a few wait, so memory holds only what is being worked on.
    void Shrink(int32_t n);
    void WriteShrunk();

    TTamsel& owner_;
    TFileStream& output_;
    TCleanResult& result_;
    bool objectStreams_;
    std::unique_ptr<TWorkQueue> workers_;
    std::deque<std::pair<uint32_t, std::future<TShrinkResult>>> shrinking_;
    std::unique_ptr<TFileStream> scratch_;
    // The object stream being filled: new numbers, offsets in content_, the objects' bytes.
    std::vector<uint32_t> numbers_;
    std::vector<size_t> offsets_;
    std::string content_;
    std::vector<int64_t> streamOffsets_;  // where each object stream was written
};

}  // namespace tamsel
