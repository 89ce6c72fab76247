#include "optimiser/StreamShrinker.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/DirectValue.h"
#include "analysis/StreamObject.h"
#include "analysis/TokenReader.h"
#include "filters/AsciiFilters.h"
#include "filters/Flate.h"
#include "filters/JpegTranscode.h"
#include "filters/Lzw.h"
#include "filters/Predictor.h"
#include "filters/RunLength.h"
#include "images/BilevelImage.h"
#include "images/ImageCodings.h"
#include "images/LossyImages.h"
#include "optimiser/ContentMinifier.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {

// Ranking the forms of a stream's data needs only a rough deflate, and of large data only
// samples: four slices, a quarter of it in all, at the same places in every form.
constexpr int kTrialLevel = 5;
constexpr size_t kSampledAbove = size_t{256} << 10;

size_t QuickDeflatedSize(std::string_view data) {
    if (data.size() <= kSampledAbove) return FlateEncode(data, kTrialLevel).size();
    constexpr size_t kSlices = 4;
    const size_t slice = data.size() / (kSlices * 4);
    size_t total = 0;
    for (size_t i = 0; i < kSlices; ++i) {
        total += FlateEncode(data.substr(i * data.size() / kSlices, slice), kTrialLevel).size();
    }
    return total * 4;
}

struct TParsed {
    TDirectValue Dictionary;
    std::string_view Data;
};

