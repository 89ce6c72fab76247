// One entry of the input's table of objects, as its cross-reference data (or a repair) lists it:
// the output table's TOutputEntry seen from the reading side.
#pragma once

#include <cstdint>

namespace tamsel {

// Unlisted (no section names the number), at an offset of the file (where "n g obj" should
// stand; for an entry listed as free, the number its offset field holds), or in an object
// stream at an index. Eight bytes, since files of millions of objects keep one per object.
// Whether an entry is free or in a stream the analyst's bit sets say, as the table is read.
class TInputEntry {
  public:
    TInputEntry() = default;  // unlisted
    static TInputEntry InFile(int64_t offset) {
        TInputEntry entry;
        entry.bits_ = static_cast<uint64_t>(offset);
        return entry;
    }
    // `container` is below the largest object count, so the entry is never the unlisted one.
    static TInputEntry InStream(int32_t container, uint32_t index) {
        TInputEntry entry;
        entry.bits_ = uint64_t{static_cast<uint32_t>(container)} << 32 | index;
        return entry;
    }

    bool Listed() const { return bits_ != kUnlisted; }
    // InFile: the offset; -1 for an unlisted entry.
    int64_t Offset() const { return static_cast<int64_t>(bits_); }
    int32_t Container() const { return static_cast<int32_t>(bits_ >> 32); }       // InStream
    uint32_t Index() const { return static_cast<uint32_t>(bits_ & 0xFFFFFFFF); }  // InStream

  private:
    static constexpr uint64_t kUnlisted = ~uint64_t{0};
    uint64_t bits_ = kUnlisted;
};

}  // namespace tamsel
