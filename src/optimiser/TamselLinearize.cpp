// The linearized output's plan: reads which object names which (under which key of its
// dictionary), finds what each page uses, sorts the survivors into the parts of a linearized
// file and numbers them in file order.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/ObjectReader.h"
#include "optimiser/Linearization.h"
#include "optimiser/Tamsel.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

// An object stream of the linearized output holds at most this many objects.
constexpr size_t kObjectsPerStream = 100;

enum class TNodeType : uint8_t { Other, Page, Pages };

// The keys that matter to the plan; every other key of a dictionary is Other.
enum class TKey : uint16_t {
    None,  // not under a key of the object's own dictionary
    Other,
    Parent,
    Thumb,
    Kids,
    Pages,
    Outlines,
    OpenDocument,  // /ViewerPreferences, /PageMode, /Threads, /OpenAction, /AcroForm
    Inheritable,   // /Resources, /MediaBox, /CropBox, /Rotate
};

TKey KeyOf(std::string_view name) {
    using namespace std::string_view_literals;
    if (name == "/Parent"sv) return TKey::Parent;
    if (name == "/Thumb"sv) return TKey::Thumb;
    if (name == "/Kids"sv) return TKey::Kids;
    if (name == "/Pages"sv) return TKey::Pages;
    if (name == "/Outlines"sv) return TKey::Outlines;
    if (name == "/ViewerPreferences"sv || name == "/PageMode"sv || name == "/Threads"sv ||
        name == "/OpenAction"sv || name == "/AcroForm"sv) {
        return TKey::OpenDocument;
    }
    if (name == "/Resources"sv || name == "/MediaBox"sv || name == "/CropBox"sv ||
        name == "/Rotate"sv) {
        return TKey::Inheritable;
    }
    return TKey::Other;
}

struct TEdge {
    int32_t Target;
    TKey Key;
    uint32_t KeyId;  // which key of the dictionary, by name: the catalogue's keys are users
};

// What the plan knows of one input object.
struct TNode {
    TNodeType Type = TNodeType::Other;
    bool Inherits = false;  // a page tree node that carries an inheritable attribute
    uint32_t EdgeStart = 0;
    uint32_t EdgeEnd = 0;
};

// Reads an object's references with the key of its own dictionary under which each stands,
// its /Type and, for the catalogue, whether /PageMode is /UseOutlines.
class TLinkScanner final : public TScanHandler {
  public:
    TLinkScanner(const TTamsel& owner, std::vector<TEdge>& edges,
                 std::unordered_map<std::string, uint32_t>& keyIds, TNode& node)
        : owner_(owner), edges_(edges), keyIds_(keyIds), node_(node), first_(edges.size()) {}

    bool OnToken(const TScanEvent& event) override {
        const std::string& token = event.Token;
        const bool top = angles_ == 2 && brackets_ == 0;
        switch (event.Kind) {
            case TScanToken::Comment:
                return true;
            case TScanToken::StreamData:
            case TScanToken::EndObj:
                return false;
            case TScanToken::Length:
                if (top) SetKey("/Length");
                expectKey_ = true;
                return true;
            case TScanToken::String:
                if (top) expectKey_ = true;
                return !Ended();
            case TScanToken::Reference:
                if (!(event.LengthBefore != 0 &&
                      owner_.WritesLengthDirectly(event.Target,
                                                  static_cast<int32_t>(event.LengthBefore)))) {
                    const bool underKey = angles_ >= 2;
                    edges_.push_back(
                        {event.Target, underKey ? key_ : TKey::None, underKey ? keyId_ : 0});
                }
                if (top) expectKey_ = true;
                return !Ended();
            case TScanToken::Other:
                break;
        }
        if (token.empty()) return true;
        if (token[0] == '<' || token[0] == '>') {
            const int before = angles_;
            angles_ += (token[0] == '<' ? 1 : -1) * static_cast<int>(token.size());
            if (before < 2 && angles_ == 2) expectKey_ = true;  // the dictionary opens
            if (before > 2 && angles_ == 2 && brackets_ == 0) expectKey_ = true;  // a value ends
            return !Ended();
        }
        if (token == "[") {
            ++brackets_;
            return true;
        }
        if (token == "]") {
            if (brackets_ > 0) --brackets_;
            if (angles_ == 2 && brackets_ == 0) expectKey_ = true;
            return !Ended();
        }
        if (Ended()) return false;  // a bare value: a number, a name, null
        if (!top) return true;
        if (expectKey_ && token[0] == '/') {
            SetKey(token);
            expectKey_ = false;
            return true;
        }
        if (token[0] == '/') {
            if (keyName_ == "/Type" && token == "/Page") node_.Type = TNodeType::Page;
            if (keyName_ == "/Type" && token == "/Pages") node_.Type = TNodeType::Pages;
            if (keyName_ == "/PageMode" && token == "/UseOutlines") useOutlines_ = true;
        }
        expectKey_ = true;
        return true;
    }

