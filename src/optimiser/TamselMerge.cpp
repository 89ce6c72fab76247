// The strongest run's merging of equal objects: objects whose dictionaries (less /Length) and
// decoded data are equal once their references are renumbered are written once, and every
// reference names that one. Merging makes more objects equal (two pages' resources that named
// two copies of one font), so it repeats until nothing more merges.
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/DirectValue.h"
#include "analysis/TokenReader.h"
#include "optimiser/StreamShrinker.h"
#include "optimiser/TamselRunState.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

constexpr int kMaxRounds = 16;

// Identity texts of objects that have been found equal to another are kept for the next
// comparisons up to this many bytes in all; beyond it they are made again when needed.
constexpr size_t kKeptTextBytes = size_t{64} << 20;

uint64_t DefaultHash(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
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
    // The copy goes to the scratch stream; its header is left out below.
    const TRenderedObject object = CopyObjectAndMoveOn(n, 1, scratch);
    std::string copied = scratch.TakeMemory();
    copiedSize = copied.size();
    mayMerge = false;
    if (streamObjects_.Get(n)) {
        std::string identity = StreamIdentity(copied, object.DataLength);
        mayMerge = !identity.empty();
        return identity;
    }
    // The body without its header, read as a value and written back, so that white space
    // makes no difference.
    try {
        auto reader = TFileStream::OverMemory(std::move(copied), "object");
        ReadObjectHeader(*reader);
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
    // The hash only finds candidates: an object merges only into one whose identity text is
    // equal byte for byte, so that no crafted collision can make one image or font stand in
    // for another.
    const TMergeHash& hash = MergeHash ? MergeHash : TMergeHash(DefaultHash);
    for (int round = 0; round < kMaxRounds; ++round) {
        struct TCandidate {
            int32_t Number;
            std::optional<std::string> Text;  // kept once another object was compared with it
        };
        std::unordered_map<uint64_t, std::vector<TCandidate>> candidates;
        size_t keptBytes = 0;
        auto equals = [&](TCandidate& candidate, const std::string& text) {
            if (candidate.Text) return *candidate.Text == text;
            bool mayMerge = false;
            size_t copiedSize = 0;
            std::string made = CopiedIdentityText(candidate.Number, *scratch, mayMerge, copiedSize);
            const bool equal = made == text;
            if (keptBytes + made.size() <= kKeptTextBytes) {
                keptBytes += made.size();
                candidate.Text = std::move(made);
            }
            return equal;
        };
        int32_t mergedNow = 0;
        for (int32_t i = 1; i < objectCount; ++i) {
            if (!Survives(i, marked)) continue;
            if (i == Analyst->RootID || i == Analyst->InfoID) continue;
            bool mayMerge = false;
            size_t copiedSize = 0;
            const std::string text = CopiedIdentityText(i, *scratch, mayMerge, copiedSize);
            if (!mayMerge) continue;
            std::vector<TCandidate>& equalHash = candidates[hash(text)];
            const auto equal = std::find_if(equalHash.begin(), equalHash.end(),
                                            [&](TCandidate& c) { return equals(c, text); });
            if (equal == equalHash.end()) {
                equalHash.push_back({i, std::nullopt});
            } else {
                mergeTargets_[i] = equal->Number;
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
