/*
 * Holds one run's plan and answers the questions rendering asks of it: new numbers, broken
 * entries, cut lengths, font conversion and output keys. Begin binds the analyst and clears every
 * table, so it must come before any query that reads analyst_. Release frees the bitsets and kind
 * tables but keeps NewNumbers, Findings and MergeTargets.
 */
#include "optimiser/RunPlan.h"

namespace tamsel {

void TRunPlan::Begin(const TPDFAnalyst& analyst, bool strongest, bool keepsMetadata) {
    analyst_ = &analyst;
    strongest_ = strongest;
    keepsMetadata_ = keepsMetadata;
    const int32_t objectCount = analyst.ObjectCount;
    InUse = TBits(objectCount);
    StreamObjects = TBits(objectCount);
    // The content-stream bits and kind table are filled only in the strongest run; otherwise they
    // stay empty.
    ContentStreams = TBits(strongest ? objectCount : 0);
    Kinds.assign(strongest ? static_cast<size_t>(objectCount) : 0, 0);
    KindIds.clear();
    Findings = TMarkFindings{};
    MergeTargets.clear();
    NewNumbers.clear();
    Survivors = 0;
    OutputEncryption = nullptr;
    OutputObjectStreams = false;
    SealStreamsLater = false;
}

void TRunPlan::Release() {
    InUse = TBits();
    StreamObjects = TBits();
    ContentStreams = TBits();
    Kinds = {};
    KindIds = {};
    ConvertedFonts = {};
    LossyImages = {};
}

bool TRunPlan::ConvertsFont(int32_t n) const {
    if (ConvertedFonts.empty()) return false;
    // A merged font is looked up under the object it was merged into.
    const auto found = ConvertedFonts.find(MergeTarget(n));
    return found != ConvertedFonts.end() && found->second.BecameCff;
}

int32_t TRunPlan::NewNumber(int32_t n) const {
    if (n < 0 || static_cast<size_t>(n) >= NewNumbers.size()) return -1;
    return NewNumbers[static_cast<size_t>(n)];
}

bool TRunPlan::MayBeInUse(int32_t n) const {
    // Offset -1 is a gap in the cross-reference data; offset 0 is how writers mark a deleted
    // object (the file header stands there, never an object).
    // Object streams and cross-reference streams are structure that the output replaces.
    if (!analyst_ || n < 1 || n >= analyst_->ObjectCount || analyst_->StructureObjects.Get(n)) {
        return false;
    }
    const TObjectLocation at = analyst_->Locate(n);
    return at.Kind == TObjectLocation::TKind::InStream ||
           (at.Kind == TObjectLocation::TKind::InFile && at.Offset > 0);
}

bool TRunPlan::IsBrokenEntry(int32_t n) const {
    // Broken means the cross-reference data lists n as in use, but the run did not mark it InUse.
    return MayBeInUse(n) && n < InUse.Size() && !InUse.Get(n);
}

bool TRunPlan::WritesLengthDirectly(int32_t target, int32_t length) const {
    // Only the strongest run writes it directly, and only for a positive length from an object in
    // use.
    return strongest_ && length > 0 && target >= 0 && target < InUse.Size() && InUse.Get(target);
}

std::optional<int64_t> TRunPlan::CutLength(int32_t n) const {
    const auto found = Findings.cutLengths.find(n);
    if (found == Findings.cutLengths.end()) return std::nullopt;
    return found->second;
}

int32_t TRunPlan::MergeTarget(int32_t n) const {
    // Follows the merge chain to its end: with 5→9 and 9→12, 5 gives 12.
    for (auto found = MergeTargets.find(n); found != MergeTargets.end();
         found = MergeTargets.find(n)) {
        n = found->second;
    }
    return n;
}

bool TRunPlan::Survives(int32_t n, const TBits& marked) const {
    return InUse.Get(n) && marked.Get(n) && !IsMergedAway(n);
}

const TSecurityHandler* TRunPlan::OutputSecurity(int32_t n) const {
    // The /Encrypt dictionary is never encrypted.
    if (!OutputEncryption || n == analyst_->EncryptID) return nullptr;
    // With object streams, only stream objects get the output key here.
    if (OutputObjectStreams && !StreamObjects.Get(n)) return nullptr;
    return OutputEncryption;
}

}  // namespace tamsel
