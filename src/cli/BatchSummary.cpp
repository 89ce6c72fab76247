/*
 * Builds the one-line batch summary from the counters. Every phrase goes through Tr.
 */
#include "cli/BatchSummary.h"

#include <array>
#include <cstdio>

#include "cli/Translate.h"

namespace tamsel::cli {

std::string FormatSummary(const BatchSummary& summary) {
    std::string line =
        "tamsel-cli: " + Tr("{1} optimised, {2} skipped, {3} failed",
                            {std::to_string(summary.optimised), std::to_string(summary.skipped),
                             std::to_string(summary.failed)});
    // The cancelled count appears only when it is above zero.
    if (summary.cancelled > 0) line += Tr(", {1} cancelled", {std::to_string(summary.cancelled)});
    line += Tr("; {1} bytes before, {2} after",
               {std::to_string(summary.bytesBefore), std::to_string(summary.bytesAfter)});
    std::array<char, 64> text{};
    // The percentage is left out when nothing was read before, which avoids dividing by zero. For
    // example, 5242880 bytes before and 4194304 after gives 100 × 1048576 / 5242880 = 20.0. The
    // figure is negative when the files grew.
    if (summary.bytesBefore > 0) {
        const double decrease = 100.0 *
                                static_cast<double>(summary.bytesBefore - summary.bytesAfter) /
                                static_cast<double>(summary.bytesBefore);
        std::snprintf(text.data(), text.size(), "%.1f", decrease);
        line += Tr(" ({1}% smaller)", {text.data()});
    }
    // The same buffer is reused for the seconds, written with two decimals.
    std::snprintf(text.data(), text.size(), "%.2f", summary.seconds);
    return line + Tr("; {1} s", {text.data()});
}

}  // namespace tamsel::cli
