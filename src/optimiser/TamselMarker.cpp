// The marking pass: which objects does an object refer to.
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ObjectReader.h"
#include "analysis/ObjectScan.h"
#include "analysis/TokenReader.h"
#include "optimiser/Tamsel.h"
#include "optimiser/TamselScan.h"
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

class ReferenceMarker final : public TScanHandler {
  public:
    ReferenceMarker(const TTamsel& owner, const TPDFAnalyst& analyst, TFileStream& in,
                    int32_t objectNumber, TBits& marked, TTamsel::TMarkFindings& findings,
                    std::vector<int32_t>* reached, TBits* contents, bool metadataKept,
                    bool notesKind)
        : metadataKept_(metadataKept),
          notesKind_(notesKind),
          reached_(reached),
          contents_(contents),
          owner_(owner),
          analyst_(analyst),
          stream_(in),
          objectNumber_(objectNumber),
          marked_(marked),
          findings_(findings) {}

    bool OnToken(const TScanEvent& event) override {
        const TScanToken kind = event.Kind;
        const std::string& token = event.Token;
        if (kind == TScanToken::Comment) return true;  // rendering reads references across them
        if (notesKind_) NoteKind(kind, token);
        const Key key = key_;
        const auto lengthRead = static_cast<int32_t>(event.LengthBefore);
        key_ = kind == TScanToken::Other && !token.empty() && token[0] == '/' ? KeyOf(token)
                                                                              : Key::Other;
        // Kept "/Metadata" references are references like any other.
        if (metadataKept_ && key_ == Key::Metadata) key_ = Key::Other;
        // The analyser takes the page tree from the catalogue's last "/Pages": only when that
        // one is a reference (found below) does the copier renumber what it names.
        if (key == Key::Pages && objectNumber_ == analyst_.RootID) {
            findings_.catalogueNamesPageTree = false;
        }
        if (kind == TScanToken::Other && token == "[") {
            inContents_ = key == Key::Contents;
        } else if (kind == TScanToken::Other && token == "]") {
            inContents_ = false;
        }
        if (kind == TScanToken::StreamData) {
            // Object streams hold no streams: the data would be taken from the wrong bytes.
            if (stream_.InMemory())
                throw Exception(ObjectMessage(TMessageId::StreamInObjectStream, objectNumber_));
            scan::RequireEndStream(stream_, objectNumber_);
            hasStream_ = true;
            if (event.Data.Cut) findings_.cutLengths[objectNumber_] = event.Data.Length;
        } else if (kind == TScanToken::Reference &&
                   !(reached_ && owner_.WritesLengthDirectly(event.Target, lengthRead))) {
            Note(event.Target, key);
        }
        return true;
    }

    bool HasStream() const { return hasStream_; }
    // What the object is, when the marker notes it: the name its dictionary gives as /Type, or
    // else the form of its value ("<<", "[", or "" for anything else).
    const std::string& Kind() const { return kind_; }

  private:
    // The name before a reference.
    enum class Key { Other, Metadata, Pages, Contents, FontFile, FontFile2, FontFile3 };

    static Key KeyOf(std::string_view name) {
        using namespace std::string_view_literals;
        if (name == "/Metadata"sv) return Key::Metadata;
        if (name == "/Pages"sv) return Key::Pages;
        if (name == "/FontFile"sv) return Key::FontFile;
        if (name == "/FontFile2"sv) return Key::FontFile2;
        if (name == "/FontFile3"sv) return Key::FontFile3;
        return name == "/Contents"sv ? Key::Contents : Key::Other;
    }

    void NoteKind(TScanToken kind, const std::string& token) {
        const bool typeValue = typeNext_;
        typeNext_ = false;
        if (kind != TScanToken::Other || token.empty()) {
            firstToken_ = false;
            return;
        }
        if (firstToken_) {
            firstToken_ = false;
            if (token[0] == '<') kind_ = "<<";
            if (token == "[") kind_ = token;
        }
        // The scan gives "<<" as two tokens "<"; a hexadecimal string's brackets cancel out.
        if (token[0] == '<' || token[0] == '>') {
            angles_ += (token[0] == '<' ? 1 : -1) * static_cast<int>(token.size());
        } else if (typeValue && token.size() > 1 && token[0] == '/') {
            kind_ = token;
        } else {
            typeNext_ = angles_ == 2 && token == "/Type";
        }
    }

