// The output's table of entries: where each object written is, by its new number. A layout owns
// it and records an entry when it places an object; the cross-reference section is written
// from it.
#pragma once

#include <cstdint>
#include <memory>

namespace tamsel {

// One object's place in the output: at an offset of the file, or in an object stream at an
// index. Eight bytes, since files of millions of objects keep one per object.
class TOutputEntry {
  public:
    enum class TKind : uint8_t { InFile, InStream };

    TOutputEntry() = default;
    static TOutputEntry InFile(int64_t offset);
    static TOutputEntry InStream(uint32_t streamNumber, uint32_t index);

    TKind Kind() const { return (bits_ & kInStreamBit) != 0 ? TKind::InStream : TKind::InFile; }
    int64_t Offset() const { return static_cast<int64_t>(bits_); }  // InFile
    uint32_t StreamNumber() const { return static_cast<uint32_t>(bits_ >> kIndexBits); }
    uint32_t Index() const { return static_cast<uint32_t>(bits_ & kIndexMask); }  // InStream

    // An object stream holds at most this many objects.
    static constexpr uint32_t kMaxIndex = (uint32_t{1} << 20) - 1;

  private:
    static constexpr int kIndexBits = 20;
    static constexpr uint64_t kIndexMask = kMaxIndex;
    static constexpr uint64_t kInStreamBit = uint64_t{1} << 63;
    uint64_t bits_ = 0;
};

// The table itself, one entry per output object from number 1 on. Entry Count always exists,
// so that the object placed next (or, at the end, the cross-reference section) has its entry
// before Count is raised. One block, grown by Step entries when Count reaches the capacity.
class TPDFObjMemManager {
  public:
    // Raises EInvalidOperation when InitialSize or Step is 0, EOutOfMemory without memory.
    TPDFObjMemManager(uint32_t InitialSize, uint32_t Step);
    // Makes sure entry Count exists; raises EOutOfMemory when the block cannot grow.
    void Grow();
    // Records the entry of output object `number` (1 on): Count becomes at least `number`.
    void Record(uint32_t number, TOutputEntry entry);
    TOutputEntry* Items() { return items_.get(); }
    const TOutputEntry* Items() const { return items_.get(); }
    uint32_t Capacity() const { return capacity_; }
    uint32_t Step() const { return step_; }

    uint32_t Count = 0;  // the highest number recorded

  private:
    struct FreeBlock {
        void operator()(TOutputEntry* block) const;
    };
    std::unique_ptr<TOutputEntry, FreeBlock> items_;
    uint32_t capacity_ = 0;
    uint32_t step_ = 0;
};

}  // namespace tamsel
