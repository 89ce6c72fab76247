/*
 * Sends the strongest run's stream objects through a shared compression pool and hands them on in
 * submission order. Submit holds each object's work in the pool's byte budget, queues a task that
 * shrinks the stream, and keeps its future in a first-in, first-out queue. PlaceOldest waits for
 * the front entry, passes its object to the place callback and adds its savings to the run's
 * result. Finish drains the queue, and the destructor raises a flag shared with the queued tasks.
 */
#include "optimiser/ShrinkStage.h"

#include <algorithm>
#include <utility>

#include "optimiser/Tamsel.h"
#include "optimiser/TamselRunState.h"

namespace tamsel {

TShrinkStage::TShrinkStage(std::shared_ptr<TCompressionPool> pool, const std::atomic<bool>* cancel,
                           TCleanResult& result, TPlace place, uint64_t decodeBudget)
    : pool_(std::move(pool)),
      cancel_(cancel),
      result_(result),
      place_(std::move(place)),
      decodeBudget_(std::make_shared<TDecodeBudget>(decodeBudget)) {}

TShrinkStage::~TShrinkStage() {
    abandoned_->store(true);
}

void TShrinkStage::Submit(uint32_t number, TShrinkRequest request) {
    TByteBudget::TLease bytes =
        HoldInBudget(uint64_t{request.Object.size()} * TCompressionPool::kWorkPerObjectByte);
    const int64_t replacedSize = request.ReplacedSize;
    // The flag and the budget are captured as shared pointers, so a task that starts after the
    // stage is gone still finds them.
    auto task = [request = std::move(request), abandoned = abandoned_,
                 budget = decodeBudget_]() mutable {
        // A task that starts after the stage was destroyed returns an empty result without doing
        // the work.
        if (abandoned->load()) return TShrinkResult{};
        request.Abandoned = abandoned.get();  // the lambda keeps the flag alive meanwhile
        request.Budget = budget.get();        // and the budget
        return ShrinkStream(std::move(request));
    };
    inFlight_.push_back(
        {number, pool_->Queue.Submit(std::move(task)), std::move(bytes), replacedSize});
    while (inFlight_.size() > 2 * pool_->Queue.Threads()) PlaceOldest();
}

void TShrinkStage::Finish() {
    while (!inFlight_.empty()) PlaceOldest();
}

TByteBudget::TLease TShrinkStage::HoldInBudget(uint64_t bytes) {
    for (;;) {
        if (auto lease = pool_->Budget.TryAcquire(bytes)) return std::move(*lease);
        // With nothing of this run in flight, placing can free nothing, so it blocks until the
        // budget has room.
        if (inFlight_.empty()) return pool_->Budget.Acquire(bytes);
        PlaceOldest();
    }
}

void TShrinkStage::PlaceOldest() {
    const TShrinkResult shrunk = WaitForResult(inFlight_.front().result, cancel_);
    InFlight done = std::move(inFlight_.front());
    inFlight_.pop_front();
    place_(done.number, shrunk.Object);
    if (shrunk.KeptUnchanged) ++result_.ObjectsKeptUnchanged;
    // Only one group of counters moves per object: a converted font first, then a lossy image,
    // then plain recompression.
    if (done.replacedSize > 0) {
        // The font's whole gain: its new form and that form's compression.
        ++result_.FontsConverted;
        result_.BytesSavedByFonts += done.replacedSize - static_cast<int64_t>(shrunk.Object.size());
    } else if (shrunk.LossyResampled || shrunk.LossyReencoded) {
        result_.ImagesResampled += shrunk.LossyResampled ? 1 : 0;
        result_.ImagesReencoded += shrunk.LossyReencoded ? 1 : 0;
        result_.BytesSavedByLossyImages += shrunk.Saved;
        if (shrunk.LossyReencoded) {
            result_.LowestImageSsim = std::min(result_.LowestImageSsim, shrunk.LossySsim);
        }
    } else if (shrunk.Recompressed) {
        ++result_.StreamsRecompressed;
        result_.BytesSavedByCompression += shrunk.Saved;
        if (shrunk.Image) {
            ++result_.ImagesRecompressed;
            result_.BytesSavedByImages += shrunk.Saved;
        }
    }
}

}  // namespace tamsel
