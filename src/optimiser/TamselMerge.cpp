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
bool MayMergeBody(const TDirectValue& body) {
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

// A copied object's body, after its "n 0 obj"; throws when it cannot be read.
TDirectValue ReadBody(const std::string& copied) {
    auto reader = TFileStream::OverMemory(copied, "object");
    ReadObjectHeader(*reader);
    return ReadDirectValue(*reader);
}

// The text by which two objects are equal: a stream's dictionary less /Length with its decoded
// data, or the body without its header read as a value and written back, so that white space
// makes no difference. Empty when the object cannot be read.
std::string IdentityText(const std::string& copied, int64_t dataLength, bool isStream,
                         TDecodeBudget& budget) {
    if (isStream) return StreamIdentity(copied, dataLength, &budget);
    try {
        return ReadBody(copied).Write();
    } catch (const std::exception&) {
        return {};
    }
}

// Every object's identity less what later rounds change: a hash of its text with each
// reference written as "0 0 R", and the references in the order they appear. Two objects can
// have equal identity texts in a round only if these are equal, the references mapped to their
// representatives.
class TShapes {
  public:
    explicit TShapes(int32_t objectCount)
        : hashes_(static_cast<size_t>(objectCount), 0),
          spans_(static_cast<size_t>(objectCount), {0, 0}),
          mayMerge_(static_cast<size_t>(objectCount), false) {}

    void Read(int32_t n, const std::string& copied, int64_t dataLength, bool isStream) {
        std::optional<TDirectValue> value;
        if (isStream) {
            value = StreamDictionary(copied, dataLength);
        } else {
            try {
                value = ReadBody(copied);
                if (value->Kind == TDirectValue::TKind::Dictionary && !MayMergeBody(*value)) return;
            } catch (const std::exception&) {
                return;
            }
        }
        if (!value) return;
        const auto at = static_cast<size_t>(n);
        const auto first = static_cast<uint32_t>(references_.size());
        TakeReferences(*value);
        spans_[at] = {first, static_cast<uint32_t>(references_.size()) - first};
        hashes_[at] = DefaultHash((isStream ? "s" : "o") + value->Write());
        mayMerge_[at] = true;
    }

    bool MayMerge(int32_t n) const { return mayMerge_[static_cast<size_t>(n)]; }

    // The shape's hash and the references as named in this round, as bytes to compare.
    std::string Key(int32_t n, const std::vector<int32_t>& representative) const {
        const auto at = static_cast<size_t>(n);
        std::string key(reinterpret_cast<const char*>(&hashes_[at]), sizeof(uint64_t));
        const auto [first, count] = spans_[at];
        for (uint32_t k = first; k < first + count; ++k) {
            int32_t named = references_[k];
            // Numbers outside the first round's are references the copier left as they were
            // (to no object): they name no survivor, and no input number either.
            if (named > 0 && static_cast<size_t>(named) < representative.size()) {
                named = representative[static_cast<size_t>(named)];
            }
            key.append(reinterpret_cast<const char*>(&named), sizeof(named));
        }
        return key;
    }

  private:
    void TakeReferences(TDirectValue& value) {
        if (value.Kind == TDirectValue::TKind::Reference) {
            references_.push_back(value.ReferenceNumber);
            value.ReferenceNumber = 0;
        }
        for (TDirectValue& item : value.Items) TakeReferences(item);
        for (TDirectEntry& entry : value.Entries) TakeReferences(entry.second);
    }

    std::vector<uint64_t> hashes_;
    std::vector<std::pair<uint32_t, uint32_t>> spans_;  // first reference and how many
    std::vector<bool> mayMerge_;
    std::vector<int32_t> references_;
};

}  // namespace

std::string TTamsel::CopiedText(int32_t n, TFileStream& scratch, int64_t& dataLength) {
    // The copy goes to the scratch stream; its header is left out when it is read.
    dataLength = CopyObjectAndMoveOn(n, 1, scratch).DataLength;
    return scratch.TakeMemory();
}

