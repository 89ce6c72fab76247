#include "platform/KeyState.h"

#include <atomic>

namespace tamsel {

namespace {
// Process-wide like the keyboard it stands for; lock-free so that a signal handler may set it.
std::atomic<bool> escapePressed{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void SignalEscapeKey() {
    escapePressed.store(true, std::memory_order_relaxed);
}

bool GetAsyncEscapeKeyState() {
    return escapePressed.exchange(false, std::memory_order_relaxed);
}

}  // namespace tamsel
