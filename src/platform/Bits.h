// A growable set of bits, indexed from 0.
#pragma once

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
    bool Get(int64_t index) const;
    void Set(int64_t index, bool value = true);
    void Clear(int64_t index) { Set(index, false); }
    // Number of set bits.
    int64_t Count() const;

  private:
    std::vector<uint64_t> words_;
    int64_t size_ = 0;
};

}  // namespace tamsel
