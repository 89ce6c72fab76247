/*
 * TBits keeps its bits in 64-bit words, index i being bit i % 64 of word i / 64; SetSize keeps
 * every bit at or past size_ clear, which Count and NextSet rely on.
 */
#include "platform/Bits.h"

#include <bit>
#include <string>

#include "platform/Exceptions.h"

namespace tamsel {

void TBits::SetSize(int64_t size) {
    if (size < 0) throw EInvalidOperation("negative bit set size");
    // Example: a size of 70 needs (70 + 63) / 64 = 2 words, and new words start at zero.
    words_.resize(static_cast<size_t>((size + 63) / 64), 0);
    // Bits beyond the new size must read clear if the set grows again.
    if (size % 64 != 0 && !words_.empty()) words_.back() &= (uint64_t{1} << (size % 64)) - 1;
    size_ = size;
}

void TBits::ThrowBadIndex(int64_t index) const {
    throw EInvalidOperation("bit index " + std::to_string(index) + " out of range 0.." +
                            std::to_string(size_ - 1));
}

int64_t TBits::NextSet(int64_t from) const {
    if (from < 0) from = 0;
    if (from >= size_) return -1;
    size_t index = static_cast<size_t>(from / 64);
    // Bits below `from` in its word are masked off: from 70 starts at word 1 with bits 0 to 5
    // cleared.
    uint64_t word = words_[index] & (~uint64_t{0} << (from % 64));
    while (word == 0) {
        if (++index == words_.size()) return -1;
        word = words_[index];
    }
    const int64_t found = static_cast<int64_t>(index) * 64 + std::countr_zero(word);
    // The bound check still guards against a bit beyond size_.
    return found < size_ ? found : -1;
}

int64_t TBits::Count() const {
    int64_t count = 0;
    for (uint64_t word : words_) count += std::popcount(word);
    return count;
}

}  // namespace tamsel
