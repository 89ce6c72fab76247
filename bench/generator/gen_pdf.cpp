// Writes one of the benchmark documents and prints a one-line JSON description of it.
//
//   gen_pdf CASE OUTPUT [--scale S]
//
// CASE is a (stream-heavy), b (object-heavy), c (incremental updates), d (typical) or e (the
// object-heavy document in object streams and a cross-reference stream).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "Cases.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: gen_pdf a|b|c|d|e OUTPUT [--scale S]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tamsel::bench;
    if (argc != 3 && argc != 5) return Usage();
    const std::string_view which = argv[1];
    double scale = 1.0;
    if (argc == 5) {
        if (std::string_view(argv[3]) != "--scale") return Usage();
        scale = std::strtod(argv[4], nullptr);
        if (!(scale > 0)) return Usage();
    }
    CaseSummary (*write)(const std::filesystem::path&, double) = nullptr;
    if (which == "a") write = WriteStreamHeavy;
    if (which == "b") write = WriteManyObjects;
    if (which == "c") write = WriteIncremental;
    if (which == "d") write = WriteTypical;
    if (which == "e") write = WriteManyObjectsInObjectStreams;
    if (write == nullptr) return Usage();
    try {
        const CaseSummary summary = write(argv[2], scale);
        std::printf(
            "{\"case\": \"%s\", \"bytes\": %lld, \"size\": %d, \"pages\": %d, \"sections\": %d, "
            "\"unused\": %d, \"objectStreams\": %d}\n",
            argv[1], static_cast<long long>(summary.bytes), summary.size, summary.pages,
            summary.sections, summary.unused, summary.objectStreams);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gen_pdf: %s\n", error.what());
        return 1;
    }
    return 0;
}
