/*
 * Reads one stream object whole and turns its data into what it holds: the header, the dictionary,
 * the "stream" keyword, then the raw bytes that /Length measures. ReadStreamObject takes /Length
 * directly or through the caller's resolver, lets `settleLength` correct it, checks it against the
 * file size, and passes the bytes to `decrypt` before Decode. Decode passes over a leading /Crypt
 * filter, since decryption has already done its work, and allows only one Flate step with an
 * optional PNG predictor, whose sizes PngRowsOf reads. A missing header raises the caller's
 * message; every other failure raises a message naming the object.
 */
#include "analysis/StreamObject.h"

#include "analysis/Security.h"
#include "analysis/TokenReader.h"
#include "filters/Flate.h"
#include "filters/Predictor.h"
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

// Being noreturn lets the switch cases in Decode end in Fail without a break.
[[noreturn]] void Fail(int32_t n, TMessageId what) {
    throw Exception(ObjectMessage(what, n));
}

// The one decoding step a reader of structure streams supports: Flate, or nothing.
void Decode(TStreamObject& object, std::string&& raw) {
    const int32_t n = object.Number;
    const TDirectValue* filter = object.Dictionary.Find("/Filter");
    const TDirectValue* parms = object.Dictionary.Find("/DecodeParms");
    // The decryption has done what a first /Crypt filter asks.
    const size_t crypt = StreamCryptOf(object.Dictionary, n).Filter.empty() ? 0 : 1;
    if (filter && filter->Kind == TDirectValue::TKind::Array) {
        // [/Crypt /FlateDecode] passes, while [/FlateDecode /ASCIIHexDecode] fails: at most one
        // filter may follow the crypt filter.
        if (filter->Items.size() > crypt + 1) Fail(n, TMessageId::StreamFilter);
        filter = filter->Items.size() > crypt ? &filter->Items[crypt] : nullptr;
    } else if (crypt) {
        // A lone /Filter /Crypt leaves nothing to decode.
        filter = nullptr;
    }
    if (parms && parms->Kind == TDirectValue::TKind::Array) {
        // The parameters shift by the same index, so Flate gets the ones at its own position.
        parms = parms->Items.size() > crypt ? &parms->Items[crypt] : nullptr;
    } else if (crypt) {
        parms = nullptr;
    }
    if (!filter) {
        object.Data = std::move(raw);
        return;
    }
    if (!filter->IsName("/FlateDecode")) Fail(n, TMessageId::StreamFilter);
    switch (FlateDecode(raw, object.Data)) {
        case TFlateStatus::Ok:
            break;
        case TFlateStatus::Damaged:
            Fail(n, TMessageId::StreamUndecodable);
        case TFlateStatus::TooLarge:
            Fail(n, TMessageId::StreamTooLarge);
    }
    if (!parms || parms->Kind != TDirectValue::TKind::Dictionary) return;
    const TDirectValue* predictor = parms->Find("/Predictor");
    // A /Predictor that is not an integer counts as 1. Predictor 2 reaches PngRowsOf, which
    // rejects it.
    if (!predictor || predictor->Integer().value_or(1) == 1) return;
    const auto rows = PngRowsOf(*parms);
    if (!rows) Fail(n, TMessageId::StreamPredictor);
    if (!PngPredictorDecode(object.Data, rows->RowBytes, rows->PixelBytes)) {
        Fail(n, TMessageId::StreamUndecodable);
    }
}

}  // namespace

std::optional<TPngRows> PngRowsOf(const TDirectValue& parms) {
    auto integer = [&](const char* key, int64_t fallback) {
        const TDirectValue* value = parms.Find(key);
        return value && value->Integer() ? *value->Integer() : fallback;
    };
    const int64_t predictor = integer("/Predictor", 1);
    const int64_t columns = integer("/Columns", 1);
    const int64_t colors = integer("/Colors", 1);
    const int64_t bits = integer("/BitsPerComponent", 8);
    // These bounds keep columns * colors * bits at most 2^33, well within int64.
    if (predictor < 10 || predictor > 15 || columns < 1 || columns > (1 << 24) || colors < 1 ||
        colors > 32 || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)) {
        return std::nullopt;
    }
    // /Columns 5, /Colors 1 and 8 bits give RowBytes 5 and PixelBytes 1; 3 columns of 1 bit round
    // up to a 1-byte row.
    return TPngRows{static_cast<size_t>((columns * colors * bits + 7) / 8),
                    static_cast<size_t>((colors * bits + 7) / 8)};
}

TStreamObject ReadStreamObject(TFileStream& file, const TLengthResolver& resolveLength,
                               const TMessage& notAnObject, const TRawDecrypt& decrypt,
                               const TLengthSettle& settleLength) {
    TStreamObject object;
    std::string token;
    try {
        const std::optional<std::string> header = ReadObjectHeader(file);
        const auto number = header ? TryStrToInt(*header) : std::nullopt;
        // A negative number and a header that fails to read both raise the caller's message.
        if (!number || *number < 0) throw Exception(notAnObject);
        object.Number = *number;
    } catch (const EReadError&) {
        throw Exception(notAnObject);
    }
    const int32_t n = object.Number;
    try {
        object.Dictionary = ReadDirectValue(file);
        if (object.Dictionary.Kind != TDirectValue::TKind::Dictionary) {
            Fail(n, TMessageId::NotAStream);
        }
        ReadValueToken(file, token);
        if (token != "stream") Fail(n, TMessageId::NotAStream);
        // After the line end, the position is the first data byte.
        SkipStreamLineEnd(file);
    } catch (const EReadError&) {
        Fail(n, TMessageId::ObjectRunsOut);
    }
    const int64_t start = file.Position();
    const TDirectValue* lengthValue = object.Dictionary.Find("/Length");
    int64_t length = -1;
    if (lengthValue && lengthValue->Kind == TDirectValue::TKind::Reference) {
        // The resolver may move the file, so the position is restored.
        length = resolveLength(lengthValue->ReferenceNumber);
        file.Seek(start);
    } else if (lengthValue && lengthValue->Integer()) {
        length = *lengthValue->Integer();
    }
    if (settleLength && length >= 0) {
        // The settled length is trusted as given, and the position is restored because
        // settleLength may read around it.
        length = settleLength(file, start, length);
        file.Seek(start);
    }
    // A missing or non-integer /Length leaves -1 and fails here; so does data past the end, as
    // with start 900, length 150 and file size 1000.
    if (length < 0 || length > file.Size() - start) {
        Fail(n, TMessageId::StreamLength);
    }
    std::string raw(static_cast<size_t>(length), '\0');
    file.ReadBuffer(raw.data(), raw.size());
    // Decryption always comes before decoding, since a leading /Crypt applies to the raw bytes.
    if (decrypt) raw = decrypt(raw, n, object.Dictionary);
    Decode(object, std::move(raw));
    return object;
}

}  // namespace tamsel
