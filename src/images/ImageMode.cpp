/*
 * Maps image modes to their names and preset numbers through one table, and builds lossy settings
 * from a preset with the caller's resolution and quality overrides applied.
 */
#include "images/ImageMode.h"

#include <algorithm>

namespace tamsel {

namespace {

struct TPreset {
    TImageMode Mode;
    std::string_view Name;
    int Threshold;
    int Target;
    int Quality;
};

constexpr TPreset kPresets[] = {
    {TImageMode::Lossless, "lossless", 0, 0, 0},
    {TImageMode::Print, "print", 450, 300, 90},
    {TImageMode::Ebook, "ebook", 225, 150, 80},
    {TImageMode::Screen, "screen", 108, 72, 60},
};

}  // namespace

std::optional<TImageMode> ImageModeNamed(std::string_view name) {
    for (const TPreset& preset : kPresets) {
        if (preset.Name == name) return preset.Mode;
    }
    return std::nullopt;
}

std::string_view ImageModeName(TImageMode mode) {
    for (const TPreset& preset : kPresets) {
        if (preset.Mode == mode) return preset.Name;
    }
    // Reached only for a mode value that is not in the table.
    return "lossless";
}

TLossySettings LossySettingsOf(TImageMode mode, int ppi, int quality) {
    TLossySettings settings;
    for (const TPreset& preset : kPresets) {
        if (preset.Mode != mode) continue;
        // A mode missing from the table leaves the default settings, which are lossless.
        settings = {mode, preset.Threshold, preset.Target, preset.Quality};
    }
    // Lossless returns before the overrides, so its zeros are never changed.
    if (!settings.Lossy()) return settings;
    if (ppi > 0) {
        settings.TargetPpi = ppi;
        // A target of 200 gives a threshold of 300, and a target of 75 gives 112, because the
        // integer halving drops the fraction.
        settings.ThresholdPpi = ppi + ppi / 2;
    }
    // For example, 150 becomes 100.
    if (quality > 0) settings.Quality = std::clamp(quality, 1, 100);
    return settings;
}

}  // namespace tamsel
