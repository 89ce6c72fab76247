/*
 * Holds a growable array of 64-bit entries in a malloc'd block that FreeBlock frees with
 * std::free. The constructor allocates InitialSize entries, and Grow adds Step more only once
 * Count has reached capacity. Zero sizes, a capacity past 32 bits and failed allocations all
 * throw.
 */
#include <cstdlib>

#include "optimiser/Tamsel.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {
constexpr const char* kMsgZeroSize = "初期サイズは0にはできません。";
constexpr const char* kMsgOutOfMemory = "メモリが不足しています。";
}  // namespace

void TPDFObjMemManager::FreeBlock::operator()(int64_t* block) const {
    std::free(block);
}

TPDFObjMemManager::TPDFObjMemManager(uint32_t InitialSize, uint32_t Step) {
    if (InitialSize == 0 || Step == 0) throw EInvalidOperation(kMsgZeroSize);
    items_.reset(static_cast<int64_t*>(std::malloc(sizeof(int64_t) * InitialSize)));
    if (!items_) throw EOutOfMemory(kMsgOutOfMemory);
    capacity_ = InitialSize;
    step_ = Step;
}

void TPDFObjMemManager::Grow() {
    if (Count < capacity_) return;
    // The sum is taken in 64 bits so that it cannot wrap. For example, a capacity of 4,294,967,000
    // plus a step of 1,000 exceeds UINT32_MAX and throws rather than shrinking the array.
    const uint64_t wanted = uint64_t{capacity_} + step_;
    if (wanted > UINT32_MAX) throw EOutOfMemory(kMsgOutOfMemory);
    void* block = std::realloc(items_.get(), sizeof(int64_t) * wanted);
    if (!block) throw EOutOfMemory(kMsgOutOfMemory);
    // Ownership is released without freeing because realloc has already taken the old block. If
    // realloc failed, the throw above leaves items_ still owning the untouched old block.
    static_cast<void>(items_.release());  // realloc has moved or kept the old block
    items_.reset(static_cast<int64_t*>(block));
    capacity_ = static_cast<uint32_t>(wanted);
}

}  // namespace tamsel
