// TPDFAnalyst: what a document claims about itself that a rewrite must respect: signatures
// (a rewrite invalidates them) and PDF/A conformance (a rewrite must keep its metadata).
#include <exception>
#include <optional>
#include <unordered_set>
#include <vector>

#include "analysis/DirectValue.h"
#include "analysis/ObjectReader.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/Security.h"
#include "analysis/StreamObject.h"
#include "analysis/XmpPdfA.h"
#include "platform/Conversions.h"

namespace tamsel {

namespace {

using TKind = TDirectValue::TKind;

// Form trees are small and shallow; the bounds keep a hostile file's walk short.
constexpr size_t kMaxFields = 100000;
constexpr int kMaxFieldDepth = 64;

class TClaimReader {
  public:
    explicit TClaimReader(TObjectReader& reader) : reader_(reader) {}

    // The value of object n, or nothing when n is not where the cross-reference data says.
    std::optional<TDirectValue> Object(int32_t n) {
        if (!reader_.Analyst().IsValidID(n)) return std::nullopt;
        TFileStream* in = reader_.Open(n);
        if (!in) return std::nullopt;
        return ReadDirectValue(*in);  // right after "n g obj"
    }

    // `value` itself, or the object it refers to; nothing for a reference that leads nowhere.
    std::optional<TDirectValue> Resolved(const TDirectValue* value) {
        if (!value) return std::nullopt;
        if (value->Kind == TKind::Reference) return Object(value->ReferenceNumber);
        return *value;
    }

    bool HasSignature(const TDirectValue& catalogue) {
        if (auto perms = Resolved(catalogue.Find("/Perms"))) {
            if (perms->Kind == TKind::Dictionary && perms->Find("/DocMDP")) return true;
        }
        const auto form = Resolved(catalogue.Find("/AcroForm"));
        if (!form || form->Kind != TKind::Dictionary) return false;
        const auto fields = Resolved(form->Find("/Fields"));
        if (!fields || fields->Kind != TKind::Array) return false;
        return AnySigned(*fields, false, 0);
    }

  private:
    // Walks the fields of `kids` and their kids; `signatureType` is the /FT /Sig inherited
    // from the parent.
    bool AnySigned(const TDirectValue& kids, bool signatureType, int depth) {
        if (depth > kMaxFieldDepth) return false;
        for (const TDirectValue& kid : kids.Items) {
            if (kid.Kind == TKind::Reference) {
                if (!visited_.insert(kid.ReferenceNumber).second || visited_.size() > kMaxFields)
                    continue;
            }
            const auto field = Resolved(&kid);
            if (!field || field->Kind != TKind::Dictionary) continue;
            const TDirectValue* type = field->Find("/FT");
            const bool isSignature = type ? type->IsName("/Sig") : signatureType;
            if (isSignature) {
                const auto value = Resolved(field->Find("/V"));
                if (value && value->Kind == TKind::Dictionary && value->Find("/ByteRange")) {
                    return true;
                }
            }
            if (const auto grandKids = Resolved(field->Find("/Kids"));
                grandKids && grandKids->Kind == TKind::Array &&
                AnySigned(*grandKids, isSignature, depth + 1)) {
                return true;
            }
        }
        return false;
    }

    TObjectReader& reader_;
    std::unordered_set<int32_t> visited_;
};

}  // namespace

void TPDFAnalyst::ReadDocumentClaims(TObjectReader& reader) {
    TClaimReader claims(reader);
    try {
        const auto catalogue = claims.Object(RootID);
        if (catalogue && catalogue->Kind == TKind::Dictionary) {
            Signed = claims.HasSignature(*catalogue);
        }
    } catch (const std::exception&) {
        // A form that cannot be read claims no signature.
    }
    if (!IsValidID(MetadataID)) return;
    try {
        // A stream stands in the file, never in an object stream.
        TFileStream* in = reader.Open(MetadataID);
        if (in != &reader.File()) return;
        in->Seek(Locate(MetadataID).Offset);
        const TStreamObject metadata = ReadStreamObject(
            *in,
            [&reader](int32_t n) {
                const int64_t length = reader.ReadObjectInteger(n);
                return length > 0 ? length : -1;
            },
            TMessage{}, StreamDecryption(Security.get(), reader.Generation(MetadataID)));
        PdfA = PdfAClaim(metadata.Data);
    } catch (const std::exception&) {
        // Metadata that cannot be decoded claims nothing.
    }
}

}  // namespace tamsel
