// A fixed set of threads that run tasks in the order given; each task's result comes back
// through a future. The threads end with the queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tamsel {

class TWorkQueue {
  public:
    // Starts one thread running `body`. Tests give one that fails on purpose.
    using TThreadStarter = std::function<std::thread(std::function<void()> body)>;

    // Starts `threads` threads (0 means one). When starting one of them throws, the threads
    // already started are stopped and joined before the exception leaves, so that no joinable
    // thread is destroyed (which would end the program).
    explicit TWorkQueue(unsigned threads, const TThreadStarter& startThread = StartThread) {
        if (threads == 0) threads = 1;
        workers_.reserve(threads);
        try {
            for (unsigned i = 0; i < threads; ++i)
                workers_.push_back(startThread([this] { Work(); }));
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~TWorkQueue() { Stop(); }
    TWorkQueue(const TWorkQueue&) = delete;
    TWorkQueue& operator=(const TWorkQueue&) = delete;

    size_t Threads() const { return workers_.size(); }

    template <typename Task>
    auto Submit(Task task) -> std::future<decltype(task())> {
        auto packaged = std::make_shared<std::packaged_task<decltype(task())()>>(std::move(task));
        auto result = packaged->get_future();
        {
            std::lock_guard lock(mutex_);
            tasks_.emplace_back([packaged] { (*packaged)(); });
        }
        ready_.notify_one();
        return result;
    }

  private:
    static std::thread StartThread(std::function<void()> body) {
        return std::thread(std::move(body));
    }

    // Lets the threads run what waits, then joins them.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        ready_.notify_all();
        for (std::thread& worker : workers_) {
            if (worker.joinable()) worker.join();
        }
    }

    void Work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool closing_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace tamsel
