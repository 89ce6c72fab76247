/*
 * Hands out leases of bytes from a fixed limit. Each lease gives its bytes back when destroyed or
 * overwritten, and a moved-from lease holds nothing. Acquire draws a ticket and waits under the
 * mutex until its ticket is being served and the bytes fit. It then advances the queue and wakes
 * the others. TryAcquire takes no ticket and never waits.
 */
#include "platform/ByteBudget.h"

#include <utility>

#include "platform/Exceptions.h"

namespace tamsel {

TByteBudget::TLease::TLease(TLease&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

TByteBudget::TLease& TByteBudget::TLease::operator=(TLease&& other) noexcept {
    if (this != &other) {
        // The lease's own bytes go back before it takes over the other lease's.
        if (budget_) budget_->Release(bytes_);
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

TByteBudget::TLease::~TLease() {
    if (budget_) budget_->Release(bytes_);
}

TByteBudget::TByteBudget(uint64_t limit) : limit_(limit) {
    // A limit of 0 is refused at construction.
    if (limit == 0) throw EInvalidOperation("a byte budget of 0 bytes lets nothing through");
}

TByteBudget::TLease TByteBudget::Acquire(uint64_t bytes) {
    std::unique_lock lock(mutex_);
    const uint64_t ticket = nextTicket_++;
    // Example: with limit 100 and 80 held, a request for 30 waits until at most 70 are held, or
    // nothing at all.
    released_.wait(lock, [&] { return ticket == serving_ && Fits(bytes); });
    ++serving_;
    held_ += bytes;
    lock.unlock();
    // The next in line may fit too.
    released_.notify_all();
    return TLease(this, bytes);
}

std::optional<TByteBudget::TLease> TByteBudget::TryAcquire(uint64_t bytes) {
    const std::lock_guard lock(mutex_);
    // A gap between the tickets means some request is queued, and TryAcquire does not overtake it.
    if (nextTicket_ != serving_ || !Fits(bytes)) return std::nullopt;
    held_ += bytes;
    return TLease(this, bytes);
}

uint64_t TByteBudget::Held() const {
    const std::lock_guard lock(mutex_);
    return held_;
}

void TByteBudget::Release(uint64_t bytes) {
    {
        const std::lock_guard lock(mutex_);
        // Every waiter is woken so that the one at the head of the queue checks again.
        held_ -= bytes;
    }
    released_.notify_all();
}

}  // namespace tamsel
