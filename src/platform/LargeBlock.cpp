#include "platform/LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>

namespace tamsel {

namespace {

size_t RoundUp(size_t bytes) {
    return (bytes + kLargeBlockSize - 1) & ~(kLargeBlockSize - 1);
}

}  // namespace

void* AllocateLargeBlock(size_t bytes) {
    if (bytes < kLargeBlockSize) return ::operator new(bytes);
    const size_t size = RoundUp(bytes);
    if (size < bytes || size > SIZE_MAX - kLargeBlockSize) throw std::bad_alloc();
    // The system aligns mappings to pages only: map one huge page more and give back the parts
    // before and after the aligned block.
    const size_t mapped = size + kLargeBlockSize;
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(base);
    const uintptr_t aligned = (start + kLargeBlockSize - 1) & ~uintptr_t{kLargeBlockSize - 1};
    if (aligned > start) munmap(base, aligned - start);
    const uintptr_t end = aligned + size;
    if (start + mapped > end) munmap(reinterpret_cast<void*>(end), start + mapped - end);
    void* block = reinterpret_cast<void*>(aligned);
    // Only a hint: where huge pages are not available the block works with small pages.
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void ReleaseLargeBlock(void* block, size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes < kLargeBlockSize) {
        ::operator delete(block);
    } else {
        munmap(block, RoundUp(bytes));
    }
}

}  // namespace tamsel
