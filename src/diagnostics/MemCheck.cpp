#include "diagnostics/MemCheck.h"

#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

// The start of the program file's image and the end of its code, set by the linker. Hidden, so
// that they name this program file even when a library offers symbols of the same name.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name is the linker's
extern "C" const char __ehdr_start[] __attribute__((visibility("hidden")));
extern "C" const char etext[] __attribute__((visibility("hidden")));

namespace tamsel {

namespace {

constexpr char kWarningTitle[] = "メモリーリークエラー";
constexpr char kWarningMessage[] = " 回メモリーを解放し忘れています";

// The libraries that the program loads (the window system above all) keep some blocks until
// the process ends, by design. Only blocks that the program file's own code asks for are
// counted, so that the check speaks of our memory alone. Every block carries a header that
// says whether it was counted, because a counted block may be released by library code (a
// widget that its parent deletes) and a library's block by ours.
constexpr uint32_t kCountedTag = 0x4d43'0001;
constexpr uint32_t kForeignTag = 0x4d43'0000;

struct BlockHeader {
    uint32_t tag;
    uint32_t offset;  // from the start of the allocator's block to the caller's block
};

// The header sits right in front of the caller's block, in room that keeps the caller's
// block aligned as operator new promises.
constexpr size_t kHeaderRoom = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
static_assert(sizeof(BlockHeader) <= kHeaderRoom);

std::atomic<int32_t> blockCount{0};
// Set once the exit check has run: from then on nothing is counted.
std::atomic<bool> checkDone{false};

bool IsOwnCode(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    return at >= reinterpret_cast<uintptr_t>(__ehdr_start) &&
           at < reinterpret_cast<uintptr_t>(etext);
}

// One request to the C allocator for `size` bytes aligned to `alignment`; null when refused.
void* Allocate(size_t size, size_t alignment, const void* caller) noexcept {
    const size_t room = alignment > kHeaderRoom ? alignment : kHeaderRoom;
    if (room > UINT32_MAX || size > SIZE_MAX - room) return nullptr;
    void* base = nullptr;
    if (room > kHeaderRoom) {
        if (posix_memalign(&base, room, room + size) != 0) return nullptr;
    } else {
        base = std::malloc(room + size);
        if (base == nullptr) return nullptr;
    }
    char* block = static_cast<char*>(base) + room;
    const bool counted = !checkDone.load(std::memory_order_relaxed) && IsOwnCode(caller);
    const BlockHeader header{counted ? kCountedTag : kForeignTag, static_cast<uint32_t>(room)};
    std::memcpy(block - kHeaderRoom, &header, sizeof header);
    if (counted) blockCount.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void Release(void* block) noexcept {
    if (block == nullptr) return;
    char* at = static_cast<char*>(block);
    BlockHeader header;
    std::memcpy(&header, at - kHeaderRoom, sizeof header);
    if (header.tag == kCountedTag) blockCount.fetch_sub(1, std::memory_order_relaxed);
    std::free(at - header.offset);
}

// operator new's contract: ask the new-handler for room until the allocator agrees, and throw
// bad_alloc when there is no handler.
void* AllocateOrThrow(size_t size, size_t alignment, const void* caller) {
    for (;;) {
        if (void* block = Allocate(size, alignment, caller)) return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* AllocateOrNull(size_t size, size_t alignment, const void* caller) noexcept {
    try {
        return AllocateOrThrow(size, alignment, caller);
    } catch (...) {
        return nullptr;
    }
}

// Writes the digits of n in front of `end`; returns the first character written.
char* WriteCountText(int32_t n, char* end) {
    static constexpr char kDigits[] = "0123456789";
    int64_t rest = n < 0 ? -static_cast<int64_t>(n) : n;
    char* first = end;
    while (rest != 0) {
        *--first = kDigits[rest % 10];
        rest /= 10;
    }
    if (n < 0) *--first = '-';
    return first;
}

constexpr size_t kCountTextRoom = 11;  // "-2147483648"

// Constructed before every other object of the program that has a constructor, so destroyed
// after all of them: the check sees what they left behind. It allocates nothing, and writes to
// standard error, since no window system is left at this point.
class ExitCheck {
  public:
    ExitCheck() noexcept {}
    ~ExitCheck() {
        checkDone.store(true);
        const int32_t count = blockCount.load();
        if (count <= 0) return;
        char digits[kCountTextRoom];
        char* end = digits + sizeof digits;
        char* first = WriteCountText(count, end);
        char separator[] = ": ";
        char newline[] = "\n";
        iovec parts[] = {
            {const_cast<char*>(kWarningTitle), sizeof kWarningTitle - 1},
            {separator, sizeof separator - 1},
            {first, static_cast<size_t>(end - first)},
            {const_cast<char*>(kWarningMessage), sizeof kWarningMessage - 1},
            {newline, sizeof newline - 1},
        };
        [[maybe_unused]] ssize_t written = writev(STDERR_FILENO, parts, std::size(parts));
    }
    ExitCheck(const ExitCheck&) = delete;
    ExitCheck& operator=(const ExitCheck&) = delete;
};

__attribute__((init_priority(101))) ExitCheck exitCheck;

}  // namespace

int32_t BlockCount() {
    return blockCount.load();
}

std::string CountToText(int32_t n) {
    char digits[kCountTextRoom];
    char* end = digits + sizeof digits;
    return std::string(WriteCountText(n, end), end);
}

std::string LeakWarningText(int32_t count) {
    return std::string(kWarningTitle) + ": " + CountToText(count) + kWarningMessage;
}

}  // namespace tamsel

// The replaced forms. Each passes on its own caller, since a form that called another would
// make every block look as if this file had asked for it.
#define TAMSEL_CALLER __builtin_return_address(0)

void* operator new(size_t size) {
    return tamsel::AllocateOrThrow(size, 0, TAMSEL_CALLER);
}
void* operator new[](size_t size) {
    return tamsel::AllocateOrThrow(size, 0, TAMSEL_CALLER);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return tamsel::AllocateOrNull(size, 0, TAMSEL_CALLER);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return tamsel::AllocateOrNull(size, 0, TAMSEL_CALLER);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return tamsel::AllocateOrThrow(size, static_cast<size_t>(alignment), TAMSEL_CALLER);
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return tamsel::AllocateOrThrow(size, static_cast<size_t>(alignment), TAMSEL_CALLER);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return tamsel::AllocateOrNull(size, static_cast<size_t>(alignment), TAMSEL_CALLER);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return tamsel::AllocateOrNull(size, static_cast<size_t>(alignment), TAMSEL_CALLER);
}

// The header knows where the allocator's block starts, so every form of delete is the same.
void operator delete(void* block) noexcept {
    tamsel::Release(block);
}
void operator delete[](void* block) noexcept {
    tamsel::Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    tamsel::Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    tamsel::Release(block);
}
void operator delete(void* block, size_t) noexcept {
    tamsel::Release(block);
}
void operator delete[](void* block, size_t) noexcept {
    tamsel::Release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    tamsel::Release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    tamsel::Release(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    tamsel::Release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    tamsel::Release(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept {
    tamsel::Release(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
    tamsel::Release(block);
}
