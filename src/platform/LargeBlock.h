// Memory for large tables (one entry per object of a file): blocks of 2 MiB and more come
// straight from the system, aligned to 2 MiB and marked for huge pages, so that filling a table
// of a few megabytes takes a couple of page faults instead of a thousand.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace tamsel {

// The size from which a block is mapped on its own (the size of a huge page).
inline constexpr size_t kLargeBlockSize = size_t{2} << 20;

// Returns `bytes` of memory; raises std::bad_alloc when there is none. Blocks smaller than
// kLargeBlockSize come from operator new.
void* AllocateLargeBlock(size_t bytes);
// Releases a block of AllocateLargeBlock; `bytes` must be the size it was asked for.
void ReleaseLargeBlock(void* block, size_t bytes) noexcept;

// A std::vector allocator over AllocateLargeBlock.
template <typename T>
struct TLargeBlockAllocator {
    using value_type = T;

    TLargeBlockAllocator() noexcept = default;
    template <typename U>
    TLargeBlockAllocator(const TLargeBlockAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLargeBlock(count * sizeof(T)));
    }
    void deallocate(T* block, size_t count) noexcept {
        ReleaseLargeBlock(block, count * sizeof(T));
    }

    template <typename U>
    bool operator==(const TLargeBlockAllocator<U>&) const noexcept {
        return true;
    }
};

template <typename T>
using TLargeVector = std::vector<T, TLargeBlockAllocator<T>>;

}  // namespace tamsel
