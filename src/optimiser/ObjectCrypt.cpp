#include "optimiser/ObjectCrypt.h"

#include "analysis/ObjectReader.h"
#include "analysis/PDFAnalyst.h"
#include "optimiser/ObjectRenderer.h"

namespace tamsel {

TObjectCrypt::TObjectCrypt(TObjectReader& reader, const TRenderPlan& plan, int32_t n,
                           uint32_t number)
    : n_(n), number_(static_cast<int32_t>(number)) {
    const TPDFAnalyst& analyst = reader.Analyst();
    // Objects in object streams were decrypted with their stream; the /Encrypt dictionary
    // never was encrypted.
    if (analyst.Security && n != analyst.EncryptID &&
        analyst.Locate(n).Kind == TObjectLocation::TKind::InFile) {
        input_ = analyst.Security.get();
        generation_ = reader.Generation(n);
    }
    output_ = plan.OutputSecurity(n);
    const bool sameKey = input_ == output_ && (!input_ || input_->KeysIgnoreNumbers() ||
                                               (n_ == number_ && generation_ == 0));
    changes_ = !sameKey;
}

std::string TObjectCrypt::Transform(std::string_view bytes, TCryptUse use) const {
    std::string plain = input_ ? input_->Decrypt(bytes, n_, generation_, use) : std::string(bytes);
    return output_ ? output_->Encrypt(plain, number_, 0, use) : plain;
}

}  // namespace tamsel
