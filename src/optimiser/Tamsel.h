// TTamsel: writes the optimised copy of an analysed PDF file.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/PDFAnalyst.h"
#include "platform/FileStream.h"
#include "platform/PhaseWindow.h"

namespace tamsel {

// What a run did.
struct TCleanResult {
    bool Cancelled = true;
    bool MetadataRemoved = false;
    int32_t UnusedObjects = -1;
    int64_t SizeDecrease = 0;  // input size minus output size as written so far
};

// Progress callback: Min 0, Max 100, Position the percentage of the current pass, Finished true
// on the last call of a run.
using TProgressProc =
    std::function<void(int32_t Min, int32_t Max, int32_t Position, bool Finished)>;

// Phase texts shown while a run works.
inline constexpr const char* kPhaseExamining = "PDFファイルを調査中・・・。";
inline constexpr const char* kPhaseOptimising = "PDFファイルを最適化中・・・。";

// The table of output offsets, one entry per object written; entry Count is always there.
class TPDFObjMemManager {
  public:
    TPDFObjMemManager(uint32_t InitialSize, uint32_t Step);
    void Grow();
    int64_t* Items() { return items_.data(); }
    uint32_t Count = 0;
    uint32_t Capacity() const { return static_cast<uint32_t>(items_.size()); }

  private:
    std::vector<int64_t> items_;
    uint32_t step_;
};

class TTamsel {
  public:
    // One run. CancelFlag may be null; Progress and PhaseWindow may be empty.
    void Execute(TPDFAnalyst* Analyst, const std::string& OutputName,
                 const std::atomic<bool>* CancelFlag, const TProgressProc& Progress,
                 PhaseWindow* PhaseWindow, TCleanResult& CleanResult);

    // Pieces of a run, public so that tests can drive them one at a time.
    void MarkReferences(int32_t n, TBits& marked);
    void CopyObject(int32_t n, TFileStream& output);
    void WriteXRef(TFileStream& output);
    // New number of input object n, or -1 when n does not survive.
    int32_t NewNumber(int32_t n) const;

    TPDFAnalyst* Analyst = nullptr;
    std::unique_ptr<TPDFObjMemManager> Manager;

  private:
    std::vector<int32_t> oldNumbers_;  // input number of each survivor, in copy order
    std::vector<int32_t> newNumbers_;  // input number -> new number, -1 when none
};

// Returns when no file `fileName` exists or it may be overwritten; raises EFCreateError
// otherwise. `input`, when given, is the open input: a name that leads to it is refused too.
void CheckWritable(const std::string& fileName, const TFileStream* input = nullptr);

}  // namespace tamsel