bool TTamsel::MergeDuplicates(RunState& run, const TBits& marked) {
    auto scratch = TFileStream::CreateInMemory("object");
    const int32_t objectCount = Analyst->ObjectCount;
    // The hash only finds candidates: an object merges only into one whose identity text is
    // equal byte for byte, so that no crafted collision can make one image or font stand in
    // for another.
    const TMergeHash& hash = MergeHash ? MergeHash : TMergeHash(DefaultHash);
    // Streams are decoded to be compared, over several rounds: a file of many streams that each
    // decode to much is compared by its bytes as stored once the run's share is spent.
    TDecodeBudget budget(
        TDecodeBudget::ForInputSize(static_cast<uint64_t>(Analyst->Stream->Size())));
    auto copy = [&](int32_t n) {
        int64_t dataLength = 0;
        std::string copied = CopiedText(n, *scratch, dataLength);
        return std::make_pair(std::move(copied), dataLength);
    };
    auto identity = [&](int32_t n, size_t& copiedSize) {
        const auto [copied, dataLength] = copy(n);
        copiedSize = copied.size();
        return IdentityText(copied, dataLength, plan_.StreamObjects.Get(n), budget);
    };

    // Each object is copied and read once; later rounds only map its references through the
    // merges so far. The first round's numbers name the references: they are a one-to-one
    // renaming of the objects then surviving, so the current representative of each follows.
    TShapes shapes(objectCount);
    std::vector<int32_t> firstNumbered(static_cast<size_t>(plan_.Survivors) + 1, 0);
    for (int32_t i = 1; i < objectCount; ++i) {
        const int32_t number = NewNumber(i);
        if (number > 0 && number <= plan_.Survivors && plan_.Survives(i, marked)) {
            firstNumbered[static_cast<size_t>(number)] = i;
        }
        if (!plan_.Survives(i, marked) || i == Analyst->RootID || i == Analyst->InfoID) continue;
        const auto [copied, dataLength] = copy(i);
        shapes.Read(i, copied, dataLength, plan_.StreamObjects.Get(i));
        if (!ProgressAndCancelCheck(run, i)) return false;
    }
    std::unordered_map<int32_t, uint64_t> digests;  // of stream data, made when first needed

    for (int round = 0; round < kMaxRounds; ++round) {
        // References name objects by their representative as the round begins: the copies the
        // identities are compared by use the numbers given then.
        std::vector<int32_t> representative(firstNumbered.size(), 0);
        for (size_t r = 1; r < firstNumbered.size(); ++r) {
            if (firstNumbered[r] > 0) representative[r] = plan_.MergeTarget(firstNumbered[r]);
        }
        auto key = [&](int32_t i) { return shapes.Key(i, representative); };
        // An object whose key no other has can equal no other: it is neither compared nor
        // decoded.
        std::unordered_map<uint64_t, uint32_t> sharing;
        for (int32_t i = 1; i < objectCount; ++i) {
            if (shapes.MayMerge(i) && plan_.Survives(i, marked)) ++sharing[hash(key(i))];
        }
        struct TCandidate {
            int32_t Number;
            std::string Key;
            std::optional<std::string> Text;  // kept once another object was compared with it
        };
        std::unordered_map<uint64_t, std::vector<TCandidate>> candidates;
        size_t keptBytes = 0;
        int32_t mergedNow = 0;
        for (int32_t i = 1; i < objectCount; ++i) {
            if (!shapes.MayMerge(i) || !plan_.Survives(i, marked)) continue;
            std::string material = key(i);
            if (sharing[hash(material)] < 2) continue;
            if (plan_.StreamObjects.Get(i)) {
                auto found = digests.find(i);
                if (found == digests.end()) {
                    const auto [copied, dataLength] = copy(i);
                    found = digests.emplace(i, StreamDataDigest(copied, dataLength, &budget)).first;
                }
                material.append(reinterpret_cast<const char*>(&found->second),
                                sizeof(found->second));
            }
            std::optional<std::string> text;
            size_t copiedSize = 0;
            auto equals = [&](TCandidate& candidate) {
                if (candidate.Key != material) return false;
                if (!text) text = identity(i, copiedSize);
                if (candidate.Text) return *candidate.Text == *text;
                size_t unused = 0;
                std::string made = identity(candidate.Number, unused);
                const bool equal = made == *text;
                if (keptBytes + made.size() <= kKeptTextBytes) {
                    keptBytes += made.size();
                    candidate.Text = std::move(made);
                }
                return equal;
            };
            std::vector<TCandidate>& equalHash = candidates[hash(material)];
            const auto equal = std::find_if(equalHash.begin(), equalHash.end(), equals);
            if (equal == equalHash.end()) {
                equalHash.push_back({i, std::move(material), std::nullopt});
            } else {
                plan_.MergeTargets[i] = equal->Number;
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
