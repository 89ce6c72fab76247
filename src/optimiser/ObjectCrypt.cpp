/*
 * Re-keys one object's strings and stream data as it is copied from input to output. The
 * constructor picks the input handler and generation and the output handlers, and decides up front
 * whether strings or streams change at all. ReadStreamAhead scans the dictionary tokens before
 * "stream" and passes each to Note, which may call ReadStreamCrypt to read the stream's own crypt
 * filter before TransformStream uses it.
 */
#include "optimiser/ObjectCrypt.h"

#include "analysis/DirectValue.h"
#include "analysis/ObjectReader.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/TokenReader.h"
#include "optimiser/ObjectRenderer.h"

namespace tamsel {

TObjectCrypt::TObjectCrypt(TObjectReader& reader, const TRenderPlan& plan, int32_t n,
                           uint32_t number)
    : reader_(reader), n_(n), number_(static_cast<int32_t>(number)) {
    const TPDFAnalyst& analyst = reader.Analyst();
    // Objects in object streams were decrypted with their stream; the /Encrypt dictionary
    // never was encrypted.
    if (analyst.Security && n != analyst.EncryptID &&
        analyst.Locate(n).Kind == TObjectLocation::TKind::InFile) {
        input_ = analyst.Security.get();
        generation_ = reader.Generation(n);
    }
    output_ = plan.OutputSecurity(n);
    // When the plan seals stream data later, stream data leaves this object unencrypted.
    streamOutput_ = plan.SealsStreamDataLater() ? nullptr : output_;
    changesStrings_ = !SameKey(output_);
    changesStreams_ = !SameKey(streamOutput_);
}

bool TObjectCrypt::SameKey(const TSecurityHandler* output) const {
    // One key needs the same handler and one of: no handler, keys that ignore object numbers, or
    // an unchanged number and generation; input 5 generation 0 written as 5 keeps its key, written
    // as 7 it changes.
    return input_ == output &&
           (!input_ || input_->KeysIgnoreNumbers() || (n_ == number_ && generation_ == 0));
}

std::string TObjectCrypt::TransformString(std::string_view bytes) const {
    const TCryptUse use = TCryptUse::String;
    std::string plain = input_ ? input_->Decrypt(bytes, n_, generation_, use) : std::string(bytes);
    // Output is always keyed by the new number with generation 0.
    return output_ ? output_->Encrypt(plain, number_, 0, use) : plain;
}

std::string TObjectCrypt::TransformStream(std::string_view bytes, bool metadata) const {
    TStreamCrypt crypt;
    // A filter read from the dictionary overrides the metadata flag.
    if (streamCrypt_) {
        crypt = *streamCrypt_;
    } else if (metadata) {
        crypt.Use = TCryptUse::MetadataStream;
    }
    std::string plain = input_ ? input_->Decrypt(bytes, n_, generation_, crypt.Use, crypt.Filter)
                               : std::string(bytes);
    // The output keeps the /Crypt filter and its name, and the handler defines that name.
    return streamOutput_ ? streamOutput_->Encrypt(plain, number_, 0, crypt.Use, crypt.Filter)
                         : plain;
}

void TObjectCrypt::ReadStreamCrypt() {
    TFileStream* in = reader_.Nested().Open(n_);
    if (!in) return;  // the renderer says why it cannot read the object
    SkipHeaderComment(*in);
    const TDirectValue dictionary = ReadDirectValue(*in);
    if (dictionary.Kind != TDirectValue::TKind::Dictionary) return;
    TStreamCrypt crypt = StreamCryptOf(dictionary, n_);
    // Checks that the input's handler defines this filter before it is used.
    input_->RequireFilter(crypt.Filter, n_);
    streamCrypt_ = std::move(crypt);
}

TStreamAhead ReadStreamAhead(TFileStream& in, TObjectCrypt& crypt) {
    const int64_t start = in.Position();
    TStreamAhead ahead;
    std::string token;
    std::string previous;
    for (;;) {
        ReadToken(in, token);
        // Strings and comments are skipped whole, so "stream" or "endobj" inside them cannot end
        // the scan.
        if (token == "(") {
            SkipString(in);
        } else if (token == "%") {
            SkipLine(in);
        } else if (token == "stream") {
            SkipStreamLineEnd(in);
            ahead.DataStart = in.Position();
            break;
        } else if (token == "endobj") {
            break;
        }
        crypt.Note(token);
        // Set only when /Metadata directly follows /Type.
        ahead.Metadata = ahead.Metadata || (previous == "/Type" && token == "/Metadata");
        previous = token;
    }
    // Returns to the start, so the caller reads the dictionary again itself.
    in.Seek(start);
    return ahead;
}

}  // namespace tamsel
