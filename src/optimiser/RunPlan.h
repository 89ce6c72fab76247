// What a run decides before it writes anything: which objects stand where the cross-reference
// data says, which survive, which are written once for several equal ones, and the number each
// gets in the output. The marking pass, the merge and the numbering fill it in; rendering and
// the layouts only read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/PDFAnalyst.h"
#include "images/LossyPlan.h"
#include "optimiser/ObjectRenderer.h"
#include "platform/Bits.h"
#include "platform/LargeBlock.h"

namespace tamsel {

// What the marking pass learns beyond the marks.
struct TMarkFindings {
    // A reference other than a "/Metadata" key's names the catalogue's metadata object.
    bool metadataNamedOtherwise = false;
    // The catalogue's last /Pages is a reference to the page tree that the analyser read.
    bool catalogueNamesPageTree = false;
    // Streams whose /Length ran past their "endstream": the length their data really has.
    std::unordered_map<int32_t, int64_t> cutLengths;
    // The strongest run: what font descriptors name as /FontFile (Type 1 programs), as
    // /FontFile2 (TrueType) and as /FontFile3 (CFF, or OpenType).
    std::unordered_set<int32_t> type1FontFiles;
    std::unordered_set<int32_t> trueTypeFontFiles;
    std::unordered_set<int32_t> fontFile3s;
};

// A font program written in another form: the object to write in place of the copied one.
struct TConvertedFont {
    std::string Object;      // "n 0 obj … endobj", its data not yet compressed
    int64_t DataLength = 0;  // of the data in Object
    int64_t CopiedSize = 0;  // of the object as it would have been copied
    bool BecameCff = false;  // a Type 1 program written as CFF: its key becomes /FontFile3
};

class TRunPlan final : public TRenderPlan {
  public:
    // A new plan for a run over `analyst`'s file; `strongest` for --max, `keepsMetadata` when
    // "/Metadata" references and what they name stay (KeepMetadata or a PDF/A file).
    void Begin(const TPDFAnalyst& analyst, bool strongest, bool keepsMetadata);
    // Gives up the tables; the new numbers stay readable until the next Begin.
    void Release();

    // TRenderPlan.
    int32_t NewNumber(int32_t n) const override;
    bool IsBrokenEntry(int32_t n) const override;
    bool WritesLengthDirectly(int32_t target, int32_t length) const override;
    bool KeepsMetadata() const override { return keepsMetadata_; }
    std::optional<int64_t> CutLength(int32_t n) const override;
    const TSecurityHandler* OutputSecurity(int32_t n) const override;
    bool SealsStreamDataLater() const override { return SealStreamsLater; }
    bool CompactsHexStrings() const override { return strongest_; }
    bool ConvertsFont(int32_t n) const override;

    // The entry of n may name an object: in an object stream, or at an offset past the header.
    bool MayBeInUse(int32_t n) const;
    bool IsMergedAway(int32_t n) const { return MergeTargets.count(n) != 0; }
    // The object that n was merged into (n itself when it stays).
    int32_t MergeTarget(int32_t n) const;
    // Object n goes into the output: found in use, marked, and not merged into another.
    bool Survives(int32_t n, const TBits& marked) const;

    TBits InUse;           // entries found at their offsets by the marking pass
    TBits StreamObjects;   // objects with stream data, which never go into object streams
    TBits ContentStreams;  // what pages name as /Contents (the strongest run only)
    // The strongest run: per object, its kind (the marker's) as a number given in the order in
    // which kinds first appear.
    std::vector<uint32_t> Kinds;
    std::unordered_map<std::string, uint32_t> KindIds;
    TMarkFindings Findings;
    std::unordered_map<int32_t, int32_t> MergeTargets;  // merged object -> the one it equals
    TLargeVector<int32_t> NewNumbers;                   // input number -> new number, -1 if none
    int32_t Survivors = 0;
    // The output's encryption (the input's handler, or null for none), and whether objects
    // without stream data go into object streams, whose own encryption covers them.
    const TSecurityHandler* OutputEncryption = nullptr;
    bool OutputObjectStreams = false;
    bool SealStreamsLater = false;  // the strongest run encrypts stream data after shrinking it
    // Font programs written in a smaller form, by input number (the strongest run only).
    std::unordered_map<int32_t, TConvertedFont> ConvertedFonts;
    // The lossy image lever's plan (empty unless asked for).
    TLossyPlan LossyImages;

  private:
    const TPDFAnalyst* analyst_ = nullptr;
    bool strongest_ = false;
    bool keepsMetadata_ = false;
};

}  // namespace tamsel
