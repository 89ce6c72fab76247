// Hostile files for the strongest run's stream and image work, made at test time in a few
// lines: streams that each decode to just under what a stream may, and a progressive JPEG file
// of thousands of repeated scans. Each run ends by itself and soon, the file is optimised, the
// costly objects are written as they came and counted, and qpdf and pdftoppm find the output
// whole and drawn as before.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/JpegOracle.h"
#include "support/PdfBuilder.h"
#include "support/PdfOracle.h"
#include "support/ReferenceCodecs.h"

namespace tamsel {
namespace {

using test::PdfBuilder;
using test::TempDir;

constexpr int kPieces = 8;

// How long a run may take: a minute, as a user would wait; four under the sanitizers, whose
// instrumented decoders (LZW is our own) run several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kRunSeconds = 240.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double kRunSeconds = 240.0;
#else
constexpr double kRunSeconds = 60.0;
#endif
#else
constexpr double kRunSeconds = 60.0;
#endif
// Past the most that the work on one stream may decode (128 MiB), yet well under what a stream
// may decode to when it is read (256 MiB): such a stream is copied, never worked on. Eight of
// them just under 256 MiB behave the same and cost twice the time, which the sanitizer build
// cannot spare.
constexpr size_t kPieceSize = (size_t{132} << 20);

// LZW codes for `size` zero bytes: each code one zero longer than the last, from a fresh table
// whenever the next would not fit in it or in what is left.
std::string LzwZeros(size_t size) {
    std::vector<uint32_t> codes;
    size_t left = size;
    while (left > 0) {
        codes.push_back(256);
        codes.push_back(0);
        --left;
        for (uint32_t code = 258; code < 4094 && left >= code - 256; ++code) {
            codes.push_back(code);
            left -= code - 256;
        }
    }
    codes.push_back(257);
    return test::LzwCodes(codes, true);
}

// A page with a square, and the same encoded data eight times over in streams that the
// catalogue names (each with its own key, so that none is merged with another).
PdfBuilder PiecesDocument(const std::string& filter, const std::string& encoded) {
    std::string pieces;
    for (int i = 0; i < kPieces; ++i) pieces += std::to_string(5 + i) + " 0 R ";
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Pieces [" + pieces + "] >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>")
        .Stream(4, "", "0 0 1 rg 20 20 100 100 re f\n");
    for (int i = 0; i < kPieces; ++i) {
        b.Stream(5 + i, "/Piece " + std::to_string(i) + " /Filter " + filter, encoded);
    }
    b.XRef("/Root 1 0 R");
    return b;
}

// A page that draws a progressive JPEG image of 5,000 repeated scans.
PdfBuilder ManyScansDocument(const std::string& jpeg) {
    const std::string content = "q 160 0 0 160 20 20 cm /Im1 Do Q\n";
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                "/Resources << /XObject << /Im1 5 0 R >> >> >>")
        .Stream(4, "", content)
        .Stream(5,
                "/Type /XObject /Subtype /Image /Width 256 /Height 256 /ColorSpace /DeviceGray "
                "/BitsPerComponent 8 /Filter /DCTDecode",
                jpeg)
        .XRef("/Root 1 0 R");
    return b;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

struct Case {
    const char* name;
    std::string filter;
    std::string encoded;  // the data that must come out as it went in
    int copies;           // how often it is in the input, and must be in the output
    bool manyScans;
};

TEST(LeverBudget, CostlyStreamsAndImagesAreKeptAsTheyCameAndTheRunEndsSoon) {
    if (const std::string missing = test::MissingPrograms({"qpdf", "pdftoppm"}); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    const std::string flate = test::ZlibDeflate(std::string(kPieceSize, '\0'), 9);
    const std::vector<Case> cases = {
        {"flate", "/FlateDecode", flate, kPieces, false},
        {"lzw", "/LZWDecode", LzwZeros(kPieceSize), kPieces, false},
        {"jpeg", "", test::JpegWithRepeatedScans(256, 256, 5000), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.encoded.empty());
        TempDir dir;
        const std::string in = dir.File("in.pdf");
        const std::string out = dir.File("out.pdf");
        (c.manyScans ? ManyScansDocument(c.encoded) : PiecesDocument(c.filter, c.encoded)).Save(in);
        const auto start = std::chrono::steady_clock::now();
        const test::ChildResult run =
            test::RunChild({TAMSEL_CLI_PATH, "optimise", "--max", "--json", in, "-o", out});
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        ASSERT_TRUE(run.Exited(0)) << run.Describe();
        EXPECT_LT(seconds.count(), kRunSeconds);
        const auto json = nlohmann::json::parse(run.output);
        EXPECT_EQ(json["ok"], true);
        EXPECT_EQ(json["objectsKeptUnchanged"], c.copies);
        const test::QpdfCheckResult check = test::QpdfCheck(out);
        EXPECT_EQ(check.exitCode, 0) << check.report;
        EXPECT_EQ(test::QpdfPageCount(out), 1);
        EXPECT_EQ(Occurrences(test::ReadFile(out), c.encoded), static_cast<size_t>(c.copies));
        const auto before = test::RenderPages(dir, in, "in");
        ASSERT_EQ(before.size(), 1U);
        EXPECT_EQ(test::RenderPages(dir, out, "out"), before);
    }
}

}  // namespace
}  // namespace tamsel
