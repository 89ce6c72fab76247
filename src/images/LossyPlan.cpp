#include "images/LossyPlan.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <unordered_set>
#include <vector>

#include "analysis/DirectValue.h"
#include "analysis/ObjectReader.h"
#include "analysis/ObjectScan.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/PdfString.h"
#include "analysis/Security.h"
#include "analysis/StreamObject.h"
#include "images/EffectiveResolution.h"

namespace tamsel {

namespace {

using TKind = TDirectValue::TKind;

// Images smaller than this on either side are never touched: they cost little, and resampling
// them would lose what they show.
constexpr int kSmallestImage = 64;

// The largest image whose samples the lever decodes (about 200 megapixels of RGB).
constexpr int64_t kLargestSide = int64_t{1} << 15;

// Reads the objects the plan looks at.
class TPlanReader {
  public:
    explicit TPlanReader(TObjectReader& reader) : reader_(reader) {}

    std::optional<TDirectValue> Object(int32_t n) {
        try {
            TFileStream* in = reader_.Open(n);
            if (!in) return std::nullopt;
            return ReadDirectValue(*in);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // A value, resolved when it is a reference.
    std::optional<TDirectValue> Resolved(const TDirectValue* value) {
        if (!value) return std::nullopt;
        if (value->Kind == TKind::Reference) return Object(value->ReferenceNumber);
        return *value;
    }

    std::optional<std::string> StreamData(int32_t n) { return ReadDecodedStream(reader_, n); }

    bool Encrypted() const { return reader_.Analyst().Security != nullptr; }

  private:
    TObjectReader& reader_;
};

// Samples per pixel of a colour space the lever carries through: device, calibrated, ICC-based
// and Lab spaces; nothing for any other (Indexed is handled apart).
std::optional<int> ChannelsOf(TPlanReader& reader, const TDirectValue& space) {
    if (space.Kind == TKind::Name) {
        if (space.IsName("/DeviceGray") || space.IsName("/G") || space.IsName("/CalGray")) return 1;
        if (space.IsName("/DeviceRGB") || space.IsName("/RGB")) return 3;
        if (space.IsName("/DeviceCMYK") || space.IsName("/CMYK")) return 4;
        return std::nullopt;
    }
    if (space.Kind != TKind::Array || space.Items.empty()) return std::nullopt;
    const TDirectValue& family = space.Items[0];
    if (family.IsName("/CalGray")) return 1;
    if (family.IsName("/CalRGB") || family.IsName("/Lab")) return 3;
    if (family.IsName("/ICCBased") && space.Items.size() == 2) {
        const auto profile = reader.Resolved(&space.Items[1]);
        const TDirectValue* n = profile ? profile->Find("/N") : nullptr;
        const int64_t count = n ? n->Integer().value_or(0) : 0;
        if (count == 1 || count == 3 || count == 4) return static_cast<int>(count);
    }
    return std::nullopt;
}

// The value with every reference turned to its output number; nothing when one names an object
// that the output leaves out.
bool Renumber(TDirectValue& value, const TLossyRunView& run) {
    if (value.Kind == TKind::Reference) {
        const int32_t number = run.NewNumber(value.ReferenceNumber);
        if (number <= 0) return false;
        value.ReferenceNumber = number;
        return true;
    }
    for (TDirectValue& item : value.Items) {
        if (!Renumber(item, run)) return false;
    }
    for (TDirectEntry& entry : value.Entries) {
        if (!Renumber(entry.second, run)) return false;
    }
    return true;
}

// No /Decode, or one of two numbers per sample.
bool IsDecodeOf(const TDirectValue* decode, int channels) {
    if (!decode) return true;
    if (decode->Kind != TKind::Array || decode->Items.size() != 2 * static_cast<size_t>(channels)) {
        return false;
    }
    return std::all_of(decode->Items.begin(), decode->Items.end(),
                       [](const TDirectValue& item) { return item.Kind == TKind::Number; });
}

enum class TVerdict { Take, Skip, Leave };

struct TCandidate {
    TLossyImage Image;
    int32_t SoftMask = -1;
};

// What the lever may do with image n: take it, skip it (masks, bilevel and small images, which
// other levers own), or leave it as one it cannot carry through (counted).
TVerdict Examine(TPlanReader& reader, const TDirectValue& image, const TLossyRunView& run,
                 TCandidate& candidate) {
    const TDirectValue* mask = image.Find("/ImageMask");
    if (mask && mask->Text == "true") return TVerdict::Skip;
    const TDirectValue* widthValue = image.Find("/Width");
    const TDirectValue* heightValue = image.Find("/Height");
    const int64_t width = widthValue ? widthValue->Integer().value_or(0) : 0;
    const int64_t height = heightValue ? heightValue->Integer().value_or(0) : 0;
    if (width < kSmallestImage || height < kSmallestImage) return TVerdict::Skip;
    if (width > kLargestSide || height > kLargestSide) return TVerdict::Leave;
    const TDirectValue* bits = image.Find("/BitsPerComponent");
    const auto filters = reader.Resolved(image.Find("/Filter"));
    bool jpeg = false;
    if (filters) {
        const TDirectValue& last = filters->Kind == TKind::Array && !filters->Items.empty()
                                       ? filters->Items.back()
                                       : *filters;
        if (last.IsName("/JPXDecode")) return TVerdict::Leave;
        jpeg = last.IsName("/DCTDecode") || last.IsName("/DCT");
        if (last.IsName("/CCITTFaxDecode") || last.IsName("/CCF") || last.IsName("/JBIG2Decode")) {
            return TVerdict::Skip;  // bilevel
        }
    }
    const auto depth = bits ? bits->Integer() : std::nullopt;
    if (depth && *depth < 8) return TVerdict::Skip;  // bilevel and few-level images stay
    if (depth != 8) return TVerdict::Leave;
    // Colour-key masking names exact sample values, which lossy data does not keep.
    if (const TDirectValue* key = image.Find("/Mask"); key && key->Kind == TKind::Array) {
        return TVerdict::Leave;
    }
    const auto space = reader.Resolved(image.Find("/ColorSpace"));
    if (!space) return TVerdict::Leave;
    TLossyImage& out = candidate.Image;
    out.Width = static_cast<int>(width);
    out.Height = static_cast<int>(height);
    const TDirectValue* decode = image.Find("/Decode");
    if (space->Kind == TKind::Array && space->Items.size() == 4 &&
        (space->Items[0].IsName("/Indexed") || space->Items[0].IsName("/I"))) {
        if (jpeg || decode) return TVerdict::Leave;
        const auto base = reader.Resolved(&space->Items[1]);
        const int baseChannels = base ? ChannelsOf(reader, *base).value_or(0) : 0;
        const int64_t highest = space->Items[2].Integer().value_or(-1);
        if (baseChannels == 0 || highest < 0 || highest > 255) return TVerdict::Leave;
        std::optional<std::string> palette;
        const TDirectValue& lookup = space->Items[3];
        if (lookup.Kind == TKind::Reference) {
            palette = reader.StreamData(lookup.ReferenceNumber);
            if (!palette) palette = std::nullopt;
        } else if (lookup.Kind == TKind::String && !reader.Encrypted()) {
            // An encrypted file's strings would need the object's key: such palettes stay.
            palette = StringBytes(lookup.Text);
        }
        const auto needed = static_cast<size_t>((highest + 1) * baseChannels);
        if (!palette || palette->size() < needed) return TVerdict::Leave;
        TDirectValue written = space->Items[1];
        if (!Renumber(written, run)) return TVerdict::Leave;
        out.Indexed = true;
        out.Channels = 1;
        out.BaseChannels = baseChannels;
        out.BaseColorSpace = written.Write();
        out.Palette = palette->substr(0, needed);
    } else {
        // A /Decode array maps each sample linearly, so it means the same for averaged and
        // re-encoded samples: inverted CMYK JPEG data ([1 0 1 0 1 0 1 0]) keeps its own.
        const auto channels = ChannelsOf(reader, *space);
        if (!channels || !IsDecodeOf(decode, *channels)) return TVerdict::Leave;
        out.Channels = *channels;
    }
    if (const TDirectValue* softMask = image.Find("/SMask");
        softMask && softMask->Kind == TKind::Reference) {
        candidate.SoftMask = softMask->ReferenceNumber;
    }
    return TVerdict::Take;
}

// Every reference of every object that the output writes, to the objects in `wanted`: by whom,
// and how many times.
std::unordered_map<int32_t, std::unordered_map<int32_t, int>> ReferrersOf(
    TObjectReader& reader, const std::unordered_set<int32_t>& wanted, const TLossyRunView& run) {
    class THandler : public TScanHandler {
      public:
        THandler(const std::unordered_set<int32_t>& wanted,
                 std::unordered_map<int32_t, std::unordered_map<int32_t, int>>& found)
            : wanted_(wanted), found_(found) {}
        int32_t From = 0;
        bool OnToken(const TScanEvent& event) override {
            if (event.Kind == TScanToken::Reference && wanted_.count(event.Target)) {
                ++found_[event.Target][From];
            }
            return true;
        }

      private:
        const std::unordered_set<int32_t>& wanted_;
        std::unordered_map<int32_t, std::unordered_map<int32_t, int>>& found_;
    };
    std::unordered_map<int32_t, std::unordered_map<int32_t, int>> found;
    THandler handler(wanted, found);
    const int32_t count = reader.Analyst().ObjectCount;
    for (int32_t n = 1; n < count; ++n) {
        if (!run.Written(n)) continue;
        try {
            TFileStream* in = reader.Open(n);
            if (!in) continue;
            handler.From = n;
            reader.Scan(*in, handler);
        } catch (const std::exception&) {
            // An object that cannot be scanned may name anything: nothing is resampled.
            for (const int32_t target : wanted) ++found[target][-1];
        }
    }
    return found;
}

// The size at which an image drawn at most `drawn` points long on one side holds `target`
// pixels per inch, when it holds more than `threshold` now; `pixels` otherwise.
int SideFor(int pixels, double drawn, const TLossySettings& settings) {
    if (drawn <= 0) return pixels;
    const double ppi = pixels * 72.0 / drawn;
    if (ppi <= settings.ThresholdPpi) return pixels;
    const int side = static_cast<int>(std::lround(pixels * settings.TargetPpi / ppi));
    return std::clamp(side, std::min(pixels, kSmallestImage), pixels);
}

}  // namespace

TLossyPlan PlanLossyImages(TObjectReader& reader, const TLossySettings& settings,
                           const TLossyRunView& run) {
    TLossyPlan plan;
    plan.Settings = settings;
    if (!settings.Lossy()) return plan;
    const TImageUses uses = FindImageUses(reader);
    TPlanReader objects(reader);

    // The images drawn, each under the object it was merged into, with the largest size drawn.
    std::unordered_map<int32_t, TDrawnSize> drawn;
    std::unordered_map<int32_t, std::vector<int32_t>> members;
    for (const auto& [n, size] : uses.Drawn) {
        if (!run.Written(run.MergeTarget(n)) || run.NewNumber(n) <= 0) continue;
        const int32_t kept = run.MergeTarget(n);
        TDrawnSize& largest = drawn[kept];
        largest.Width = std::max(largest.Width, size.Width);
        largest.Height = std::max(largest.Height, size.Height);
        members[kept].push_back(n);
    }
    std::unordered_map<int32_t, TCandidate> candidates;
    std::unordered_set<int32_t> wanted;
    for (const auto& [n, size] : drawn) {
        const auto image = objects.Object(n);
        if (!image || image->Kind != TKind::Dictionary) continue;
        TCandidate candidate;
        switch (Examine(objects, *image, run, candidate)) {
            case TVerdict::Skip:
                continue;
            case TVerdict::Leave:
                ++plan.ImagesLeft;
                continue;
            case TVerdict::Take:
                break;
        }
        for (const int32_t member : members[n]) wanted.insert(member);
        if (candidate.SoftMask > 0) wanted.insert(candidate.SoftMask);
        candidates.emplace(n, std::move(candidate));
    }
    const auto referrers = uses.Complete
                               ? ReferrersOf(reader, wanted, run)
                               : std::unordered_map<int32_t, std::unordered_map<int32_t, int>>{};
    // Every use known: each reference to each member stands in a resource dictionary the walk
    // interpreted, or is a soft mask's from its image.
    auto allUsesKnown = [&](int32_t n) {
        if (!uses.Complete) return false;
        for (const int32_t member : members[n]) {
            const auto from = referrers.find(member);
            if (from == referrers.end()) continue;
            const auto named = uses.NamedIn.find(member);
            for (const auto& [referrer, count] : from->second) {
                if (named == uses.NamedIn.end()) return false;
                const auto known = named->second.find(referrer);
                if (known == named->second.end() || known->second < count) return false;
            }
        }
        return true;
    };
    std::unordered_set<int32_t> softMasksTaken;
    for (auto& [key, candidate] : candidates) {
        const int32_t n = key;  // a plain variable: lambdas below take it
        TLossyImage& image = candidate.Image;
        const int width = image.Width;
        const int height = image.Height;
        if (allUsesKnown(n)) {
            image.Width = SideFor(width, drawn[n].Width, settings);
            image.Height = SideFor(height, drawn[n].Height, settings);
            image.Resample = image.Width != width || image.Height != height;
        }
        // The soft mask follows its image by the same factors, when the image alone names it
        // and it is neither drawn nor merged on its own.
        const int32_t mask = candidate.SoftMask;
        if (image.Resample && mask > 0 && !drawn.count(mask) && run.MergeTarget(mask) == mask &&
            run.NewNumber(mask) > 0 && softMasksTaken.insert(mask).second) {
            const auto from = referrers.find(mask);
            const bool onlyThisImage =
                from != referrers.end() &&
                std::all_of(from->second.begin(), from->second.end(), [&](const auto& referrer) {
                    return run.MergeTarget(referrer.first) == n;
                });
            const auto maskObject = onlyThisImage ? objects.Object(mask) : std::nullopt;
            const TDirectValue* mw = maskObject ? maskObject->Find("/Width") : nullptr;
            const TDirectValue* mh = maskObject ? maskObject->Find("/Height") : nullptr;
            const TDirectValue* mb = maskObject ? maskObject->Find("/BitsPerComponent") : nullptr;
            if (mw && mh && mb && mw->Integer() && mh->Integer() && mb->Integer() == 8 &&
                IsDecodeOf(maskObject->Find("/Decode"), 1)) {
                auto softMask = std::make_shared<TLossyImage>();
                const auto maskWidth = static_cast<int>(*mw->Integer());
                const auto maskHeight = static_cast<int>(*mh->Integer());
                softMask->Width =
                    std::max(1, static_cast<int>(std::lround(static_cast<double>(maskWidth) *
                                                             image.Width / width)));
                softMask->Height =
                    std::max(1, static_cast<int>(std::lround(static_cast<double>(maskHeight) *
                                                             image.Height / height)));
                softMask->Width = std::min(softMask->Width, maskWidth);
                softMask->Height = std::min(softMask->Height, maskHeight);
                softMask->Resample = softMask->Width != maskWidth || softMask->Height != maskHeight;
                softMask->Channels = 1;
                softMask->SoftMask = true;
                if (softMask->Resample && maskWidth <= kLargestSide && maskHeight <= kLargestSide) {
                    plan.Images.emplace(mask, std::move(softMask));
                }
            }
        }
        plan.Images.emplace(n, std::make_shared<TLossyImage>(std::move(image)));
    }
    return plan;
}

}  // namespace tamsel
