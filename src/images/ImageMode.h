// The lossy image presets: how far images are resampled and how hard they are re-encoded.
#pragma once

#include <optional>
#include <string_view>

namespace tamsel {

// lossless: images keep every pixel (the default). The others resample images drawn above a
// threshold resolution to a target one and re-encode continuous-tone images as JPEG.
enum class TImageMode { Lossless, Print, Ebook, Screen };

struct TLossySettings {
    TImageMode Mode = TImageMode::Lossless;
    int ThresholdPpi = 0;  // images drawn above this resolution are resampled …
    int TargetPpi = 0;     // … to this one
    int Quality = 0;       // JPEG quality, 1–100
    bool Lossy() const { return Mode != TImageMode::Lossless; }
};

std::optional<TImageMode> ImageModeNamed(std::string_view name);
std::string_view ImageModeName(TImageMode mode);

// The preset's numbers (print: above 450 to 300 ppi at quality 90; ebook: 225, 150, 80; screen:
// 108, 72, 60). `ppi` > 0 sets the target, and the threshold at one and a half times it as the
// presets have it; `quality` > 0 sets the JPEG quality.
TLossySettings LossySettingsOf(TImageMode mode, int ppi = 0, int quality = 0);

}  // namespace tamsel
