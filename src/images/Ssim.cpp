#include "images/Ssim.h"

#include <algorithm>
#include <cstdint>

namespace tamsel {

namespace {

// Wang et al.'s constants for 8-bit samples: (0.01 × 255)² and (0.03 × 255)².
constexpr double kC1 = 6.5025;
constexpr double kC2 = 58.5225;
constexpr int kWindow = 8;
constexpr int kStep = 4;

double WindowSsim(const TPixels& a, const TPixels& b, int x0, int y0, int w, int h, int c) {
    double sumA = 0, sumB = 0, sumAA = 0, sumBB = 0, sumAB = 0;
    const size_t row = a.RowBytes();
    for (int y = y0; y < y0 + h; ++y) {
        const size_t base = row * static_cast<size_t>(y) + static_cast<size_t>(c);
        for (int x = x0; x < x0 + w; ++x) {
            const size_t at = base + static_cast<size_t>(x) * static_cast<size_t>(a.Channels);
            const double va = a.Samples[at];
            const double vb = b.Samples[at];
            sumA += va;
            sumB += vb;
            sumAA += va * va;
            sumBB += vb * vb;
            sumAB += va * vb;
        }
    }
    const double n = static_cast<double>(w) * h;
    const double meanA = sumA / n;
    const double meanB = sumB / n;
    const double varA = sumAA / n - meanA * meanA;
    const double varB = sumBB / n - meanB * meanB;
    const double cov = sumAB / n - meanA * meanB;
    return ((2 * meanA * meanB + kC1) * (2 * cov + kC2)) /
           ((meanA * meanA + meanB * meanB + kC1) * (varA + varB + kC2));
}

}  // namespace

double Ssim(const TPixels& a, const TPixels& b) {
    if (a.Width != b.Width || a.Height != b.Height || a.Channels != b.Channels || a.Width < 1 ||
        a.Height < 1 || a.Samples.size() != a.Size() || b.Samples.size() != b.Size()) {
        return 0;
    }
    const int w = std::min(kWindow, a.Width);
    const int h = std::min(kWindow, a.Height);
    double total = 0;
    int64_t count = 0;
    for (int c = 0; c < a.Channels; ++c) {
        for (int y = 0; y + h <= a.Height; y += kStep) {
            for (int x = 0; x + w <= a.Width; x += kStep) {
                total += WindowSsim(a, b, x, y, w, h, c);
                ++count;
            }
        }
    }
    return count ? total / static_cast<double>(count) : 0;
}

}  // namespace tamsel
