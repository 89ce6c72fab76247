// The work queue: tasks start in the order given, results and exceptions come back through
// each task's future, and ending the queue runs what waits and never hangs.
#include "platform/WorkQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tamsel {
namespace {

using namespace std::chrono_literals;

TEST(WorkQueue, EachFutureHoldsItsOwnTasksResult) {
    TWorkQueue queue(3);
    EXPECT_EQ(queue.Threads(), 3u);
    std::vector<std::future<std::string>> results;
    results.reserve(50);
    for (int i = 0; i < 50; ++i) {
        results.push_back(queue.Submit([i] {
            std::this_thread::sleep_for(std::chrono::microseconds((50 - i) * 20));
            return "task " + std::to_string(i);
        }));
    }
    for (int i = 0; i < 50; ++i) EXPECT_EQ(results[i].get(), "task " + std::to_string(i));
}

TEST(WorkQueue, OneThreadRunsTasksInTheOrderGiven) {
    TWorkQueue queue(0);  // 0 threads means one
    EXPECT_EQ(queue.Threads(), 1u);
    std::mutex mutex;
    std::vector<int> started;
    std::vector<std::future<void>> done;
    done.reserve(20);
    for (int i = 0; i < 20; ++i) {
        done.push_back(queue.Submit([&, i] {
            const std::lock_guard lock(mutex);
            started.push_back(i);
        }));
    }
    for (auto& task : done) task.get();
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[i] = i;
    EXPECT_EQ(started, expected);
}

TEST(WorkQueue, AnExceptionTravelsThroughTheFutureAndTheThreadGoesOn) {
    TWorkQueue queue(1);
    auto failing = queue.Submit([]() -> int { throw std::runtime_error("stream 7 is damaged"); });
    auto next = queue.Submit([] { return 42; });
    try {
        failing.get();
        ADD_FAILURE() << "no exception came through";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "stream 7 is damaged");
    }
    EXPECT_EQ(next.get(), 42);
}

TEST(WorkQueue, MoveOnlyTasksAreAccepted) {
    TWorkQueue queue(2);
    auto owned = std::make_unique<std::string>("moved in");
    auto result = queue.Submit([text = std::move(owned)]() mutable { return std::move(*text); });
    EXPECT_EQ(result.get(), "moved in");
}

TEST(WorkQueue, EndingTheQueueRunsWhatWaitsAndReturns) {
    // The queue ends on a thread of its own, so that a hang fails this test instead of
    // stopping the whole program; what that thread and the tasks use outlives the test.
    struct Shared {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<void> ended;
        std::atomic<int> ran{0};
    };
    auto shared = std::make_shared<Shared>();
    auto queue = std::make_unique<TWorkQueue>(2);
    std::vector<std::future<int>> results;
    results.reserve(2);
    for (int i = 0; i < 2; ++i) {
        results.push_back(queue->Submit([shared] {
            shared->released.wait();
            return -1;
        }));
    }
    for (int i = 0; i < 100; ++i) {
        results.push_back(queue->Submit([shared, i] {
            ++shared->ran;
            return i;
        }));
    }
    auto ended = shared->ended.get_future();
    std::thread([queue = std::move(queue), shared]() mutable {
        queue.reset();
        shared->ended.set_value();
    }).detach();

    // Every task waits behind the two blocked ones: the queue cannot have ended yet.
    EXPECT_EQ(ended.wait_for(50ms), std::future_status::timeout);
    EXPECT_EQ(shared->ran.load(), 0);
    shared->release.set_value();
    ASSERT_EQ(ended.wait_for(30s), std::future_status::ready)
        << "the queue did not end with tasks waiting";
    EXPECT_EQ(shared->ran.load(), 100);
    for (int i = 0; i < 100; ++i) {
        auto& result = results[static_cast<size_t>(i) + 2];
        ASSERT_EQ(result.wait_for(0s), std::future_status::ready) << i;
        EXPECT_EQ(result.get(), i);
    }
}

// Starting the k-th thread fails (as std::thread does without resources): the threads started
// before it must be stopped and joined before the exception leaves the constructor, or
// destroying them would end the program. Each started thread counts its own end.
TEST(WorkQueue, AThreadThatFailsToStartLeavesNoThreadRunning) {
    for (unsigned failing : {0u, 1u, 3u}) {
        std::atomic<unsigned> started{0};
        std::atomic<unsigned> ended{0};
        auto startThread = [&](std::function<void()> body) {
            if (started == failing) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again),
                    "thread " + std::to_string(failing) + " not started");
            }
            ++started;
            return std::thread([&ended, body = std::move(body)] {
                body();
                ++ended;
            });
        };
        try {
            TWorkQueue queue(4, startThread);
            ADD_FAILURE() << "the queue started without thread " << failing;
        } catch (const std::system_error& error) {
            EXPECT_EQ(
                error.what(),
                "thread " + std::to_string(failing) + " not started: " +
                    std::make_error_code(std::errc::resource_unavailable_try_again).message());
        }
        EXPECT_EQ(started.load(), failing);
        EXPECT_EQ(ended.load(), failing) << "threads still running after the constructor threw";
    }
}

TEST(WorkQueue, TheThreadStarterIsAskedOncePerThread) {
    std::atomic<unsigned> asked{0};
    TWorkQueue queue(3, [&](std::function<void()> body) {
        ++asked;
        return std::thread(std::move(body));
    });
    EXPECT_EQ(asked.load(), 3u);
    EXPECT_EQ(queue.Submit([] { return 7; }).get(), 7);
}

}  // namespace
}  // namespace tamsel
