// TTamsel: writes the optimised copy of an analysed PDF file. One call of Execute is one run: it
// keeps the objects that something refers to, drops the catalogue's metadata stream and every
// comment, renumbers the survivors 1..n and ends the file with one fresh cross-reference table.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/ObjectReader.h"
#include "analysis/PDFAnalyst.h"
#include "images/ImageMode.h"
#include "optimiser/ObjectRenderer.h"
#include "optimiser/RunPlan.h"
#include "optimiser/TamselPhase.h"
#include "optimiser/TamselWriteRefusal.h"
#include "platform/Bits.h"
#include "platform/FileStream.h"
#include "platform/LargeBlock.h"

namespace tamsel {

class TCompressionPool;

// What a run did.
struct TCleanResult {
    bool Cancelled = true;
    bool MetadataRemoved = false;
    int32_t UnusedObjects = -1;
    int64_t SizeDecrease = 0;     // input size minus output size as written so far
    bool MaxCompression = false;  // the run was the strongest
    // The file claims PDF/A conformance, so its catalogue's metadata stream was kept.
    bool MetadataKeptForPdfA = false;
    // The strongest run only: streams written smaller than they came, and objects written once
    // for several equal ones, with the bytes each saved.
    int32_t StreamsRecompressed = 0;
    int64_t BytesSavedByCompression = 0;
    // The images among those streams (JPEG written again, other image data compressed anew),
    // and the part of the bytes above that they saved.
    int32_t ImagesRecompressed = 0;
    int64_t BytesSavedByImages = 0;
    int32_t DuplicatesMerged = 0;
    int64_t BytesSavedByMerging = 0;
    // Streams written whose /Length ran past their "endstream": their data ends there.
    int32_t StreamsCut = 0;
    // The input was signed and optimised all the same: its signatures no longer hold.
    bool SignaturesVoided = false;
    // The output is encrypted as the input was.
    bool Encrypted = false;
    // The output is linearized ("Fast Web View").
    bool Linearized = false;
    // The input's table of objects was rebuilt by scanning it; the reason is what was wrong.
    bool Repaired = false;
    TMessage RepairReason{};
    // The strongest run only: font programs written in a smaller form (Type 1 as CFF, TrueType
    // without unused tables), and the bytes their objects lost in all.
    int32_t FontsConverted = 0;
    int64_t BytesSavedByFonts = 0;
    // The strongest run only: font programs written as they came because their conversion
    // failed (its work budget ran out, or it threw).
    int32_t FontsKeptUnchanged = 0;
    // The strongest run only: streams written as they came because the work on them would pass
    // a limit (the stream's or the file's bytes to decode, a JPEG's scans) or threw. The report
    // counts these and the fonts above as one.
    int32_t ObjectsKeptUnchanged = 0;
    // Lossy images (--images other than lossless): the preset used, images written at a lower
    // resolution and images written anew as JPEG, the bytes they saved (apart from the other
    // levers'), the lowest SSIM of a re-encoded image against its source at its new size (1
    // when none was), and the images drawn that the lever cannot carry through.
    TImageMode ImageMode = TImageMode::Lossless;
    int32_t ImagesResampled = 0;
    int32_t ImagesReencoded = 0;
    int64_t BytesSavedByLossyImages = 0;
    double LowestImageSsim = 1;
    int32_t ImagesLeft = 0;
};

// The objects that the strongest run wrote as they came for want of budget or through a fault:
// the report's and the command line's one count.
inline int64_t KeptUnchanged(const TCleanResult& result) {
    return int64_t{result.ObjectsKeptUnchanged} + result.FontsKeptUnchanged;
}

// Progress callback: Min 0, Max 100, Position the percentage of the current pass, Finished true
// on the last call of a run.
using TProgressProc =
    std::function<void(int32_t Min, int32_t Max, int32_t Position, bool Finished)>;

// Messages of a run.
inline constexpr TMessageId kMsgNoAnalyst = TMessageId::NoAnalyst;
inline constexpr TMessageId kMsgUnsupported = TMessageId::Unsupported;
inline constexpr TMessageId kMsgSigned = TMessageId::Signed;

// How the output stores its objects. Preserve writes a file that used object streams or
// cross-reference streams in that form again, any other file classically; Generate writes every
// file in that form; Disable writes every file classically.
enum class TObjectStreamMode { Preserve, Generate, Disable };

// Whether the output is linearized ("Fast Web View"). Preserve linearizes the strongest run's
// output of a linearized input and nothing else; Always and Never do as they say.
enum class TLinearizeMode { Preserve, Always, Never };

struct TLinearPlan;

class TTamsel {
  public:
    TTamsel();
    ~TTamsel();
    TTamsel(const TTamsel&) = delete;
    TTamsel& operator=(const TTamsel&) = delete;

    // One run. CancelFlag may be null; Progress and PhaseWindow may be empty. Only CancelFlag
    // stops a run, read after each progress call and once more before the output takes its
    // name (so never without a callback). The output is written beside OutputName under a
    // temporary name and takes that name only when the run has completed; a cancelled or
    // failed run leaves whatever existed under OutputName.
    void Execute(TPDFAnalyst* Analyst, const std::string& OutputName,
                 const std::atomic<bool>* CancelFlag, const TProgressProc& Progress,
                 PhaseWindow* PhaseWindow, TCleanResult& CleanResult);

    // Pieces of a run, public so that tests can drive them one at a time.