    void Note(int32_t target, Key key) {
        marked_.Set(target);
        // The copier drops "/Metadata" references: the walk must not reach through them.
        if (reached_ && key != Key::Metadata) reached_->push_back(target);
        // A page's content streams, which the strongest run may minify.
        if (contents_ && (key == Key::Contents || inContents_)) contents_->Set(target);
        // Font programs, which the strongest run may write smaller.
        if (reached_ && key == Key::FontFile) findings_.type1FontFiles.insert(target);
        if (reached_ && key == Key::FontFile2) findings_.trueTypeFontFiles.insert(target);
        if (reached_ && key == Key::FontFile3) findings_.fontFile3s.insert(target);
        // The copier drops "/Metadata" references; any other one keeps its target.
        if (target == analyst_.MetadataID && key != Key::Metadata) {
            findings_.metadataNamedOtherwise = true;
        }
        if (objectNumber_ == analyst_.RootID && key == Key::Pages &&
            target == analyst_.FirstPagesID) {
            findings_.catalogueNamesPageTree = true;
        }
    }

    bool metadataKept_;
    bool notesKind_;
    std::vector<int32_t>* reached_;
    TBits* contents_;
    bool inContents_ = false;
    const TTamsel& owner_;
    const TPDFAnalyst& analyst_;
    TFileStream& stream_;
    int32_t objectNumber_;
    TBits& marked_;
    TTamsel::TMarkFindings& findings_;
    Key key_ = Key::Other;
    bool hasStream_ = false;
    std::string kind_;
    bool firstToken_ = true;
    bool typeNext_ = false;  // the token before was the outermost dictionary's /Type
    int angles_ = 0;         // "<" less ">" met: twice the depth of dictionaries
    std::string scratch_;
};

}  // namespace

bool TTamsel::MarkReferences(int32_t n, TBits& marked) {
    TObjectReader reader(*Analyst);
    return MarkObject(reader, n, marked);
}

bool TTamsel::MarkObject(TObjectReader& reader, int32_t n, TBits& marked) {
    TFileStream* in = reader.Open(n);
    if (!in) return false;
    // Kinds group objects in the strongest run's object streams; the first pass notes them.
    const bool notesKind = MaxCompression && !reachedTargets_;
    ReferenceMarker marker(*this, *Analyst, *in, n, marked, plan_.Findings, reachedTargets_,
                           MaxCompression ? &plan_.ContentStreams : nullptr, plan_.KeepsMetadata(),
                           notesKind);
    try {
        reader.Scan(*in, marker);
    } catch (const EReadError&) {
        throw EReadError(ObjectMessage(TMessageId::ObjectRunsOut, n));
    }
    if (marker.HasStream()) {
        if (plan_.StreamObjects.Size() <= n) plan_.StreamObjects.SetSize(Analyst->ObjectCount);
        plan_.StreamObjects.Set(n);
    }
    if (notesKind && static_cast<size_t>(n) < plan_.Kinds.size()) {
        plan_.Kinds[static_cast<size_t>(n)] =
            plan_.KindIds.try_emplace(marker.Kind(), static_cast<uint32_t>(plan_.KindIds.size()))
                .first->second;
    }
    return true;
}

void TTamsel::MarkReachable(TObjectReader& reader, TBits& marked) {
    // A walk from the trailer's references over the objects found in use; what it never
    // reaches goes, however many unreached objects name it.
    const int32_t objectCount = Analyst->ObjectCount;
    TBits reached(int64_t{objectCount} + 1);
    std::vector<int32_t> pending;
    for (int32_t root : {Analyst->RootID, Analyst->InfoID}) {
        if (Analyst->IsValidID(root) && !reached.Get(root)) {
            reached.Set(root);
            pending.push_back(root);
        }
    }
    plan_.Findings = TMarkFindings{};
    std::vector<int32_t> found;
    reachedTargets_ = &found;
    TBits ignored(int64_t{objectCount} + 1);
    try {
        while (!pending.empty()) {
            const int32_t n = pending.back();
            pending.pop_back();
            if (!plan_.InUse.Get(n)) continue;
            found.clear();
            MarkObject(reader, n, ignored);
            for (int32_t target : found) {
                if (reached.Get(target)) continue;
                reached.Set(target);
                pending.push_back(target);
            }
        }
    } catch (...) {
        reachedTargets_ = nullptr;
        throw;
    }
    reachedTargets_ = nullptr;
    marked = std::move(reached);
}

}  // namespace tamsel
