#include "platform/Bits.h"

#include <bit>
#include <string>

#include "platform/Exceptions.h"

namespace tamsel {

void TBits::SetSize(int64_t size) {
    if (size < 0) throw EInvalidOperation("negative bit set size");
    words_.resize(static_cast<size_t>((size + 63) / 64), 0);
    // Bits beyond the new size must read clear if the set grows again.
    if (size % 64 != 0 && !words_.empty()) words_.back() &= (uint64_t{1} << (size % 64)) - 1;
    size_ = size;
}

void TBits::ThrowBadIndex(int64_t index) const {
    throw EInvalidOperation("bit index " + std::to_string(index) + " out of range 0.." +
                            std::to_string(size_ - 1));
}

int64_t TBits::Count() const {
    int64_t count = 0;
    for (uint64_t word : words_) count += std::popcount(word);
    return count;
}

}  // namespace tamsel