std::optional<TParsed> Parse(const std::string& object, int64_t dataLength) {
    try {
        auto reader = TFileStream::OverMemory(object, "stream object");
        if (!ReadObjectHeader(*reader)) return std::nullopt;
        std::string token;
        TParsed parsed;
        parsed.Dictionary = ReadDirectValue(*reader);
        if (parsed.Dictionary.Kind != TDirectValue::TKind::Dictionary) return std::nullopt;
        ReadValueToken(*reader, token);
        if (token != "stream") return std::nullopt;
        SkipStreamLineEnd(*reader);
        const auto start = static_cast<size_t>(reader->Position());
        if (dataLength < 0 || start + static_cast<size_t>(dataLength) > object.size()) {
            return std::nullopt;
        }
        parsed.Data = std::string_view(object).substr(start, static_cast<size_t>(dataLength));
        return parsed;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The filters whose data the run can decode; any other keeps a stream's bytes. LZW comes in
// two kinds: codes widened one code early (/EarlyChange 1, the default) or not.
enum class TStep { Flate, RunLength, AsciiHex, Ascii85, Lzw, LzwLate };

bool IsNull(const TDirectValue& value) {
    return value.Kind == TDirectValue::TKind::Keyword && value.Text == "null";
}

// The items of a value that is one item or an array of them; nothing for null or no value.
std::vector<const TDirectValue*> ItemsOf(const TDirectValue* value) {
    std::vector<const TDirectValue*> items;
    if (!value || IsNull(*value)) return items;
    if (value->Kind == TDirectValue::TKind::Array) {
        for (const TDirectValue& item : value->Items) items.push_back(&item);
    } else {
        items.push_back(value);
    }
    return items;
}

std::optional<int64_t> IntegerOf(const TDirectValue& dictionary, const char* key) {
    const TDirectValue* value = dictionary.Find(key);
    return value ? value->Integer() : std::nullopt;
}

// The step that undoes one filter, given its parameters (may be null).
std::optional<TStep> StepOf(const TDirectValue& name, const TDirectValue* parms) {
    if (name.IsName("/FlateDecode") || name.IsName("/Fl")) return TStep::Flate;
    if (name.IsName("/RunLengthDecode") || name.IsName("/RL")) return TStep::RunLength;
    if (name.IsName("/ASCIIHexDecode") || name.IsName("/AHx")) return TStep::AsciiHex;
    if (name.IsName("/ASCII85Decode") || name.IsName("/A85")) return TStep::Ascii85;
    if (name.IsName("/LZWDecode") || name.IsName("/LZW")) {
        const bool late = parms && parms->Kind == TDirectValue::TKind::Dictionary &&
                          IntegerOf(*parms, "/EarlyChange") == 0;
        return late ? TStep::LzwLate : TStep::Lzw;
    }
    return std::nullopt;
}

// The steps that undo the first `count` filters, in order; nothing when one of them is not
// ours to decode.
std::optional<std::vector<TStep>> StepsOf(const TDirectValue& dictionary, size_t count) {
    const auto names = ItemsOf(dictionary.Find("/Filter"));
    const auto parms = ItemsOf(dictionary.Find("/DecodeParms"));
    std::vector<TStep> chain;
    for (size_t i = 0; i < count && i < names.size(); ++i) {
        const auto step = StepOf(*names[i], i < parms.size() ? parms[i] : nullptr);
        if (!step) return std::nullopt;
        chain.push_back(*step);
    }
    return chain;
}

// The filters in the order they are undone; nothing when one of them is not ours to decode.
std::optional<std::vector<TStep>> ChainOf(const TDirectValue& dictionary) {
    return StepsOf(dictionary, ItemsOf(dictionary.Find("/Filter")).size());
}

// The parameters of the last filter, when that one is Flate or LZW with a predictor; the others'
// parameters must ask for nothing. Null when no predictor is at work; throws nothing.
enum class TParms { None, LastFlatePredictor, Unsupported };
TParms ParmsOf(const TDirectValue& dictionary, const std::vector<TStep>& chain,
               const TDirectValue*& predictorParms) {
    predictorParms = nullptr;
    const auto parms = ItemsOf(dictionary.Find("/DecodeParms"));
    if (parms.empty()) return TParms::None;
    if (parms.size() != chain.size()) return TParms::Unsupported;
    for (size_t i = 0; i < parms.size(); ++i) {
        if (IsNull(*parms[i])) continue;
        if (parms[i]->Kind != TDirectValue::TKind::Dictionary) return TParms::Unsupported;
        const TDirectValue* predictor = parms[i]->Find("/Predictor");
        if (!predictor || predictor->Integer() == 1) continue;
        const bool coded =
            chain[i] == TStep::Flate || chain[i] == TStep::Lzw || chain[i] == TStep::LzwLate;
        if (i + 1 != chain.size() || !coded) return TParms::Unsupported;
        predictorParms = parms[i];
    }
    return predictorParms ? TParms::LastFlatePredictor : TParms::None;
}

// Undoes the filters (a predictor stays in the data); nothing when the data is damaged or
// decoding it passes `limits` (which are then marked exceeded).
std::optional<std::string> Decode(const std::vector<TStep>& chain, std::string_view data,
                                  TDecodeLimits& limits) {
    // Each step reads the previous one's result; the stream's own data is not copied first.
    std::string current;
    std::string_view input = data;
    std::string next;
    for (TStep step : chain) {
        bool ok = false;
        switch (step) {
            case TStep::Flate:
                ok = FlateDecode(input, next, limits) == TFlateStatus::Ok;
                break;
            case TStep::RunLength:
                ok = RunLengthDecode(input, next);
                break;
            case TStep::AsciiHex:
                ok = AsciiHexDecode(input, next);
                break;
            case TStep::Ascii85:
                ok = Ascii85Decode(input, next);
                break;
            case TStep::Lzw:
            case TStep::LzwLate:
                ok = LzwDecode(input, next, step == TStep::Lzw, limits);
                break;
        }
        if (!ok) return std::nullopt;
        // The byte filters expand little (run lengths at most 64 times) and are taken after.
        const bool counted = step == TStep::Flate || step == TStep::Lzw || step == TStep::LzwLate;
        if (!counted && (next.size() > limits.MaxSize ||
                         (limits.Budget && !limits.Budget->Take(next.size())))) {
            limits.Exceeded = true;
            return std::nullopt;
        }
        current.swap(next);
        input = current;
    }
    if (chain.empty()) current.assign(data);
    return current;
}

std::optional<std::string> Decode(const std::vector<TStep>& chain, std::string_view data) {
    TDecodeLimits limits;
    return Decode(chain, data, limits);
}

// Samples per pixel of an 8-bit image, from its size: the colour space may be anything.
std::optional<int64_t> ImageColors(const TDirectValue& dictionary, size_t dataSize) {
    const TDirectValue* subtype = dictionary.Find("/Subtype");
    if (!subtype || !subtype->IsName("/Image") || IntegerOf(dictionary, "/BitsPerComponent") != 8) {
        return std::nullopt;
    }
    const TDirectValue* mask = dictionary.Find("/ImageMask");
    if (mask && mask->Text == "true") return std::nullopt;
    const auto width = IntegerOf(dictionary, "/Width");
    const auto height = IntegerOf(dictionary, "/Height");
    if (!width || !height || *width <= 0 || *height <= 0 || *width > (1 << 20) ||
        *height > (1 << 20)) {
        return std::nullopt;
    }
    const auto pixels = static_cast<size_t>(*width * *height);
    if (dataSize == 0 || dataSize % pixels != 0) return std::nullopt;
    const auto colors = static_cast<int64_t>(dataSize / pixels);
    if (colors < 1 || colors > 4) return std::nullopt;
    return colors;
}

// The dictionary with its coding keys replaced.
std::string DictionaryWith(const TDirectValue& dictionary, const std::string& filter,
                           const std::string& parms, size_t length) {
    TDirectValue result = dictionary;
    std::erase_if(result.Entries, [](const auto& entry) {
        return entry.first == "/Filter" || entry.first == "/DecodeParms" ||
               entry.first == "/Length" || entry.first == "/DL";
    });
    std::string text = result.Write();
    text.resize(text.size() - 2);  // before ">>"
    return text + filter + parms + "/Length " + std::to_string(length) + ">>";
}

// Page contents (as the pages name them), forms and tiling patterns hold content to minify.
bool IsContentStream(const TShrinkRequest& request, const TDirectValue& dictionary) {
    if (request.IsContent) return true;
    const TDirectValue* subtype = dictionary.Find("/Subtype");
    const TDirectValue* pattern = dictionary.Find("/PatternType");
    return (subtype && subtype->IsName("/Form")) || (pattern && pattern->Integer() == 1);
}

std::string Assemble(const std::string& object, const std::string& dictionary,
                     const std::string& data) {
    // Built in one piece: a large image's data is copied once.
    constexpr std::string_view kOpen = "\nstream\n";
    constexpr std::string_view kClose = "\nendstream\nendobj\n";
    const std::string_view header = std::string_view(object).substr(0, object.find('\n') + 1);
    std::string assembled;
    assembled.reserve(header.size() + dictionary.size() + kOpen.size() + data.size() +
                      kClose.size());
    assembled.append(header).append(dictionary).append(kOpen).append(data).append(kClose);
    return assembled;
}

bool IsDct(const TDirectValue& name) {
    return name.IsName("/DCTDecode") || name.IsName("/DCT");
}

// JPEG data, perhaps under other filters: written again from its coefficients, alone under
// /DCTDecode with its own parameters (the layers over it, text encodings mostly, only cost
// bytes). Nothing when the stream holds no such data or nothing would change.
std::optional<std::string> JpegObject(const TShrinkRequest& request, const TParsed& parsed,
                                      TDecodeLimits& limits) {
    const TDirectValue& dictionary = parsed.Dictionary;
    const auto names = ItemsOf(dictionary.Find("/Filter"));
    if (names.empty() || !IsDct(*names.back())) return std::nullopt;
    const auto parms = ItemsOf(dictionary.Find("/DecodeParms"));
    if (!parms.empty() && parms.size() != names.size()) return std::nullopt;
    for (size_t i = 0; i + 1 < parms.size(); ++i) {
        const bool plain =
            IsNull(*parms[i]) || (parms[i]->Kind == TDirectValue::TKind::Dictionary &&
                                  IntegerOf(*parms[i], "/Predictor").value_or(1) == 1);
        if (!plain) return std::nullopt;
    }
    const auto layers = StepsOf(dictionary, names.size() - 1);
    if (!layers || layers->size() + 1 != names.size()) return std::nullopt;
    auto jpeg = Decode(*layers, parsed.Data, limits);
    if (!jpeg) return std::nullopt;
    if (auto smaller = JpegTranscode(*jpeg, request.BaselineJpeg, limits)) {
        jpeg = std::move(smaller);
    } else if (layers->empty()) {
        return std::nullopt;
    }
    const std::string dctParms =
        parms.empty() || IsNull(*parms.back()) ? "" : "/DecodeParms" + parms.back()->Write();
    return Assemble(request.Object,
                    DictionaryWith(dictionary, "/Filter/DCTDecode", dctParms, jpeg->size()), *jpeg);
}

// The parameters of a predictor as the Flate filter takes them: LZW's own key goes.
std::string FlateParms(const TDirectValue& parms) {
    TDirectValue flate = parms;
    std::erase_if(flate.Entries, [](const auto& entry) { return entry.first == "/EarlyChange"; });
    return "/DecodeParms" + flate.Write();
}

bool IsImage(const TDirectValue& dictionary) {
    const TDirectValue* subtype = dictionary.Find("/Subtype");
    return subtype && subtype->IsName("/Image");
}

// The object with a bilevel image's pixels coded by the bilevel coders, when that is smaller
// than `best`.
void TakeBilevelForm(const TShrinkRequest& request, const TDirectValue& dictionary,
                     const std::optional<TBitmap>& bitmap, std::string& best) {
    if (!bitmap) return;
    const auto form = SmallestBilevelForm(*bitmap, request.AllowJbig2);
    if (!form) return;
    std::string object = Assemble(
        request.Object, DictionaryWith(dictionary, form->Filter, form->Parms, form->Data.size()),
        form->Data);
    if (object.size() < best.size()) best = std::move(object);
}

// Fills in what the result saved against the request's object.
TShrinkResult Finished(TShrinkRequest& request, std::string best, bool image) {
    TShrinkResult result;
    if (best.size() < request.Object.size()) {
        result.Saved = static_cast<int64_t>(request.Object.size() - best.size());
        result.Recompressed = true;
        result.Image = image;
        result.Object = std::move(best);
    } else {
        result.Object = std::move(request.Object);
    }
    return result;
}

}  // namespace

namespace {

std::atomic<TShrinkFault> shrinkFault{nullptr};

// The work on a stream in the clear. The request's object is taken only at the end, so that it is
// still there when the work throws.
TShrinkResult ShrinkClearStream(TShrinkRequest& request) {
    TShrinkResult result;
    TDecodeLimits limits{kMaxShrinkDecodedSize, request.Budget};
    if (request.Lossy) {
        TLossyOutcome lossy = LossyImageObject(request.Object, request.DataLength, *request.Lossy,
                                               request.JpegQuality, limits);
        if (lossy.Object) {
            result = Finished(request, std::move(*lossy.Object), true);
            result.LossyResampled = lossy.Resampled;
            result.LossyReencoded = lossy.Reencoded;
            result.LossySsim = lossy.Ssim;
            return result;
        }
    }
    if (request.LossyOnly) {
        result.Object = std::move(request.Object);
        result.KeptUnchanged = limits.Exceeded;
        return result;
    }
    const auto parsed = Parse(request.Object, request.DataLength);
    if (parsed) {
        if (auto jpeg = JpegObject(request, *parsed, limits)) {
            return Finished(request, std::move(*jpeg), IsImage(parsed->Dictionary));
        }
    }
    const auto chain = parsed ? ChainOf(parsed->Dictionary) : std::nullopt;
    const TDirectValue* predictorParms = nullptr;
    const TParms parms =
        chain ? ParmsOf(parsed->Dictionary, *chain, predictorParms) : TParms::Unsupported;
    // XMP metadata stays readable as it is wherever it is unfiltered (PDF/A asks it of the
    // catalogue's, and readers of other metadata expect the same).
    const TDirectValue* type = parsed ? parsed->Dictionary.Find("/Type") : nullptr;
    const bool keepUnfiltered = request.KeepUnfiltered || (type && type->IsName("/Metadata"));
    std::optional<std::string> decoded;
    if (parms != TParms::Unsupported && !(chain->empty() && keepUnfiltered) && !limits.Exceeded) {
        decoded = Decode(*chain, parsed->Data, limits);
    }
    if (!decoded && parsed && !limits.Exceeded) {
        // Group 4 data, which no filter of the run decodes: libtiff's decoder gives its pixels.
        std::string best = request.Object;
        TakeBilevelForm(request, parsed->Dictionary,
                        CcittImageBitmap(parsed->Dictionary, parsed->Data, limits), best);
        if (best.size() < request.Object.size()) return Finished(request, std::move(best), true);
    }
    if (!decoded) {
        result.Object = std::move(request.Object);
        result.KeptUnchanged = limits.Exceeded;
        return result;
    }
    if (const TShrinkFault fault = shrinkFault.load()) fault(request);
    const TDirectValue& dictionary = parsed->Dictionary;
    const auto bitmap = BilevelBitmap(dictionary, *decoded, predictorParms);

    // The forms the data may take, each with the parameters that undo it. A quick deflate ranks
    // them; only the best is compressed hard.
    struct TCandidate {
        std::string Parms;
        std::string Data;
        // The input's own rows: always compressed hard, zlib's best among the tries, since
        // that is what other tools make of them.
        bool Own = false;
        // The image's dictionary for samples in another form; none for the stream's own.
        std::optional<TDirectValue> Dictionary = std::nullopt;
        // A form of the image levers (fewer bits, no predictor): ranked among all forms, while
        // the others are ranked among themselves as before, so that these only add chances.
        bool Extra = false;
    };
    std::vector<TCandidate> candidates;
    // Image samples in fewer bits, grey or under a palette: tried as the other forms are.
    const TReductionOptions reduction{!request.Seal, request.Budget};
    auto addReducedImage = [&](const std::string& samples) {
        if (!IsImage(dictionary)) return;
        for (TImageCoding& coding : ReducedImageCodings(dictionary, samples, reduction)) {
            candidates.push_back({std::move(coding.Parms), std::move(coding.Data), false,
                                  std::move(coding.Dictionary), true});
        }
    };
    if (parms == TParms::LastFlatePredictor) {
        // The predictor stays: the filters before it and the deflate step are done again. Under
        // the single filter name left the parameters stand alone, not in an array.
        // Other filters per row may suit the data better than the producer's (rows left
        // unfiltered often do): the parameters stay the same for every choice of filters.
        std::string predicted = FlateParms(*predictorParms);
        if (const auto rows = PngRowsOf(*predictorParms)) {
            std::string pixels = *decoded;
            if (PngPredictorDecode(pixels, rows->RowBytes, rows->PixelBytes)) {
                candidates.push_back(
                    {predicted, PngAdaptiveEncode(pixels, rows->RowBytes, rows->PixelBytes)});
                candidates.push_back({predicted, PngNoneEncode(pixels, rows->RowBytes)});
                addReducedImage(pixels);
                // Noisy scans deflate smaller without any predictor.
                if (IsImage(dictionary)) {
                    candidates.push_back({"", std::move(pixels), false, std::nullopt, true});
                }
            }
        }
        candidates.push_back({std::move(predicted), std::move(*decoded), true});
    } else {
        addReducedImage(*decoded);
        if (const auto colors = ImageColors(dictionary, decoded->size())) {
            const int64_t width = *IntegerOf(dictionary, "/Width");
            const auto rowBytes = static_cast<size_t>(width * *colors);
            candidates.push_back(
                {"/DecodeParms<</Predictor 15/Colors " + std::to_string(*colors) +
                     "/BitsPerComponent 8/Columns " + std::to_string(width) + ">>",
                 PngAdaptiveEncode(*decoded, rowBytes, static_cast<size_t>(*colors))});
        }
        // Minified content is the same tokens less separators: it deflates as well as the
        // original or better, so it stands in for it rather than doubling the hard work.
        if (IsContentStream(request, dictionary)) {
            if (auto minified = MinifyContent(*decoded)) decoded = std::move(*minified);
        }
        candidates.push_back({"", std::move(*decoded)});
    }
    // A form that another, later one repeats byte for byte (the producer's own rows are often
    // what the adaptive filters choose) is compressed once, as the later one: that one is the
    // input's own rows where either is, and those are tried against zlib too.
    for (size_t i = candidates.size(); i-- > 1;) {
        const TCandidate& earlier = candidates[i - 1];
        const bool repeated =
            std::any_of(candidates.begin() + static_cast<std::ptrdiff_t>(i), candidates.end(),
                        [&earlier](const TCandidate& later) {
                            auto text = [](const TCandidate& candidate) {
                                return candidate.Dictionary ? candidate.Dictionary->Write() : "";
                            };
                            return later.Parms == earlier.Parms && later.Data == earlier.Data &&
                                   text(later) == text(earlier);
                        });
        if (repeated) candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i - 1));
    }
    // The candidates near the best quick result are compressed hard: a quick deflate ranks near
    // ones wrongly (a CMYK image won with its predictor, lost without). Within a tenth, or
    // within half where the data deflates to a quarter or less: there (plots, screenshots) the
    // long matches that only a hard deflate finds decide, and compressing hard costs little.
    std::vector<size_t> trials;
    trials.reserve(candidates.size());
    for (const TCandidate& candidate : candidates) {
        trials.push_back(candidates.size() == 1
                             ? 0
                             : QuickDeflatedSize(candidate.Data) + candidate.Parms.size());
    }
    const size_t plainSize = candidates.back().Data.size();
    auto nearest = [&](bool withExtras) {
        size_t quickest = SIZE_MAX;
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (withExtras || !candidates[i].Extra) quickest = std::min(quickest, trials[i]);
        }
        const size_t window = quickest * 4 <= plainSize ? quickest / 2 : quickest / 10;
        return quickest + window;
    };
    const size_t nearOwnForms = nearest(false);
    const size_t nearAnyForm = nearest(true);
    std::string best = request.Object;
    auto assembled = [&](const TCandidate& candidate, const std::string& data) {
        return Assemble(request.Object,
                        DictionaryWith(candidate.Dictionary.value_or(dictionary),
                                       "/Filter/FlateDecode", candidate.Parms, data.size()),
                        data);
    };
    TCandidate* winner = nullptr;
    bool winnerRaced = false;
    // Only the forms to compress hard stay in memory, each until its trial ends: a large image's
    // forms are each as large as its pixels.
    for (size_t i = 0; i < candidates.size(); ++i) {
        const size_t near = candidates[i].Extra ? nearAnyForm : nearOwnForms;
        if (trials[i] > near && !candidates[i].Own) std::string().swap(candidates[i].Data);
    }
    for (size_t i = 0; i < candidates.size(); ++i) {
        const size_t near = candidates[i].Extra ? nearAnyForm : nearOwnForms;
        if (trials[i] > near && !candidates[i].Own) continue;
        if (request.Abandoned && request.Abandoned->load()) break;
        // Data without a predictor is what other tools deflate too: zlib's best joins the race
        // there, so that the output is never larger than theirs.
        const bool raced = candidates[i].Parms.empty() || candidates[i].Own;
        const std::string data = FlateEncodeStrongest(candidates[i].Data, raced, request.Abandoned);
        std::string object = assembled(candidates[i], data);
        if (object.size() < best.size()) {
            best = std::move(object);
            // The winner's rows are raced against zlib below; the forms it beat are done with.
            if (winner) std::string().swap(winner->Data);
            winner = &candidates[i];
            winnerRaced = raced;
        } else {
            std::string().swap(candidates[i].Data);
        }
    }
    // The rows that won are the input's own rows of a run on this output, raced against zlib
    // there: racing them here too keeps that run from finding anything smaller.
    if (winner && !winnerRaced && !(request.Abandoned && request.Abandoned->load())) {
        std::string object = assembled(*winner, FlateEncodeZlib(winner->Data));
        if (object.size() < best.size()) best = std::move(object);
    }
    TakeBilevelForm(request, dictionary, bitmap, best);
    return Finished(request, std::move(best), IsImage(dictionary));
}

