// The benchmark documents. `scale` multiplies the page counts (1 = full size, 0.1 for a quick
// run); the structure of each document stays the same at every scale.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tamsel::bench {

struct CaseSummary {
    int64_t bytes = 0;
    int size = 0;  // the trailer's /Size: object numbers in use + 1
    int pages = 0;
    int sections = 0;  // cross-reference sections in the /Prev chain
    int unused = 0;    // objects that nothing refers to
    int objectStreams = 0;
};

// ~200 MB of uncompressed image data in ~2,000 objects.
CaseSummary WriteStreamHeavy(const std::filesystem::path& path, double scale);
// 500,000 small objects on 20,000 pages.
CaseSummary WriteManyObjects(const std::filesystem::path& path, double scale);
// The same document with every object that is not a stream in an object stream, and a
// cross-reference stream (PDF 1.5).
CaseSummary WriteManyObjectsInObjectStreams(const std::filesystem::path& path, double scale);
// ~30 MB in an original and 20 incremental updates that replace, free and add objects.
CaseSummary WriteIncremental(const std::filesystem::path& path, double scale);
// A typical 1 MB document of ~300 objects: text, images, links, outlines.
CaseSummary WriteTypical(const std::filesystem::path& path, double scale);

}  // namespace tamsel::bench
