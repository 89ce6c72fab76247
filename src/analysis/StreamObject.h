// A stream object read whole and decoded: what the reader needs from cross-reference streams
// and object streams.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/DirectValue.h"
#include "platform/FileStream.h"
#include "platform/Message.h"

namespace tamsel {

struct TStreamObject {
    int32_t Number = -1;
    TDirectValue Dictionary;
    std::string Data;  // decoded
};

// The rows that a PNG predictor (/Predictor 10–15) works on, as a Flate stream's /DecodeParms
// give them.
struct TPngRows {
    size_t RowBytes = 0;
    size_t PixelBytes = 0;
};

// Nothing when the parameters name no PNG predictor or give sizes out of range.
std::optional<TPngRows> PngRowsOf(const TDirectValue& parms);

// Turns an indirect /Length into its value; the reader has no object lookup of its own.
using TLengthResolver = std::function<int64_t(int32_t objectNumber)>;

// Reads the object whose header "n g obj" stands at the stream's position; it must be a
// stream whose data is unfiltered or Flate, with or without a PNG predictor. Raises Exception:
// with `notAnObject` when no object header stands there, otherwise with a message naming the
// object (a filter or predictor that is not supported, data that cannot be decoded or decodes
// to more than the limits allow, data that does not end where /Length says).
// `decrypt`, when given, turns the raw data of object n into what it holds before decoding, by
// what its dictionary says. A /Crypt filter, first among the filters, is that decryption's.
using TRawDecrypt =
    std::function<std::string(std::string_view raw, int32_t n, const TDirectValue& dictionary)>;
// `settleLength`, when given, turns the length that /Length gives for the data at a position
// into the length the data has (TPDFAnalyst::StreamDataLength).
using TLengthSettle = std::function<int64_t(TFileStream& file, int64_t start, int64_t length)>;
TStreamObject ReadStreamObject(TFileStream& file, const TLengthResolver& resolveLength,
                               const TMessage& notAnObject, const TRawDecrypt& decrypt = {},
                               const TLengthSettle& settleLength = {});

}  // namespace tamsel
