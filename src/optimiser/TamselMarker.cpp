// The marking pass: which objects does an object refer to.
#include <string_view>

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
    ReferenceMarker(TPDFAnalyst& analyst, int32_t objectNumber, TBits& marked,
                    TTamsel::TMarkFindings& findings)
        : analyst_(analyst),
          stream_(*analyst.Reader),
          objectNumber_(objectNumber),
          marked_(marked),
          findings_(findings) {}

    bool OnToken(TScanToken kind, const std::string& token, int64_t) override {
        if (kind == TScanToken::Comment) return true;  // the copier reads references across them
        const Key key = key_;
        key_ = kind == TScanToken::Other && !token.empty() && token[0] == '/' ? KeyOf(token)
                                                                              : Key::Other;
        if (kind == TScanToken::StreamData) {
            // Object streams hold no streams: the data would be taken from the wrong bytes.
            if (stream_.InMemory())
                throw Exception(scan::StreamInObjectStreamMessage(objectNumber_));
            scan::RequireEndStream(stream_, objectNumber_);
            hasStream_ = true;
        } else if (kind == TScanToken::Other && scan::StartsReference(token)) {
            const int64_t afterNumber = stream_.Position();
            if (scan::ReadReferenceTail(stream_, scratch_)) {
                // A number outside the object-number space marks nothing.
                const auto target = TryStrToInt(token);
                if (target && analyst_.IsValidID(*target)) Note(*target, key);
            } else {
                stream_.Seek(afterNumber);
            }
        }
        return true;
    }

    bool HasStream() const { return hasStream_; }

  private:
    enum class Key { Other, Metadata, Pages };  // the name before a reference

    static Key KeyOf(std::string_view name) {
        using namespace std::string_view_literals;
        return name == "/Metadata"sv ? Key::Metadata : name == "/Pages"sv ? Key::Pages : Key::Other;
    }

    void Note(int32_t target, Key key) {
        marked_.Set(target);
        // The copier drops "/Metadata" references; any other one keeps its target.
        if (target == analyst_.MetadataID && key != Key::Metadata) {
            findings_.metadataNamedOtherwise = true;
        }
        if (objectNumber_ == analyst_.RootID && key == Key::Pages &&
            target == analyst_.FirstPagesID) {
            findings_.catalogueNamesPageTree = true;
        }
    }

    TPDFAnalyst& analyst_;
    TFileStream& stream_;
    int32_t objectNumber_;
    TBits& marked_;
    TTamsel::TMarkFindings& findings_;
    Key key_ = Key::Other;
    bool hasStream_ = false;
    std::string scratch_;
};

}  // namespace

bool TTamsel::MarkReferences(int32_t n, TBits& marked) {
    TPDFAnalyst::TReaderKeeper keeper(*Analyst);
    return MarkObject(n, marked);
}

bool TTamsel::MarkObject(int32_t n, TBits& marked) {
    if (!Analyst->SeekObject(n)) return false;
    ReferenceMarker marker(*Analyst, n, marked, findings_);
    try {
        Analyst->ScanObjectBody(marker);
    } catch (const EReadError&) {
        throw EReadError(scan::ObjectRunsOutMessage(n));
    }
    if (marker.HasStream()) {
        if (streamObjects_.Size() <= n) streamObjects_.SetSize(Analyst->ObjectCount);
        streamObjects_.Set(n);
    }
    return true;
}

}  // namespace tamsel
