// The progress bar of "tamsel-cli optimise": one line on a terminal, redrawn a few times a
// second from the state that the runs in progress publish.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "optimiser/RunProgress.h"
#include "optimiser/TamselPhase.h"

namespace tamsel::cli {

class ProgressBoard {
  public:
    // What one worker's run publishes; written by the run's thread without a lock.
    class Slot : public PhaseWindow {
      public:
        void SetPhase(TRunPhase phase) override;
        // `position` (0..100) of the current pass: the bar shows the whole run's share of it.
        void SetPosition(int32_t position);

      private:
        friend class ProgressBoard;
        std::atomic<TRunPhase> phase_{TRunPhase::Examining};
        std::atomic<int> percent_{0};
        TRunProgress bar_{false};  // used by the run's thread alone
        std::string name_;         // guarded by the board's mutex
        bool active_ = false;
    };

    // Draws on `err` only when `enabled`; `files` is the number of files to optimise.
    ProgressBoard(std::ostream& err, bool enabled, size_t files, size_t workers);
    ~ProgressBoard();
    ProgressBoard(const ProgressBoard&) = delete;
    ProgressBoard& operator=(const ProgressBoard&) = delete;

    // Worker `worker` begins or ends a run on the file named `name`; `maxCompression` gives
    // the run's phases their shares of the bar.
    Slot& Begin(size_t worker, const std::string& name, bool maxCompression);
    // A finished run shows its bar full before it goes, however short it was.
    void End(size_t worker, bool finished);
    // Runs `print` with the bar wiped, so that text and bar never share a line.
    void Print(const std::function<void()>& print);

  private:
    void DrawLoop();
    // Draws the line now; the caller holds the mutex.
    void Draw();
    std::string Line() const;
    void Wipe();

    std::ostream& err_;
    const bool enabled_;
    const size_t files_;
    size_t done_ = 0;
    std::vector<std::unique_ptr<Slot>> slots_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool drawn_ = false;
    std::thread drawer_;
};

}  // namespace tamsel::cli
