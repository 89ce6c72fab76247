// The threads that compress the strongest run's streams, and the budget of bytes that those
// streams may hold while they wait, are worked on and wait to be written. A batch shares one
// pool between its runs, so that files optimised at once do not each start a thread per core;
// a run given none makes its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>

#include "platform/ByteBudget.h"
#include "platform/WorkQueue.h"

namespace tamsel {

class TCompressionPool {
  public:
    // 64 MiB of work in flight, counted as kWorkPerObjectByte bytes for every byte of the stream
    // objects as copied: a large image's decoded data and the forms tried for it are each about
    // its size, and live at once on its thread (the object, its data, the pixels, two filtered
    // forms: some 4 times the object for the images that hardly compress). So two objects of up
    // to 8 MiB are worked on at once, or hundreds of ordinary streams wait; a larger one passes
    // alone, and peak memory grows with the largest object, not with the file.
    static constexpr uint64_t kDefaultBudget = uint64_t{64} << 20;
    static constexpr uint64_t kWorkPerObjectByte = 4;

    // `threads` 0 means one per core.
    explicit TCompressionPool(unsigned threads = 0, uint64_t budget = kDefaultBudget)
        : Budget(budget),
          Queue(threads ? threads : std::max(1u, std::thread::hardware_concurrency())) {}

    TByteBudget Budget;
    TWorkQueue Queue;  // after the budget: it ends first, so no task outlives the budget
};

}  // namespace tamsel