// `object` with its data passed through `seal` and its /Length made to fit.
std::string Sealed(const std::string& object,
                   const std::function<std::string(std::string_view, const TDirectValue&)>& seal) {
    const auto head = Parse(object, 0);
    const TDirectValue* length = head ? head->Dictionary.Find("/Length") : nullptr;
    const auto parsed =
        length && length->Integer() ? Parse(object, *length->Integer()) : std::nullopt;
    if (!parsed) throw Exception(TMessageId::CannotEncrypt);
    const std::string data = seal(parsed->Data, parsed->Dictionary);
    TDirectValue dictionary = parsed->Dictionary;
    std::erase_if(dictionary.Entries, [](const auto& entry) { return entry.first == "/Length"; });
    std::string text = dictionary.Write();
    text.resize(text.size() - 2);  // before ">>"
    return Assemble(object, text + "/Length " + std::to_string(data.size()) + ">>", data);
}

}  // namespace

std::optional<TDecodedStream> DecodeStreamObject(const std::string& object, int64_t dataLength) {
    const auto parsed = Parse(object, dataLength);
    const auto chain = parsed ? ChainOf(parsed->Dictionary) : std::nullopt;
    const TDirectValue* predictorParms = nullptr;
    if (!chain || ParmsOf(parsed->Dictionary, *chain, predictorParms) != TParms::None) {
        return std::nullopt;
    }
    auto decoded = Decode(*chain, parsed->Data);
    if (!decoded) return std::nullopt;
    return TDecodedStream{parsed->Dictionary, std::move(*decoded)};
}

