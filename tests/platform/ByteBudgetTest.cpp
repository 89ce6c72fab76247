// The byte budget: threads that hold bytes at once never hold more than the limit, except one
// request larger than the limit that holds them alone; nobody waits for ever.
#include "platform/ByteBudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"

namespace tamsel {
namespace {

using namespace std::chrono_literals;

// What the holders themselves count: the bytes held at any moment, and the largest sum seen
// while more than one lease was held.
struct Holdings {
    std::mutex mutex;
    uint64_t held = 0;
    int holders = 0;
    uint64_t peakShared = 0;  // largest sum with two holders or more
    uint64_t peakAlone = 0;   // largest lease held alone

    void Take(uint64_t bytes) {
        const std::lock_guard lock(mutex);
        held += bytes;
        ++holders;
        if (holders > 1) peakShared = std::max(peakShared, held);
        if (holders == 1) peakAlone = std::max(peakAlone, held);
    }
    void Give(uint64_t bytes) {
        const std::lock_guard lock(mutex);
        held -= bytes;
        --holders;
    }
};

TEST(ByteBudget, ConcurrentHoldersStayWithinTheLimitAndAnOversizeRequestPassesAlone) {
    constexpr uint64_t kLimit = 1000;
    TByteBudget budget(kLimit);
    Holdings holdings;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            std::uniform_int_distribution<uint64_t> size(1, 400);
            for (int i = 0; i < 300; ++i) {
                // Now and then one larger than the whole budget.
                const uint64_t bytes = (i % 97 == 0 && t % 2 == 0) ? 2500 : size(random);
                TByteBudget::TLease lease = budget.Acquire(bytes);
                holdings.Take(bytes);
                std::this_thread::sleep_for(std::chrono::microseconds(bytes % 50));
                holdings.Give(bytes);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_LE(holdings.peakShared, kLimit);
    EXPECT_GT(holdings.peakShared, 400u) << "the holders never overlapped: the test shows nothing";
    EXPECT_EQ(holdings.peakAlone, 2500u) << "the oversize requests never ran";
    EXPECT_EQ(budget.Held(), 0u);
}

TEST(ByteBudget, TryAcquireTakesWhatFitsAndNeverWaits) {
    TByteBudget budget(100);
    auto first = budget.TryAcquire(60);
    ASSERT_TRUE(first);
    EXPECT_FALSE(budget.TryAcquire(41));
    auto second = budget.TryAcquire(40);
    ASSERT_TRUE(second);
    EXPECT_EQ(budget.Held(), 100u);
    first.reset();
    second.reset();
    EXPECT_EQ(budget.Held(), 0u);
    // Nothing held: a request above the limit passes alone.
    auto oversize = budget.TryAcquire(500);
    ASSERT_TRUE(oversize);
    EXPECT_FALSE(budget.TryAcquire(1));
}

TEST(ByteBudget, AWaitingRequestGoesOnWhenEnoughIsReleased) {
    TByteBudget budget(100);
    std::optional<TByteBudget::TLease> held = budget.Acquire(80);
    auto waiting = std::async(std::launch::async, [&] { return budget.Acquire(30).Bytes(); });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    // A moved lease still holds its bytes; only its end releases them.
    TByteBudget::TLease moved = std::move(*held);
    held.reset();
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    moved = TByteBudget::TLease();
    ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 30u);
    EXPECT_EQ(budget.Held(), 0u);
}

// A large request that waits for the held bytes to go is not overtaken by small ones that would
// fit now: otherwise a stream larger than the budget could wait as long as other runs go on.
TEST(ByteBudget, AWaitingRequestIsNotOvertaken) {
    TByteBudget budget(100);
    std::optional<TByteBudget::TLease> held = budget.Acquire(10);
    auto large = std::async(std::launch::async, [&] { return budget.Acquire(500).Bytes(); });
    // Until the large request waits, a small one may pass; from then on none.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto probe = budget.TryAcquire(10);
        if (!probe) break;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(budget.TryAcquire(10)) << "a small request overtook the waiting large one";
    auto small = std::async(std::launch::async, [&] { return budget.Acquire(10).Bytes(); });
    EXPECT_EQ(small.wait_for(50ms), std::future_status::timeout);
    held.reset();
    ASSERT_EQ(large.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(large.get(), 500u);
    ASSERT_EQ(small.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(small.get(), 10u);
    EXPECT_EQ(budget.Held(), 0u);
}

TEST(ByteBudget, AZeroLimitIsRefused) {
    EXPECT_THROW(TByteBudget(0), EInvalidOperation);
}

}  // namespace
}  // namespace tamsel
