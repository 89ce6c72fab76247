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
    // 256 MiB: a few large images at once, or hundreds of ordinary streams. Only the stream
    // objects as copied count (their decoded data lives only while a thread works on it, so
    // that is bounded by the threads); a larger stream passes alone.
    static constexpr uint64_t kDefaultBudget = uint64_t{256} << 20;

    // `threads` 0 means one per core.
    explicit TCompressionPool(unsigned threads = 0, uint64_t budget = kDefaultBudget)
        : Budget(budget),
          Queue(threads ? threads : std::max(1u, std::thread::hardware_concurrency())) {}

    TByteBudget Budget;
    TWorkQueue Queue;  // after the budget: it ends first, so no task outlives the budget
};

}  // namespace tamsel