    bool UsesOutlines() const { return useOutlines_; }
    bool HasInheritable() const { return hasInheritable_; }

  private:
    // The object's value has ended where its outermost bracket closes, or with a bare value:
    // what follows (a stream's data, the next object of an object stream) is not its own.
    bool Ended() const { return angles_ <= 0 && brackets_ == 0; }

    void SetKey(const std::string& name) {
        keyName_ = name;
        key_ = KeyOf(name);
        if (key_ == TKey::Inheritable) hasInheritable_ = true;
        keyId_ = keyIds_.try_emplace(name, static_cast<uint32_t>(keyIds_.size() + 1)).first->second;
        // A key that stands twice counts once, as its last value (as qpdf reads it).
        if (angles_ == 2 &&
            std::find(keysSeen_.begin(), keysSeen_.end(), keyId_) != keysSeen_.end()) {
            edges_.erase(
                std::remove_if(edges_.begin() + static_cast<ptrdiff_t>(first_), edges_.end(),
                               [this](const TEdge& edge) { return edge.KeyId == keyId_; }),
                edges_.end());
        }
        if (angles_ == 2) keysSeen_.push_back(keyId_);
    }

    const TTamsel& owner_;
    std::vector<TEdge>& edges_;
    std::unordered_map<std::string, uint32_t>& keyIds_;
    TNode& node_;
    int angles_ = 0;
    int brackets_ = 0;
    bool expectKey_ = false;
    std::string keyName_;
    TKey key_ = TKey::None;
    uint32_t keyId_ = 0;
    bool useOutlines_ = false;
    bool hasInheritable_ = false;
    size_t first_;                    // the object's first edge
    std::vector<uint32_t> keysSeen_;  // the outermost dictionary's keys so far
};

// Who uses one object, as qpdf's checker counts users.
struct TUse {
    bool Root = false;
    bool Outlines = false;
    bool OpenDocument = false;
    bool FirstPage = false;
    uint32_t OtherPages = 0;
    uint32_t LastPage = 0;  // the last page after the first that used it
    uint32_t Thumbs = 0;
    uint32_t Others = 0;
};

enum class TPart : uint8_t { None, Four, Six, Seven, Eight, Nine, Outline };

}  // namespace

bool StartsLinearized(const TFileStream& input) {
    const auto view = input.OpenView();
    view->Seek(0);
    std::string head(1024, '\0');
    head.resize(view->Read(head.data(), head.size()));
    const size_t object = head.find(" obj");
    if (object == std::string::npos) return false;
    const size_t key = head.find("/Linearized", object);
    return key != std::string::npos && key < head.find("endobj", object);
}

