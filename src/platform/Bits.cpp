#include "platform/Bits.h"

#include <bit>
#include <string>

#include "platform/Exceptions.h"

namespace tamsel {

namespace {
void CheckIndex(int64_t index, int64_t size) {
    if (index < 0 || index >= size) {
        throw EInvalidOperation("bit index " + std::to_string(index) + " out of range 0.." +
                                std::to_string(size - 1));
    }
}
}  // namespace

void TBits::SetSize(int64_t size) {
    if (size < 0) throw EInvalidOperation("negative bit set size");
    words_.resize(static_cast<size_t>((size + 63) / 64), 0);
    // Bits beyond the new size must read clear if the set grows again.
    if (size % 64 != 0 && !words_.empty()) words_.back() &= (uint64_t{1} << (size % 64)) - 1;
    size_ = size;
}

bool TBits::Get(int64_t index) const {
    CheckIndex(index, size_);
    return (words_[static_cast<size_t>(index / 64)] >> (index % 64)) & 1;
}

void TBits::Set(int64_t index, bool value) {
    CheckIndex(index, size_);
    uint64_t& word = words_[static_cast<size_t>(index / 64)];
    const uint64_t bit = uint64_t{1} << (index % 64);
    word = value ? (word | bit) : (word & ~bit);
}

int64_t TBits::Count() const {
    int64_t count = 0;
    for (uint64_t word : words_) count += std::popcount(word);
    return count;
}

}  // namespace tamsel
