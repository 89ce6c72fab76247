/*
 * Checks the large-block allocator: blocks from the block size up are aligned to it and writable
 * to their last byte, smaller ones come from the heap, TLargeVector keeps its contents while
 * growing past the threshold, and impossible sizes throw std::bad_alloc.
 */
#include "platform/LargeBlock.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>

namespace tamsel {
namespace {

TEST(LargeBlock, LargeBlocksAreAlignedToTheirPageSizeAndUsableToTheEnd) {
    // One block, one byte more, and three blocks less 8: the memset to the last byte shows sizes
    // that are not multiples are fully usable.
    for (size_t bytes : {kLargeBlockSize, kLargeBlockSize + 1, 3 * kLargeBlockSize - 8}) {
        void* block = AllocateLargeBlock(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kLargeBlockSize, 0u) << bytes;
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(static_cast<unsigned char*>(block)[bytes - 1], 0xA5);
        ReleaseLargeBlock(block, bytes);
    }
}

TEST(LargeBlock, SmallBlocksComeFromTheHeap) {
    void* block = AllocateLargeBlock(100);
    // The allocator knows it: a block that was mapped would have no heap header to read.
    EXPECT_GE(malloc_usable_size(block), 100u);
    EXPECT_LT(malloc_usable_size(block), kLargeBlockSize);
    std::memset(block, 1, 100);
    ReleaseLargeBlock(block, 100);
    // Releasing a null block is accepted.
    ReleaseLargeBlock(nullptr, kLargeBlockSize);
}

TEST(LargeBlock, VectorsKeepTheirContentsWhileGrowingPastTheThreshold) {
    TLargeVector<int64_t> table;
    // Three blocks' worth of int64_t, so push_back grows the table from small past the threshold.
    const int64_t count = static_cast<int64_t>(3 * kLargeBlockSize / sizeof(int64_t));
    for (int64_t i = 0; i < count; ++i) table.push_back(i * 3);
    table.resize(static_cast<size_t>(count) + 10, -1);
    for (int64_t i = 0; i < count; ++i) ASSERT_EQ(table[static_cast<size_t>(i)], i * 3) << i;
    EXPECT_EQ(table.back(), -1);
    TLargeVector<int64_t> copy = table;
    EXPECT_EQ(copy, table);
    table = {};
    EXPECT_TRUE(table.empty());
}

TEST(LargeBlock, RefusesSizesBeyondTheAddressSpace) {
    TLargeBlockAllocator<int64_t> allocator;
    // SIZE_MAX/4 elements of 8 bytes exceed size_t, so the byte count cannot be formed.
    EXPECT_THROW(allocator.allocate(SIZE_MAX / 4), std::bad_alloc);
    EXPECT_THROW(AllocateLargeBlock(SIZE_MAX - 100), std::bad_alloc);
}

}  // namespace
}  // namespace tamsel
