// The bytes that one run may decode in all, shared by the threads that work on its streams. A
// file of a few hundred kilobytes can hold many streams that each decode to just under the
// per-stream limit; this bounds their sum, and with it the time and memory of the whole run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tamsel {

class TDecodeBudget {
  public:
    // Every file may decode this much, and larger files more: the work stays in proportion to
    // the input for real files (scans deflate a few times, text ten or so), while a small
    // hostile file stops at a gigabyte.
    static constexpr uint64_t kFloor = uint64_t{1} << 30;
    static constexpr uint64_t kPerInputByte = 32;
    static uint64_t ForInputSize(uint64_t inputSize) {
        return inputSize > kFloor / kPerInputByte ? inputSize * kPerInputByte : kFloor;
    }

    explicit TDecodeBudget(uint64_t bytes) : left_(bytes) {}
    TDecodeBudget(const TDecodeBudget&) = delete;
    TDecodeBudget& operator=(const TDecodeBudget&) = delete;

    // Takes `bytes` from what is left. When fewer are left, takes all that is (nothing more is
    // decoded by anyone after that) and gives false.
    bool Take(uint64_t bytes) {
        uint64_t left = left_.load(std::memory_order_relaxed);
        while (left >= bytes) {
            if (left_.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed)) {
                return true;
            }
        }
        left_.store(0, std::memory_order_relaxed);
        return false;
    }
    bool Spent() const { return left_.load(std::memory_order_relaxed) == 0; }

  private:
    std::atomic<uint64_t> left_;
};

// The limits of one decoding: at most `MaxSize` bytes, each also taken from `Budget` (when
// there is one) as it is made. `Exceeded` records that the decoding stopped at one of them, so
// that the caller can tell data too costly to decode from damaged data.
struct TDecodeLimits {
    size_t MaxSize = size_t{256} << 20;
    TDecodeBudget* Budget = nullptr;
    bool Exceeded = false;
};

}  // namespace tamsel
