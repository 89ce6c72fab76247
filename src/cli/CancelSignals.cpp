#include "cli/CancelSignals.h"

namespace tamsel::cli {

namespace {

// A signal handler can reach nothing but globals, and only lock-free atomics among them.
std::atomic<bool> cancelRequested{false};
std::atomic<int> firstSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// A later signal changes nothing: the runs are stopping already, and the status names the first.
extern "C" void RequestCancel(int number) {
    int none = 0;
    firstSignal.compare_exchange_strong(none, number);
    cancelRequested.store(true);
}

}  // namespace

CancelSignals::CancelSignals() {
    cancelRequested = false;
    firstSignal = 0;
    struct sigaction action {};
    action.sa_handler = RequestCancel;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read of the standard input that waits returns at once with EINTR.
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], nullptr, &old_[i]);
        if (old_[i].sa_handler == SIG_IGN) continue;
        caught_[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

CancelSignals::~CancelSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        if (caught_[i]) sigaction(kSignals[i], &old_[i], nullptr);
    }
}

const std::atomic<bool>& CancelSignals::Flag() {
    return cancelRequested;
}

int CancelSignals::ExitStatus() {
    return 128 + firstSignal.load();
}

}  // namespace tamsel::cli