std::unique_ptr<TLinearPlan> TTamsel::PlanLinearization(const TBits& marked) {
    TPDFAnalyst& analyst = *Analyst;
    const int32_t count = analyst.ObjectCount;
    // Every survivor's references, targets taken to the object they were merged into.
    std::vector<TNode> nodes(static_cast<size_t>(count));
    std::vector<TEdge> edges;
    std::unordered_map<std::string, uint32_t> keyIds;
    bool useOutlines = false;
    bool inherits = false;
    auto survives = [&](int32_t n) { return n > 0 && n < count && plan_.Survives(n, marked); };
    for (int32_t n = 1; n < count; ++n) {
        if (!survives(n)) continue;
        TNode& node = nodes[static_cast<size_t>(n)];
        node.EdgeStart = static_cast<uint32_t>(edges.size());
        TFileStream* in = reader_->Open(n);
        if (!in) throw Exception(ObjectMessage(TMessageId::ObjectRunsOut, n));
        TLinkScanner scanner(*this, edges, keyIds, node);
        reader_->Scan(*in, scanner);
        node.EdgeEnd = static_cast<uint32_t>(edges.size());
        if (n == analyst.RootID) useOutlines = scanner.UsesOutlines();
        node.Inherits = scanner.HasInheritable();
        for (uint32_t e = node.EdgeStart; e < node.EdgeEnd; ++e) {
            int32_t target = edges[e].Target;
            if (target > 0 && target < count) target = plan_.MergeTarget(target);
            edges[e].Target = survives(target) ? target : -1;
        }
    }
    const int32_t root = plan_.MergeTarget(analyst.RootID);

    // The pages in order, from the catalogue's /Pages down the /Kids.
    std::vector<int32_t> pages;
    std::vector<std::pair<int32_t, int32_t>> treeParents;  // (kid, page tree node)
    {
        std::vector<int32_t> pending;
        for (uint32_t e = nodes[static_cast<size_t>(root)].EdgeEnd;
             e-- > nodes[static_cast<size_t>(root)].EdgeStart;) {
            if (edges[e].Key == TKey::Pages && edges[e].Target > 0) {
                pending.push_back(edges[e].Target);
                break;
            }
        }
        std::vector<bool> seen(static_cast<size_t>(count), false);
        while (!pending.empty()) {
            const int32_t n = pending.back();
            pending.pop_back();
            if (seen[static_cast<size_t>(n)]) continue;
            seen[static_cast<size_t>(n)] = true;
            const TNode& node = nodes[static_cast<size_t>(n)];
            if (node.Type != TNodeType::Pages) {
                pages.push_back(n);
                continue;
            }
            if (node.Inherits) inherits = true;
            for (uint32_t e = node.EdgeEnd; e-- > node.EdgeStart;) {
                if (edges[e].Key == TKey::Kids && edges[e].Target > 0) {
                    pending.push_back(edges[e].Target);
                    treeParents.emplace_back(edges[e].Target, n);
                }
            }
        }
    }
    // A page that stands twice leaves no order of pages; attributes that pages inherit are
    // written into each page (the layout moves them), but not where the output is encrypted: a
    // string in them would be sealed with the page tree node's key.
    std::vector<int32_t> sortedPages = pages;
    std::sort(sortedPages.begin(), sortedPages.end());
    if (pages.empty() || (inherits && plan_.OutputEncryption) ||
        std::adjacent_find(sortedPages.begin(), sortedPages.end()) != sortedPages.end()) {
        return nullptr;
    }

    // Who uses what: each page (never crossing into another page), each key of the trailer and
    // of the catalogue; one walk per user, each object counted once per user.
    std::vector<TUse> uses(static_cast<size_t>(count));
    std::vector<uint32_t> stamp(static_cast<size_t>(count), 0);
    uint32_t user = 0;
    std::vector<std::vector<int32_t>> pageObjects(pages.size());
    auto walk = [&](std::vector<int32_t> starts, auto&& note, bool fromPage) {
        ++user;
        std::vector<int32_t> pending = std::move(starts);
        std::vector<int32_t> thumbs;
        const int32_t top = fromPage ? pending.front() : -1;
        while (!pending.empty()) {
            const int32_t n = pending.back();
            pending.pop_back();
            if (n <= 0 || stamp[static_cast<size_t>(n)] == user) continue;
            const TNode& node = nodes[static_cast<size_t>(n)];
            if (node.Type == TNodeType::Page && n != top) continue;
            stamp[static_cast<size_t>(n)] = user;
            note(n);
            for (uint32_t e = node.EdgeStart; e < node.EdgeEnd; ++e) {
                if (n == top && edges[e].Key == TKey::Parent) continue;
                if (n == top && edges[e].Key == TKey::Thumb) {
                    thumbs.push_back(edges[e].Target);
                    continue;
                }
                pending.push_back(edges[e].Target);
            }
        }
        return thumbs;
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        const auto thumbs = walk(
            {pages[i]},
            [&](int32_t n) {
                TUse& use = uses[static_cast<size_t>(n)];
                if (i == 0) {
                    use.FirstPage = true;
                } else {
                    ++use.OtherPages;
                    use.LastPage = static_cast<uint32_t>(i);
                }
                pageObjects[i].push_back(n);
            },
            true);
        if (!thumbs.empty()) {
            walk(
                thumbs, [&](int32_t n) { ++uses[static_cast<size_t>(n)].Thumbs; }, false);
        }
    }
    // The trailer: /Info is used by "others", /Encrypt opens the document.
    if (survives(analyst.InfoID)) {
        walk(
            {plan_.MergeTarget(analyst.InfoID)},
            [&](int32_t n) { ++uses[static_cast<size_t>(n)].Others; }, false);
    }
    const bool encrypts = plan_.OutputEncryption != nullptr && survives(analyst.EncryptID);
    if (encrypts) {
        walk(
            {analyst.EncryptID},
            [&](int32_t n) { uses[static_cast<size_t>(n)].OpenDocument = true; }, false);
    }
    {
        const TNode& node = nodes[static_cast<size_t>(root)];
        std::vector<uint32_t> keysSeen;
        for (uint32_t e = node.EdgeStart; e < node.EdgeEnd; ++e) {
            const uint32_t keyId = edges[e].KeyId;
            if (std::find(keysSeen.begin(), keysSeen.end(), keyId) != keysSeen.end()) continue;
            keysSeen.push_back(keyId);
            std::vector<int32_t> starts;
            for (uint32_t f = e; f < node.EdgeEnd; ++f) {
                if (edges[f].KeyId == keyId) starts.push_back(edges[f].Target);
            }
            const TKey key = edges[e].Key;
            walk(
                starts,
                [&](int32_t n) {
                    TUse& use = uses[static_cast<size_t>(n)];
                    if (key == TKey::OpenDocument) {
                        use.OpenDocument = true;
                    } else if (key == TKey::Outlines) {
                        use.Outlines = true;
                    } else {
                        ++use.Others;
                    }
                },
                false);
        }
    }
    uses[static_cast<size_t>(root)].Root = true;

    // The part of each survivor, as qpdf's checker decides it.
    std::vector<TPart> parts(static_cast<size_t>(count), TPart::None);
    for (int32_t n = 1; n < count; ++n) {
        if (!survives(n)) continue;
        const TUse& use = uses[static_cast<size_t>(n)];
        TPart part = TPart::Nine;
        if (use.Root || (use.OpenDocument && !use.Outlines)) {
            part = TPart::Four;
        } else if (use.Outlines) {
            part = TPart::Outline;
        } else if (use.FirstPage) {
            part = TPart::Six;
        } else if (use.OtherPages == 1 && use.Others == 0 && use.Thumbs == 0) {
            part = TPart::Seven;
        } else if (use.OtherPages > 1) {
            part = TPart::Eight;
        }
        parts[static_cast<size_t>(n)] = part;
    }

    auto plan = std::make_unique<TLinearPlan>();
    plan->ObjectStreams = plan_.OutputObjectStreams;
    plan->PageCount = static_cast<uint32_t>(pages.size());
    // Objects with stream data, pages and the /Encrypt dictionary never go into object streams.
    auto compressible = [&](int32_t n) {
        return plan->ObjectStreams && !plan_.StreamObjects.Get(n) && n != analyst.EncryptID &&
               nodes[static_cast<size_t>(n)].Type != TNodeType::Page;
    };
    // Units in file order with input numbers; a stream's members are kept apart until numbering.
    struct TDraft {
        int32_t Object = -1;  // a plain object, or -1 for a stream of Members
        std::vector<int32_t> Members;
    };
    std::vector<TDraft> drafts;
    // Appends `objects` as units: the plain ones first, then the rest in object streams.
    // The unit of the first object comes first (a page's object, the outline dictionary).
    auto place = [&](const std::vector<int32_t>& objects) {
        std::vector<int32_t> packed;
        std::vector<int32_t> plain;
        for (int32_t n : objects) (compressible(n) ? packed : plain).push_back(n);
        const bool packedFirst = !objects.empty() && compressible(objects.front());
        auto placePlain = [&] {
            for (int32_t n : plain) drafts.push_back({n, {}});
        };
        if (!packedFirst) placePlain();
        for (size_t i = 0; i < packed.size(); i += kObjectsPerStream) {
            const size_t end = std::min(packed.size(), i + kObjectsPerStream);
            drafts.push_back(
                {-1, std::vector<int32_t>(packed.begin() + static_cast<ptrdiff_t>(i),
                                          packed.begin() + static_cast<ptrdiff_t>(end))});
        }
        if (packedFirst) placePlain();
    };
    std::vector<bool> placed(static_cast<size_t>(count), false);
    auto collect = [&](TPart part, auto&& also) {
        std::vector<int32_t> objects;
        for (int32_t n = 1; n < count; ++n) {
            if (!placed[static_cast<size_t>(n)] && survives(n) &&
                parts[static_cast<size_t>(n)] == part && also(n)) {
                objects.push_back(n);
                placed[static_cast<size_t>(n)] = true;
            }
        }
        return objects;
    };
    auto any = [](int32_t) { return true; };
    // The outline dictionary leads its part, as the outline hint table names it first.
    int32_t outlines = -1;
    {
        const TNode& node = nodes[static_cast<size_t>(root)];
        for (uint32_t e = node.EdgeStart; e < node.EdgeEnd; ++e) {
            if (edges[e].Key == TKey::Outlines && edges[e].Target > 0) outlines = edges[e].Target;
        }
    }
    auto outlineUnits = [&] {
        std::vector<int32_t> objects;
        if (outlines > 0 && !placed[static_cast<size_t>(outlines)] &&
            parts[static_cast<size_t>(outlines)] == TPart::Outline) {
            placed[static_cast<size_t>(outlines)] = true;
            objects.push_back(outlines);
        }
        const auto rest = collect(TPart::Outline, [](int32_t) { return true; });
        objects.insert(objects.end(), rest.begin(), rest.end());
        return objects;
    };

    // Part 4: the catalogue first, then what opens the document.
    {
        std::vector<int32_t> part4 = {root};
        placed[static_cast<size_t>(root)] = true;
        const auto rest = collect(TPart::Four, any);
        part4.insert(part4.end(), rest.begin(), rest.end());
        place(part4);
        plan->Part4Units = drafts.size();
    }
    // Part 6: the first page's object first.
    {
        std::vector<int32_t> part6 = {pages[0]};
        placed[static_cast<size_t>(pages[0])] = true;
        const auto rest = collect(TPart::Six, any);
        part6.insert(part6.end(), rest.begin(), rest.end());
        place(part6);
        if (useOutlines) {
            plan->OutlineStart = drafts.size();
            place(outlineUnits());
            plan->OutlineUnits = drafts.size() - plan->OutlineStart;
        }
        plan->Part6Units = drafts.size() - plan->Part4Units;
    }
    // Part 7: each further page, its object first.
    plan->PageStart.assign(pages.size(), 0);
    plan->PageUnits.assign(pages.size(), 0);
    for (size_t i = 1; i < pages.size(); ++i) {
        plan->PageStart[i] = drafts.size();
        std::vector<int32_t> own = {pages[i]};
        placed[static_cast<size_t>(pages[i])] = true;
        for (int32_t n : pageObjects[i]) {
            if (!placed[static_cast<size_t>(n)] && parts[static_cast<size_t>(n)] == TPart::Seven) {
                placed[static_cast<size_t>(n)] = true;
                own.push_back(n);
            }
        }
        std::sort(own.begin() + 1, own.end());
        place(own);
        plan->PageUnits[i] = drafts.size() - plan->PageStart[i];
    }
    // Part 8: what several later pages share.
    plan->Part8Start = drafts.size();
    place(collect(TPart::Eight, any));
    plan->Part8Units = drafts.size() - plan->Part8Start;
    // Part 9: outlines (unless with the first page), then the rest. An object stream there
    // holds only objects that no page uses, so that it counts as none of a page's.
    if (!useOutlines) {
        plan->OutlineStart = drafts.size();
        place(outlineUnits());
        plan->OutlineUnits = drafts.size() - plan->OutlineStart;
    }
    {
        auto unusedByPages = [&](int32_t n) {
            const TUse& use = uses[static_cast<size_t>(n)];
            return !use.FirstPage && use.OtherPages == 0 && use.Thumbs == 0;
        };
        place(collect(TPart::Nine, unusedByPages));
        for (int32_t n : collect(TPart::Nine, any)) drafts.push_back({n, {}});
        place(collect(TPart::None, any));
    }
    for (int32_t n = 1; n < count; ++n) {
        if (survives(n) && !placed[static_cast<size_t>(n)]) {
            throw EInvalidOperation("linearization left object " + std::to_string(n) + " out");
        }
    }

    // Numbers: the second half (parts 7 to 9) from 1, its objects in streams after its plain
    // units; then the first half: the linearization dictionary, parts 4, the hint stream,
    // part 6, the first half's objects in streams.
    plan_.NewNumbers.assign(static_cast<size_t>(count), -1);
    uint32_t next = 0;
    plan->Units.resize(drafts.size());
    const size_t firstHalfEnd = plan->Part4Units + plan->Part6Units;
    auto numberUnits = [&](size_t from, size_t to) {
        for (size_t u = from; u < to; ++u) {
            plan->Units[u].Number = ++next;
            if (drafts[u].Object > 0)
                plan_.NewNumbers[static_cast<size_t>(drafts[u].Object)] =
                    static_cast<int32_t>(next);
        }
    };
    auto numberMembers = [&](size_t from, size_t to) {
        for (size_t u = from; u < to; ++u) {
            for (int32_t n : drafts[u].Members) {
                plan_.NewNumbers[static_cast<size_t>(n)] = static_cast<int32_t>(++next);
                plan->Units[u].Members.push_back(next);
            }
        }
    };
    numberUnits(firstHalfEnd, drafts.size());
    if (plan->ObjectStreams) plan->MainXRefStream = ++next;
    numberMembers(firstHalfEnd, drafts.size());
    plan->SecondHalfEnd = next;
    plan->LinearizationDictionary = ++next;
    if (plan->ObjectStreams) plan->FirstXRefStream = ++next;
    numberUnits(0, plan->Part4Units);
    plan->HintStream = ++next;
    numberUnits(plan->Part4Units, firstHalfEnd);
    numberMembers(0, firstHalfEnd);
    plan->Total = next;
    plan->FirstPage = static_cast<uint32_t>(plan_.NewNumbers[static_cast<size_t>(pages[0])]);
    if (inherits) {
        for (const auto& [kid, node] : treeParents) {
            plan->TreeParents.emplace_back(
                static_cast<uint32_t>(plan_.NewNumbers[static_cast<size_t>(kid)]),
                static_cast<uint32_t>(plan_.NewNumbers[static_cast<size_t>(node)]));
        }
    }
    plan_.Survivors = static_cast<int32_t>(next);
    for (const auto& merged : plan_.MergeTargets) {
        plan_.NewNumbers[static_cast<size_t>(merged.first)] =
            NewNumber(plan_.MergeTarget(merged.first));
    }

    // Which shared units each later page uses: units of part 6 and part 8, by their index in
    // the shared object table.
    std::vector<int32_t> sharedIndex(static_cast<size_t>(count), -1);
    auto unitOf = [&](size_t u) -> const TDraft& { return drafts[u]; };
    auto indexUnits = [&](size_t from, size_t to, int32_t first) {
        for (size_t u = from; u < to; ++u) {
            const TDraft& draft = unitOf(u);
            const auto index = first + static_cast<int32_t>(u - from);
            if (draft.Object > 0) sharedIndex[static_cast<size_t>(draft.Object)] = index;
            for (int32_t n : draft.Members) sharedIndex[static_cast<size_t>(n)] = index;
        }
    };
    indexUnits(plan->Part4Units, firstHalfEnd, 0);
    indexUnits(plan->Part8Start, plan->Part8Start + plan->Part8Units,
               static_cast<int32_t>(plan->Part6Units));
    plan->SharedUsed.assign(pages.size(), {});
    for (size_t i = 1; i < pages.size(); ++i) {
        auto& used = plan->SharedUsed[i];
        for (int32_t n : pageObjects[i]) {
            if (const int32_t index = sharedIndex[static_cast<size_t>(n)]; index >= 0) {
                used.push_back(static_cast<uint32_t>(index));
            }
        }
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
    }
    return plan;
}

}  // namespace tamsel