std::optional<TImageData> DecodeImageObject(const std::string& object, int64_t dataLength,
                                            TDecodeLimits& limits) {
    const auto parsed = Parse(object, dataLength);
    if (!parsed) return std::nullopt;
    const auto names = ItemsOf(parsed->Dictionary.Find("/Filter"));
    if (!names.empty() && IsDct(*names.back())) {
        const auto layers = StepsOf(parsed->Dictionary, names.size() - 1);
        if (!layers || layers->size() + 1 != names.size()) return std::nullopt;
        auto jpeg = Decode(*layers, parsed->Data, limits);
        if (!jpeg) return std::nullopt;
        return TImageData{parsed->Dictionary, std::move(*jpeg), true};
    }
    const auto chain = ChainOf(parsed->Dictionary);
    const TDirectValue* predictorParms = nullptr;
    const TParms parms =
        chain ? ParmsOf(parsed->Dictionary, *chain, predictorParms) : TParms::Unsupported;
    if (parms == TParms::Unsupported) return std::nullopt;
    auto decoded = Decode(*chain, parsed->Data, limits);
    if (!decoded) return std::nullopt;
    if (parms == TParms::LastFlatePredictor) {
        const auto rows = PngRowsOf(*predictorParms);
        if (!rows || !PngPredictorDecode(*decoded, rows->RowBytes, rows->PixelBytes)) {
            return std::nullopt;
        }
    }
    return TImageData{parsed->Dictionary, std::move(*decoded), false};
}

