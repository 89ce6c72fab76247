// The strongest run's stream work: stream objects as rendered go to the compression pool's
// queue, and finished ones are handed on in the order given while at most a few wait, so that
// memory holds only what is being worked on.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string_view>

#include "optimiser/CompressionPool.h"
#include "optimiser/StreamShrinker.h"

namespace tamsel {

struct TCleanResult;

class TShrinkStage {
  public:
    // Receives each finished object with its output number.
    using TPlace = std::function<void(uint32_t number, std::string_view object)>;

    // `cancel` (may be null) is read while the stage waits for a stream: a cancel then ends the
    // run with TRunCancelled at once, leaving the stream's work to end on its own.
    // `decodeBudget` is the bytes that the run's streams may decode in all.
    TShrinkStage(std::shared_ptr<TCompressionPool> pool, const std::atomic<bool>* cancel,
                 TCleanResult& result, TPlace place, uint64_t decodeBudget);
    // A run that ends early (cancelled, failed) leaves its streams that wait in a shared pool
    // undone, so that they cost the other runs nothing.
    ~TShrinkStage();
    TShrinkStage(const TShrinkStage&) = delete;
    TShrinkStage& operator=(const TShrinkStage&) = delete;

    void Submit(uint32_t number, TShrinkRequest request);
    // Waits for every stream submitted and hands each on.
    void Finish();

  private:
    // Holds an object's work (its bytes times the pool's factor) in the pool's budget; while it
    // does not fit, hands on what this run has in flight (which frees its share), so that runs
    // waiting for each other's bytes never all wait.
    TByteBudget::TLease HoldInBudget(uint64_t bytes);
    void PlaceOldest();

    // A stream object being worked on: its number, its result to come, and its bytes in the
    // budget until it is handed on.
    struct InFlight {
        uint32_t number;
        std::future<TShrinkResult> result;
        TByteBudget::TLease bytes;
        int64_t replacedSize;  // a converted font's: the size of the object it stands for
    };

    std::shared_ptr<TCompressionPool> pool_;
    const std::atomic<bool>* cancel_;
    TCleanResult& result_;
    TPlace place_;
    std::deque<InFlight> inFlight_;
    // Raised when the stage goes: what it submitted and no thread has begun is skipped.
    std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
    // Shared with the work, which may outlive the stage when the run ends early.
    std::shared_ptr<TDecodeBudget> decodeBudget_;
};

}  // namespace tamsel
