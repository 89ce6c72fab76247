#include "cli/BatchSummary.h"

#include <array>
#include <cstdio>

namespace tamsel::cli {

std::string FormatSummary(const BatchSummary& summary) {
    std::string line = "tamsel-cli: " + std::to_string(summary.optimised) + " optimised, " +
                       std::to_string(summary.skipped) + " skipped, " +
                       std::to_string(summary.failed) + " failed";
    if (summary.cancelled > 0) line += ", " + std::to_string(summary.cancelled) + " cancelled";
    line += "; " + std::to_string(summary.bytesBefore) + " bytes before, " +
            std::to_string(summary.bytesAfter) + " after";
    std::array<char, 64> text{};
    if (summary.bytesBefore > 0) {
        const double decrease = 100.0 *
                                static_cast<double>(summary.bytesBefore - summary.bytesAfter) /
                                static_cast<double>(summary.bytesBefore);
        std::snprintf(text.data(), text.size(), " (%.1f%% smaller)", decrease);
        line += text.data();
    }
    std::snprintf(text.data(), text.size(), "; %.2f s", summary.seconds);
    return line + text.data();
}

}  // namespace tamsel::cli
