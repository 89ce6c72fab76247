// A growable set of bits, indexed from 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tamsel {

class TBits {
  public:
    TBits() = default;
    explicit TBits(int64_t size) { SetSize(size); }

    int64_t Size() const { return size_; }
    // Grows or shrinks the set; new bits are clear.
    void SetSize(int64_t size);
    // Get and Set sit in every object loop of a run, so their usual case is inline.
    bool Get(int64_t index) const {
        if (index < 0 || index >= size_) ThrowBadIndex(index);
        return (words_[static_cast<size_t>(index / 64)] >> (index % 64)) & 1;
    }
    void Set(int64_t index, bool value = true) {
        if (index < 0 || index >= size_) ThrowBadIndex(index);
        uint64_t& word = words_[static_cast<size_t>(index / 64)];
        const uint64_t bit = uint64_t{1} << (index % 64);
        word = value ? (word | bit) : (word & ~bit);
    }
    void Clear(int64_t index) { Set(index, false); }
    // Number of set bits.
    int64_t Count() const;
    // The first set bit at `from` or after, -1 when there is none: a walk over a sparse set
    // passes 64 clear bits at a time.
    int64_t NextSet(int64_t from) const;

  private:
    [[noreturn]] void ThrowBadIndex(int64_t index) const;

    std::vector<uint64_t> words_;
    int64_t size_ = 0;
};

}  // namespace tamsel