    // Sets in `marked` every object that object n refers to. Returns false, scanning nothing,
    // when the bytes at n's offset are not n's own header "n g obj". Reads through a reader of
    // its own.
    bool MarkReferences(int32_t n, TBits& marked);
    // Writes object n as output object `number` with its references renumbered, "/Metadata"
    // references and comments left out. Reads through a reader of its own.
    void CopyObject(int32_t n, uint32_t number, TFileStream& output);
    // New number of input object n, or -1 when n does not survive. Constant time; the table of
    // the last run stays readable until the next one.
    int32_t NewNumber(int32_t n) const;
    // The strongest run writes a /Length that names an object holding a positive integer as
    // that integer, so that the object goes unless something else names it: true for such a
    // reference to `target` through which `length` was read. The marking walk and the copier
    // both ask here, so that no output names an object that was left out.
    bool WritesLengthDirectly(int32_t target, int32_t length) const;

    TPDFAnalyst* Analyst = nullptr;
    TObjectStreamMode ObjectStreams = TObjectStreamMode::Preserve;
    TLinearizeMode Linearize = TLinearizeMode::Preserve;
    // The strongest run: only what the trailer reaches survives, every file gets object
    // streams, streams are compressed anew where that makes them smaller, equal objects are
    // written once.
    bool MaxCompression = false;
    // The strongest run writes JPEG data again as baseline JPEG only, never progressive (some
    // printers need the whole image's coefficients in memory for progressive data).
    bool BaselineJpeg = false;
    // Threads for the strongest run's compression; 0 for the number of cores. Used only when
    // the run makes its own pool.
    unsigned Threads = 0;
    // The strongest run's compression threads and byte budget, shared with other runs (a
    // batch); without one the run makes its own of `Threads` threads.
    std::shared_ptr<TCompressionPool> CompressionPool;
    // A signed file is refused (kMsgSigned) unless the user agreed to invalidate its signature.
    bool AllowSigned = false;
    // Keeps the catalogue's metadata stream of any file, as a PDF/A file always keeps it.
    bool KeepMetadata = false;
    // Writes an encrypted input without encryption; otherwise the output keeps the input's.
    bool Decrypt = false;
    // The strongest run leaves every font program as it came.
    bool KeepFonts = false;
    // Lossy images: resampled and re-encoded as these settings say (lossless by default). A
    // lever of its own: it works with or without MaxCompression, and touches image streams
    // only.
    TLossySettings Images;
    // The hash by which the strongest run finds objects that may be equal; each candidate is
    // then compared byte for byte. Empty for the run's own; tests put a colliding one here.
    using TMergeHash = std::function<uint64_t(std::string_view)>;
    TMergeHash MergeHash;

    using TMarkFindings = ::tamsel::TMarkFindings;

  private:
    struct RunState;

    // The passes' own forms of MarkReferences and CopyObject: they read through the pass's
    // reader, which then stands where the object ended: in its read buffer when the next object
    // follows in the file.
    bool MarkObject(TObjectReader& reader, int32_t n, TBits& marked);
    // Marks only what the trailer reaches, walking references from /Root and /Info.
    void MarkReachable(TObjectReader& reader, TBits& marked);
    TRenderedObject CopyObjectAndMoveOn(int32_t n, uint32_t number, TFileStream& output);
    void NumberSurvivors(const TBits& marked);
    // New numbers are the survivors' ranks in input order.
    bool NumbersFollowInput() const;
    // The strongest run: finds equal objects and renumbers so that each is written once.
    bool MergeDuplicates(RunState& run, const TBits& marked);
    // Object n as the copier writes it with the current numbers, and its stream data's length.
    std::string CopiedText(int32_t n, TFileStream& scratch, int64_t& dataLength);
    bool RunPasses(RunState& run);
    // The strongest run: converts the font programs that survive into the plan, before any
    // object is written (a descriptor may come before the program it names), on the pool's
    // threads.
    void ConvertFonts(RunState& run, TCompressionPool& pool);
    bool WritesModernLayout() const;
    // The output is to be linearized (the plan may still find the file unfit).
    bool WantsLinearized() const;
    // Orders and numbers the survivors for a linearized output; null, numbering untouched, for
    // a file whose page tree leaves no first page to put first (no pages, a page twice,
    // attributes that pages inherit).
    std::unique_ptr<TLinearPlan> PlanLinearization(const TBits& marked);
    // The header's version: a modern layout needs 1.5 at least.
    std::string OutputVersion() const;
    // Renders the survivors in the order of their new numbers into the layout, the strongest
    // run's streams through the shrink stage on `pool` (null for other runs).
    bool WriteObjects(RunState& run, const TBits& marked,
                      const std::shared_ptr<TCompressionPool>& pool);
    bool ProgressAndCancelCheck(RunState& run, int32_t i);

    // Plans the lossy image lever for the survivors (after numbering and merging).
    void PlanLossyImages();

    // The reader of the pass that copies objects (merging, then writing).
    std::unique_ptr<TObjectReader> reader_;
    // The linearized output's order, when the run writes one.
    std::unique_ptr<TLinearPlan> linear_;
    // What the passes decide: what is in use, what survives, what merges, the new numbers.
    TRunPlan plan_;
    std::vector<int32_t>* reachedTargets_ = nullptr;  // where the marker lists what it finds
};

// Returns when a run may write its output as `fileName`: no file of that name exists yet and its
// folder takes new files, or the file there may be replaced. Raises EFCreateError with the
// cause's message (TamselWriteRefusal.h) otherwise: a missing folder, a folder or file the user
// may not write, a read-only file, something that is no plain file, a file that another process
// holds locked, and, when `input` is given, any name that leads to that open file.
void CheckWritable(const std::string& fileName, const TFileStream* input = nullptr);

}  // namespace tamsel