std::string StreamObjectWith(const std::string& object, const TDirectValue& dictionary,
                             const std::string& filter, const std::string& parms,
                             const std::string& data) {
    return Assemble(object, DictionaryWith(dictionary, filter, parms, data.size()), data);
}

void SetShrinkFault(TShrinkFault fault) {
    shrinkFault.store(fault);
}

TShrinkResult ShrinkStream(TShrinkRequest request) {
    TShrinkResult result;
    try {
        result = ShrinkClearStream(request);
    } catch (...) {
        // Anything at all: memory, or a value that no check foresaw. The work leaves the
        // request's object in place until it is done, so the object goes on as it came.
        result = TShrinkResult{};
        result.KeptUnchanged = true;
        result.Object = std::move(request.Object);
    }
    if (request.Seal) result.Object = Sealed(result.Object, request.Seal);
    return result;
}
namespace {

// The dictionary as the identity has it: /Length is how the data is stored, not what it is.
TDirectValue WithoutLength(TDirectValue dictionary) {
    std::erase_if(dictionary.Entries, [](const auto& entry) { return entry.first == "/Length"; });
    return dictionary;
}

// A 64-bit digest of bytes that come in pieces, the same however they are cut: it only
// finds candidates, which are then compared byte for byte.
class TDigest {
  public:
    void Add(std::string_view bytes) {
        size_ += bytes.size();
        while (!bytes.empty()) {
            const size_t taken = std::min(bytes.size(), kWord - filled_);
            std::copy_n(bytes.data(), taken, word_.data() + filled_);
            filled_ += taken;
            bytes.remove_prefix(taken);
            if (filled_ == kWord) Mix();
        }
    }
    uint64_t Value() {
        std::fill(word_.begin() + static_cast<std::ptrdiff_t>(filled_), word_.end(), '\0');
        Mix();
        return state_ ^ (size_ * kMultiplier);
    }

