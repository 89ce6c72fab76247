// TPDFAnalyst: opening an encrypted file's standard security handler.
#include <memory>

#include "analysis/DirectValue.h"
#include "analysis/ObjectReader.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/PdfString.h"
#include "analysis/Security.h"
#include "analysis/TokenReader.h"

namespace tamsel {

namespace {

// The bytes of the first string of the trailer's /ID, empty when there is none.
std::string FirstIdBytes(const std::string& idText) {
    if (idText.empty()) return {};
    try {
        auto in = TFileStream::OverMemory(idText, "/ID");
        const TDirectValue id = ReadDirectValue(*in);
        if (id.Kind != TDirectValue::TKind::Array || id.Items.empty() ||
            id.Items[0].Kind != TDirectValue::TKind::String) {
            return {};
        }
        return StringBytes(id.Items[0].Text);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

void TPDFAnalyst::ReadSecurity(TObjectReader& reader) {
    // The /Encrypt dictionary is never encrypted itself, and never lies in an object stream.
    TFileStream* in =
        IsValidID(EncryptID) && Locate(EncryptID).Kind == TObjectLocation::TKind::InFile
            ? reader.Open(EncryptID)
            : nullptr;
    if (!in) return;  // a handler that cannot be read counts as one not supported
    TDirectValue dictionary;
    try {
        SkipHeaderComment(*in);
        dictionary = ReadDirectValue(*in);
    } catch (const std::exception&) {
        return;
    }
    if (dictionary.Kind != TDirectValue::TKind::Dictionary) return;
    try {
        Security =
            TSecurityHandler::Open(dictionary, FirstIdBytes(TrailerID), loadOptions_.Password);
    } catch (const EPasswordError&) {
        if (OnError) OnError(*this);
        Clear();
        Failed = true;
        throw;
    }
}

}  // namespace tamsel
