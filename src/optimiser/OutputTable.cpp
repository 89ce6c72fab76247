#include "optimiser/OutputTable.h"

#include <cstdlib>

#include "platform/Exceptions.h"

namespace tamsel {

namespace {
constexpr TMessageId kMsgZeroSize = TMessageId::ZeroSize;
constexpr TMessageId kMsgOutOfMemory = TMessageId::OutOfMemory;
}  // namespace

TOutputEntry TOutputEntry::InFile(int64_t offset) {
    TOutputEntry entry;
    entry.bits_ = static_cast<uint64_t>(offset) & ~kInStreamBit;
    return entry;
}

TOutputEntry TOutputEntry::InStream(uint32_t streamNumber, uint32_t index) {
    if (index > kMaxIndex) throw EInvalidOperation("object stream index out of range");
    TOutputEntry entry;
    entry.bits_ = kInStreamBit | (uint64_t{streamNumber} << kIndexBits) | index;
    return entry;
}

void TPDFObjMemManager::FreeBlock::operator()(TOutputEntry* block) const {
    std::free(block);
}

TPDFObjMemManager::TPDFObjMemManager(uint32_t InitialSize, uint32_t Step) {
    if (InitialSize == 0 || Step == 0) throw EInvalidOperation(kMsgZeroSize);
    items_.reset(static_cast<TOutputEntry*>(std::malloc(sizeof(TOutputEntry) * InitialSize)));
    if (!items_) throw EOutOfMemory(kMsgOutOfMemory);
    capacity_ = InitialSize;
    step_ = Step;
}

void TPDFObjMemManager::Grow() {
    if (Count < capacity_) return;
    const uint64_t wanted = uint64_t{capacity_} + step_;
    if (wanted > UINT32_MAX) throw EOutOfMemory(kMsgOutOfMemory);
    void* block = std::realloc(items_.get(), sizeof(TOutputEntry) * wanted);
    if (!block) throw EOutOfMemory(kMsgOutOfMemory);
    static_cast<void>(items_.release());  // realloc has moved or kept the old block
    items_.reset(static_cast<TOutputEntry*>(block));
    capacity_ = static_cast<uint32_t>(wanted);
}

void TPDFObjMemManager::Record(uint32_t number, TOutputEntry entry) {
    // Objects come in any order (a stream object finishes after the ones behind it), but no
    // number is skipped for good: the gaps below Count are filled before the table is written.
    while (Count < number) {
        items_.get()[Count] = TOutputEntry();
        ++Count;
        Grow();
    }
    items_.get()[number - 1] = entry;
}

}  // namespace tamsel
