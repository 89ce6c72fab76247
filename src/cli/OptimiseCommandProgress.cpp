/*
 * Tracks the runs of a batch on one terminal line. A worker takes its Slot from Begin, publishes
 * phase and position through it without a lock, and gives it back with End. When enabled, a
 * drawing thread redraws the line every 100 ms until the board is destroyed. Print wipes the line
 * before other text is written. The mutex guards names, active flags, the done count and whether a
 * line is on screen; phase and percent are atomics that the drawer reads.
 */
#include "cli/OptimiseCommandProgress.h"

#include <chrono>
#include <ostream>

#include "cli/Translate.h"

namespace tamsel::cli {

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 20;

std::string NamePart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

void ProgressBoard::Slot::SetPhase(TRunPhase phase) {
    phase_.store(phase, std::memory_order_relaxed);
}

void ProgressBoard::Slot::SetPosition(int32_t position) {
    // The run's own TRunProgress turns the pass position into the whole run's percent, weighted by
    // the current phase.
    percent_.store(bar_.Value(phase_.load(std::memory_order_relaxed), position),
                   std::memory_order_relaxed);
}

ProgressBoard::ProgressBoard(std::ostream& err, bool enabled, size_t files, size_t workers)
    : err_(err), enabled_(enabled), files_(files) {
    // Slots sit behind unique_ptr and are all made here, so the reference that Begin returns stays
    // valid for the board's life.
    for (size_t i = 0; i < workers; ++i) slots_.push_back(std::make_unique<Slot>());
    if (enabled_) drawer_ = std::thread([this] { DrawLoop(); });
}

ProgressBoard::~ProgressBoard() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that the drawer's wait predicate cannot miss it.
        stopping_ = true;
    }
    wake_.notify_all();
    if (drawer_.joinable()) drawer_.join();
    std::lock_guard lock(mutex_);
    // Runs after the join, so the drawer cannot redraw the line once it has been erased.
    Wipe();
}

ProgressBoard::Slot& ProgressBoard::Begin(size_t worker, const std::string& name,
                                          bool maxCompression) {
    std::lock_guard lock(mutex_);
    Slot& slot = *slots_.at(worker);
    slot.name_ = NamePart(name);
    slot.phase_ = TRunPhase::Examining;
    slot.percent_ = 0;
    slot.bar_ = TRunProgress(maxCompression);
    slot.active_ = true;
    // Draw does nothing when the board is disabled, so Begin and End work the same without a
    // terminal.
    Draw();  // at once, so that even a short run shows
    return slot;
}

void ProgressBoard::End(size_t worker, bool finished) {
    std::lock_guard lock(mutex_);
    Slot& slot = *slots_.at(worker);
    if (finished) {
        slot.percent_ = 100;
        Draw();
    }
    slot.active_ = false;
    // Counts every ended run, failed or not, for the "(done/files)" prefix.
    ++done_;
}

void ProgressBoard::Print(const std::function<void()>& print) {
    std::lock_guard lock(mutex_);
    Wipe();
    print();
}

void ProgressBoard::Wipe() {
    if (!drawn_) return;
    err_ << "\r\033[K" << std::flush;
    drawn_ = false;
}

void ProgressBoard::DrawLoop() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kRedrawEvery, [this] { return stopping_; })) Draw();
}

void ProgressBoard::Draw() {
    if (!enabled_) return;
    const std::string line = Line();
    if (line.empty()) return;
    // Carriage return plus erase-to-end-of-line, so the new line fully covers the old one.
    err_ << "\r\033[K" << line << std::flush;
    drawn_ = true;
}

std::string ProgressBoard::Line() const {
    std::vector<const Slot*> active;
    for (const auto& slot : slots_) {
        if (slot->active_) active.push_back(slot.get());
    }
    if (active.empty()) return "";
    // Only for batches, for example "(2/5) " after two of five files have ended.
    const std::string count =
        files_ > 1 ? "(" + std::to_string(done_) + "/" + std::to_string(files_) + ") " : "";
    if (active.size() == 1) {
        const Slot& slot = *active.front();
        const int percent = slot.percent_.load(std::memory_order_relaxed);
        // With 37 percent: 37 * 20 / 100 = 7 '#' and 13 '.'.
        const int filled = percent * kBarWidth / 100;
        return count + Render(TMessage{PhaseMessage(slot.phase_), {}, 0}) + " [" +
               std::string(static_cast<size_t>(filled), '#') +
               std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] " +
               std::to_string(percent) + "% " + slot.name_;
    }
    std::string line = count;
    for (size_t i = 0; i < active.size(); ++i) {
        const Slot& slot = *active[i];
        line += (i ? ", " : "") + slot.name_ +
                (slot.phase_ == TRunPhase::Examining ? Tr(" examining ") : Tr(" optimising ")) +
                std::to_string(slot.percent_.load(std::memory_order_relaxed)) + "%";
    }
    return line;
}

}  // namespace tamsel::cli