  private:
    static constexpr size_t kWord = 8;
    static constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    void Mix() {
        uint64_t word = 0;
        for (size_t i = 0; i < kWord; ++i) {
            word |= uint64_t{static_cast<unsigned char>(word_[i])} << (8 * i);
        }
        state_ = (state_ ^ word) * kMultiplier;
        state_ ^= state_ >> 29;
        filled_ = 0;
    }
    std::array<char, kWord> word_{};
    size_t filled_ = 0;
    uint64_t size_ = 0;
    uint64_t state_ = 0;
};

}  // namespace

std::string StreamIdentity(const std::string& object, int64_t dataLength, TDecodeBudget* budget) {
    const auto parsed = Parse(object, dataLength);
    if (!parsed) return {};
    const auto chain = ChainOf(parsed->Dictionary);
    TDecodeLimits limits{kMaxDecodedSize, budget};
    const auto decoded = chain ? Decode(*chain, parsed->Data, limits) : std::nullopt;
    std::string identity = WithoutLength(parsed->Dictionary).Write();
    // Data that decodes and data that does not never compare equal, whatever their bytes.
    identity += decoded ? '\0' : '\1';
    identity += decoded ? *decoded : std::string(parsed->Data);
    return identity;
}

std::optional<TDirectValue> StreamDictionary(const std::string& object, int64_t dataLength) {
    const auto parsed = Parse(object, dataLength);
    if (!parsed) return std::nullopt;
    return WithoutLength(parsed->Dictionary);
}

uint64_t StreamDataDigest(const std::string& object, int64_t dataLength, TDecodeBudget* budget) {
    const auto parsed = Parse(object, dataLength);
    if (!parsed) return 0;
    const auto chain = ChainOf(parsed->Dictionary);
    TDigest data;
    bool decoded = false;
    TDecodeLimits limits{kMaxDecodedSize, budget};
    // Flate alone, the usual case, is read piece by piece; a chain is decoded whole.
    if (chain && chain->size() == 1 && chain->front() == TStep::Flate) {
        decoded = FlateDecodeEach(
                      parsed->Data, [&data](std::string_view piece) { data.Add(piece); }, limits) ==
                  TFlateStatus::Ok;
    } else if (const auto whole = chain ? Decode(*chain, parsed->Data, limits) : std::nullopt) {
        data.Add(*whole);
        decoded = true;
    }
    if (!decoded) {
        data = TDigest();
        data.Add(parsed->Data);
    }
    // As in the identity, data that decodes never equals data that does not.
    return decoded ? data.Value() : ~data.Value();
}

}  // namespace tamsel
