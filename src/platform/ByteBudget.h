// A limit on the bytes that several threads hold at once: each asks for its bytes before it
// takes them into memory and gives them back when it lets them go. A request larger than the
// whole budget is let through alone, so that nothing waits for ever. Waiting requests are served
// in the order they came, and none is overtaken: a large one is not starved by small ones that
// keep fitting. A thread that waits must hold nothing, or it may wait for itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace tamsel {

class TByteBudget {
  public:
    // Bytes held until the lease ends (or is moved on).
    class TLease {
      public:
        TLease() = default;
        TLease(TLease&& other) noexcept;
        TLease& operator=(TLease&& other) noexcept;
        ~TLease();
        TLease(const TLease&) = delete;
        TLease& operator=(const TLease&) = delete;

        uint64_t Bytes() const { return bytes_; }

      private:
        friend class TByteBudget;
        TLease(TByteBudget* budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        TByteBudget* budget_ = nullptr;
        uint64_t bytes_ = 0;
    };

    // Raises EInvalidOperation for a limit of 0.
    explicit TByteBudget(uint64_t limit);
    TByteBudget(const TByteBudget&) = delete;
    TByteBudget& operator=(const TByteBudget&) = delete;

    // Waits until the requests before it are served and `bytes` fit beside what is held (or
    // nothing is held), then holds them.
    TLease Acquire(uint64_t bytes);
    // Holds `bytes` when no request waits and they fit now (or nothing is held); never waits.
    std::optional<TLease> TryAcquire(uint64_t bytes);

    uint64_t Limit() const { return limit_; }
    uint64_t Held() const;

  private:
    bool Fits(uint64_t bytes) const { return held_ == 0 || held_ + bytes <= limit_; }
    void Release(uint64_t bytes);

    const uint64_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    uint64_t held_ = 0;
    // Tickets of waiting requests: the next one to give out, and the one served next.
    uint64_t nextTicket_ = 0;
    uint64_t serving_ = 0;
};

}  // namespace tamsel
