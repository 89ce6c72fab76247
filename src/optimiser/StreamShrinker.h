// The strongest run's work on one stream object: the smallest of its data compressed anew with
// a stronger deflate, with PNG predictors (8-bit images without one), minified (content
// streams), or as it came; JPEG data is written again from its coefficients instead. Works on the
// object as the copier wrote it, so it needs nothing of the input and runs on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/DirectValue.h"
#include "filters/DecodeBudget.h"
#include "images/LossyPlan.h"

namespace tamsel {

struct TShrinkRequest {
    std::string Object;           // "n 0 obj … endobj" as copied, references already renumbered
    int64_t DataLength = 0;       // the stream data's length in Object
    bool IsContent = false;       // a page's or form's content stream
    bool KeepUnfiltered = false;  // data that must stay readable as it is (PDF/A metadata)
    bool BaselineJpeg = false;    // JPEG data written again stays baseline (never progressive)
    bool AllowJbig2 = false;      // the output's version (1.4 or later) reads JBIG2 data
    // A font program written in another form: the size of the object it stands for.
    int64_t ReplacedSize = 0;
    // Raised when nobody will write the result (the run was cancelled): the work stops at the
    // next compression it would begin. Null for work that always ends.
    const std::atomic<bool>* Abandoned = nullptr;
    // The run's bytes to decode, shared with its other streams; null for no limit but the
    // stream's own.
    TDecodeBudget* Budget = nullptr;
    // For an encrypted output: the data comes decrypted, with a direct /Length, and goes out
    // through this, which reads from the stream's dictionary how; empty for an output in the
    // clear.
    std::function<std::string(std::string_view data, const TDirectValue& dictionary)> Seal;
    // An image that the lossy lever works on (null for none), at this JPEG quality; with
    // LossyOnly, nothing else is tried on the stream (a run without --max).
    std::shared_ptr<const TLossyImage> Lossy;
    int JpegQuality = 0;
    bool LossyOnly = false;
};

struct TShrinkResult {
    std::string Object;  // what to write: the new object, or the request's unchanged
    bool Recompressed = false;
    // Written as it came because decoding it would pass a limit of work, or the work threw.
    bool KeptUnchanged = false;
    bool Image = false;  // the object recompressed is an image
    int64_t Saved = 0;
    // The lossy lever's work, apart from the rest: an image resampled and/or re-encoded as
    // JPEG (with the SSIM of that JPEG against its source at the new size).
    bool LossyResampled = false;
    bool LossyReencoded = false;
    double LossySsim = 1;
};

// The most that one stream's data may decode to for the work on it: its decoded form and the
// forms tried for it live at once on every thread, so the limit is half that of reading.
inline constexpr size_t kMaxShrinkDecodedSize = size_t{128} << 20;

// Never throws for the stream's sake: whatever the work on it throws (memory, a damaged value
// no check foresaw) keeps the object as it came and marks it kept. Only sealing the object for
// an encrypted output may throw, as writing it would.
TShrinkResult ShrinkStream(TShrinkRequest request);

// For tests: called on every stream whose data the work has decoded, before anything is made of
// it, on the thread that works on it; what it throws is what the work throws. Null for none.
using TShrinkFault = void (*)(const TShrinkRequest& request);
void SetShrinkFault(TShrinkFault fault);

// A copied stream object's dictionary and its data with every filter undone; nothing when a
// filter is not one the run decodes, a predictor is at work, or the data is damaged.
struct TDecodedStream {
    TDirectValue Dictionary;
    std::string Data;
};
std::optional<TDecodedStream> DecodeStreamObject(const std::string& object, int64_t dataLength);

// An image stream object's samples with every filter and a PNG predictor undone, or, when its
// last filter is /DCTDecode, its JPEG data (the filters over it undone); nothing for any other
// filter or predictor, damaged data, or data past `limits`.
struct TImageData {
    TDirectValue Dictionary;
    std::string Data;
    bool Jpeg = false;
};
std::optional<TImageData> DecodeImageObject(const std::string& object, int64_t dataLength,
                                            TDecodeLimits& limits);
// The object with `dictionary` (its coding keys replaced by `filter` and `parms`) and `data`;
// empty `filter` and `parms` leave the data unfiltered.
std::string StreamObjectWith(const std::string& object, const TDirectValue& dictionary,
                             const std::string& filter, const std::string& parms,
                             const std::string& data);

// The decoded data of a copied stream object and its dictionary with /Length left out, as one
// text, for finding equal objects; empty when the data cannot be decoded.
// `budget` (may be null) bounds the decoding of every call given it; data that passes it counts
// as data that cannot be decoded.
std::string StreamIdentity(const std::string& object, int64_t dataLength,
                           TDecodeBudget* budget = nullptr);

// The parts of that identity apart, for finding candidates before comparing identities: the
// dictionary less /Length (nothing when the object cannot be read), and a digest of the rest
// (equal identities have equal digests), which holds no more than a piece of the data at once.
std::optional<TDirectValue> StreamDictionary(const std::string& object, int64_t dataLength);
uint64_t StreamDataDigest(const std::string& object, int64_t dataLength,
                          TDecodeBudget* budget = nullptr);

}  // namespace tamsel
