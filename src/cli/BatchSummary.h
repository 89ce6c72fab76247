// The line that ends a batch of more than one file on standard error.
#pragma once

#include <cstdint>
#include <string>

namespace tamsel::cli {

struct BatchSummary {
    int64_t optimised = 0;
    int64_t skipped = 0;
    int64_t failed = 0;
    int64_t cancelled = 0;
    int64_t bytesBefore = 0;  // of the files optimised in this batch
    int64_t bytesAfter = 0;
    double seconds = 0;  // the whole batch, from its first file to its last
};

// "tamsel-cli: 12 optimised, 3 skipped, 1 failed; 5242880 bytes before, 4194304 after (20.0%
// smaller); 3.42 s". Cancelled files are named only when there are some. Plain numbers, so
// that scripts can add up the lines of many batches.
std::string FormatSummary(const BatchSummary& summary);

}  // namespace tamsel::cli
