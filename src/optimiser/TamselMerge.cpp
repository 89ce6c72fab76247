// The strongest run's merging of equal objects: objects whose dictionaries (less /Length) and
// decoded data are equal once their references are renumbered are written once, and every
// reference names that one. Merging makes more objects equal (two pages' resources that named
// two copies of one font), so it repeats until nothing more merges.
#include <string_view>
#include <unordered_map>

#include "analysis/DirectValue.h"
#include "analysis/TokenReader.h"
#include "optimiser/StreamShrinker.h"
#include "optimiser/TamselRunState.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

constexpr int kMaxRounds = 16;

// Two independent 64-bit hashes: a collision of both between two objects of one file is
// beyond any real chance, and holding every object's bytes to compare them is not an option.
struct TIdentity {
    uint64_t First;
    uint64_t Second;
    bool operator==(const TIdentity&) const = default;
};

struct TIdentityHash {
    size_t operator()(const TIdentity& identity) const {
        return static_cast<size_t>(identity.First ^ (identity.Second * 0x9E3779B97F4A7C15ULL));
    }
};

TIdentity IdentityOf(std::string_view bytes) {
    uint64_t fnv = 0xcbf29ce484222325ULL;
    for (char c : bytes) {
        fnv ^= static_cast<uint8_t>(c);
        fnv *= 0x100000001b3ULL;
    }
    return {fnv, std::hash<std::string_view>{}(bytes)};
}

// Objects whose identity counts, not only their contents: two equal pages are still two pages,
// two equal annotations drawn twice differ from one, two layers of one name are switched on and
// off apart. /Type is optional on many of them, so the keys that place an object in a tree or on
// a page (/Parent, /P, /Rect) count as well.
bool MayMerge(const TDirectValue& body) {
    for (const char* key : {"/Parent", "/P", "/Rect"}) {
        if (body.Find(key)) return false;
    }
    const TDirectValue* type = body.Find("/Type");
    if (!type) return true;
    for (const char* name :
         {"/Page", "/Pages", "/Annot", "/Catalog", "/StructElem", "/OCG", "/OCMD", "/Sig"}) {
        if (type->IsName(name)) return false;
    }
    return true;
}

}  // namespace

bool TTamsel::IsMergedAway(int32_t n) const {
    return mergeTargets_.count(n) != 0;
}

int32_t TTamsel::MergeTarget(int32_t n) const {
    for (auto found = mergeTargets_.find(n); found != mergeTargets_.end();
         found = mergeTargets_.find(n)) {
        n = found->second;
    }
    return n;
}

std::string TTamsel::CopiedIdentityText(int32_t n, TFileStream& scratch, bool& mayMerge,
                                        size_t& copiedSize) {
    // The copy goes to the scratch stream; the offset table is put back as it was.
    TPDFObjMemManager& manager = *Manager;
    const uint32_t count = manager.Count;
    CopyObjectAndMoveOn(n, scratch);
    manager.Count = count;
    std::string copied = scratch.TakeMemory();
    copiedSize = copied.size();
    mayMerge = false;
    if (streamObjects_.Get(n)) {
        std::string identity = StreamIdentity(copied, Analyst->StreamLength);
        mayMerge = !identity.empty();
        return identity;
    }
    // The body without its header, read as a value and written back, so that white space
    // makes no difference.
    try {
        auto reader = TFileStream::OverMemory(std::move(copied), "object");
        std::string token;
        for (int i = 0; i < 3; ++i) ReadToken(*reader, token);
        const TDirectValue body = ReadDirectValue(*reader);
        mayMerge = body.Kind != TDirectValue::TKind::Dictionary || MayMerge(body);
        return body.Write();
    } catch (const std::exception&) {
        return {};
    }
}

bool TTamsel::MergeDuplicates(RunState& run, const TBits& marked) {
    auto scratch = TFileStream::CreateInMemory("object");
    const int32_t objectCount = Analyst->ObjectCount;
    for (int round = 0; round < kMaxRounds; ++round) {
        std::unordered_map<TIdentity, int32_t, TIdentityHash> first;
        int32_t mergedNow = 0;
        for (int32_t i = 1; i < objectCount; ++i) {
            if (!Survives(i, marked)) continue;
            if (i == Analyst->RootID || i == Analyst->InfoID) continue;
            bool mayMerge = false;
            size_t copiedSize = 0;
            const std::string text = CopiedIdentityText(i, *scratch, mayMerge, copiedSize);
            if (!mayMerge) continue;
            const auto [place, added] = first.try_emplace(IdentityOf(text), i);
            if (!added) {
                mergeTargets_[i] = place->second;
                ++mergedNow;
                ++run.result.DuplicatesMerged;
                run.result.BytesSavedByMerging += static_cast<int64_t>(copiedSize);
            }
            if (!ProgressAndCancelCheck(run, i)) return false;
        }
        if (mergedNow == 0) break;
        NumberSurvivors(marked);
    }
    return true;
}

}  // namespace tamsel
