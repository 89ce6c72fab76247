// JPEG data written again from its coefficients: JPEG files of every colour kind made at test
// time by ImageMagick, each re-encoded and decoded by libjpeg, old and new: the same pixels,
// the same reading of the colours, the markers that decoders read kept byte for byte.
#include "filters/JpegTranscode.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/JpegOracle.h"
#include "support/PdfBuilder.h"

namespace tamsel {
namespace {

constexpr int kApp0 = JPEG_APP0;
constexpr int kApp2 = JPEG_APP0 + 2;
constexpr int kApp14 = JPEG_APP0 + 14;
const char* const kIccProfile = "/usr/share/color/icc/ghostscript/default_rgb.icc";

// Texture that Huffman tables made for the data pay on, written with libjpeg's standard tables
// so that there is room to gain, and with a comment that no decoder reads.
std::string MakeJpeg(const test::TempDir& dir, const std::string& name,
                     const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"convert", "-seed",          "7",     "-size",
                                     "120x90",  "plasma:fractal", "-blur", "0x1"};
    argv.insert(argv.end(), options.begin(), options.end());
    const std::vector<std::string> tail = {"-define",
                                           "jpeg:optimize-coding=false",
                                           "-set",
                                           "comment",
                                           "made for a test",
                                           "-quality",
                                           "85",
                                           dir.File(name)};
    argv.insert(argv.end(), tail.begin(), tail.end());
    const test::ChildResult made = test::RunChild(argv);
    EXPECT_TRUE(made.Exited(0)) << made.Describe();
    return test::ReadFile(dir.File(name));
}

struct Case {
    const char* name;
    std::vector<std::string> options;
    int colorSpace;  // as libjpeg reads the input
    int marker;      // a marker the input must have, kept in the output
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"rgb", {"-sampling-factor", "2x2"}, JCS_YCbCr, kApp0},
        {"rgb-full-resolution", {"-sampling-factor", "1x1"}, JCS_YCbCr, kApp0},
        {"grey", {"-colorspace", "Gray"}, JCS_GRAYSCALE, kApp0},
        // ImageMagick writes CMYK inverted under Adobe's marker, as Photoshop does, and
        // transformed to YCCK: libjpeg reads it as YCCK and gives inverted CMYK.
        {"adobe-cmyk", {"-colorspace", "CMYK"}, JCS_YCCK, kApp14},
        {"icc", {"-profile", kIccProfile}, JCS_YCbCr, kApp2},
        {"progressive-input", {"-interlace", "Plane"}, JCS_YCbCr, kApp0},
    };
    return cases;
}

TEST(JpegTranscode, SamePixelsColoursAndMarkersSmaller) {
    if (const std::string missing = test::MissingPrograms({"convert"}); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    test::TempDir dir;
    for (const Case& c : Cases()) {
        const std::string input = MakeJpeg(dir, std::string(c.name) + ".jpg", c.options);
        const test::JpegImage before = test::DecodeJpeg(input);
        ASSERT_EQ(before.error, "") << c.name;
        ASSERT_EQ(before.colorSpace, c.colorSpace) << c.name;
        ASSERT_FALSE(test::MarkersOf(before, c.marker).empty()) << c.name;
        ASSERT_FALSE(test::MarkersOf(before, JPEG_COM).empty()) << c.name;
        for (const bool baselineOnly : {false, true}) {
            const std::string what = std::string(c.name) + (baselineOnly ? " baseline" : "");
            const auto output = JpegTranscode(input, baselineOnly);
            ASSERT_TRUE(output.has_value()) << what;
            EXPECT_LT(output->size(), input.size()) << what;
            const test::JpegImage after = test::DecodeJpeg(*output);
            ASSERT_EQ(after.error, "") << what;
            EXPECT_EQ(after.warnings, 0) << what;
            EXPECT_EQ(after.width, before.width) << what;
            EXPECT_EQ(after.height, before.height) << what;
            EXPECT_EQ(after.components, before.components) << what;
            EXPECT_EQ(after.colorSpace, before.colorSpace) << what;
            EXPECT_EQ(after.jfif, before.jfif) << what;
            EXPECT_EQ(after.adobe, before.adobe) << what;
            EXPECT_EQ(after.adobeTransform, before.adobeTransform) << what;
            EXPECT_TRUE(after.pixels == before.pixels) << what << ": pixels differ";
            for (const int marker : {kApp0, kApp2, kApp14}) {
                EXPECT_EQ(test::MarkersOf(after, marker), test::MarkersOf(before, marker))
                    << what << " marker " << marker;
            }
            EXPECT_TRUE(test::MarkersOf(after, JPEG_COM).empty()) << what;
            EXPECT_FALSE(after.arithmetic) << what;
            if (baselineOnly) {
                EXPECT_FALSE(after.progressive) << what;
            }
        }
    }
}

// Progressive scans win on larger images; the baseline-only form must then be the other one.
TEST(JpegTranscode, ProgressiveOnlyWhenAllowed) {
    if (const std::string missing = test::MissingPrograms({"convert"}); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    test::TempDir dir;
    const std::string input =
        MakeJpeg(dir, "large.jpg", {"-resize", "640x480!", "+noise", "Gaussian"});
    const auto free = JpegTranscode(input, false);
    const auto baseline = JpegTranscode(input, true);
    ASSERT_TRUE(free && baseline);
    EXPECT_TRUE(test::DecodeJpeg(*free).progressive);
    EXPECT_FALSE(test::DecodeJpeg(*baseline).progressive);
    EXPECT_LT(free->size(), baseline->size());
    EXPECT_TRUE(test::DecodeJpeg(*free).pixels == test::DecodeJpeg(input).pixels);
}

// A progressive file that libjpeg wrote with the scans it would write again is left as it is,
// without a progressive write; one with a marker the output drops, or with other scans, is
// written again. jpegtran (libjpeg's own transcoder) makes the inputs and says what the
// progressive write gives.
TEST(JpegTranscode, ProgressiveInputWrittenAgainOnlyWhereItGains) {
    if (const std::string missing = test::MissingPrograms({"convert", "jpegtran"});
        !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    test::TempDir dir;
    MakeJpeg(dir, "source.jpg", {"-resize", "640x480!", "+noise", "Gaussian"});
    const auto jpegtran = [&dir](const std::vector<std::string>& options, const char* input) {
        std::vector<std::string> argv = {"jpegtran", "-copy", "none", "-optimize"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(dir.File(input));
        const test::ChildResult made = test::RunChild(argv);
        EXPECT_TRUE(made.Exited(0)) << made.Describe();
        return made.output;
    };
    // Spectral selection alone, no successive approximation: valid, and larger.
    test::WriteFile(dir.File("scans.txt"),
                    "0 1 2: 0 0 0 0;\n0: 1 63 0 0;\n1: 1 63 0 0;\n2: 1 63 0 0;\n");
    const std::string own = jpegtran({"-progressive"}, "source.jpg");
    test::WriteFile(dir.File("other-scans.jpg"),
                    jpegtran({"-scans", dir.File("scans.txt")}, "source.jpg"));
    const std::string otherScans = test::ReadFile(dir.File("other-scans.jpg"));
    ASSERT_EQ(own, jpegtran({"-progressive"}, "other-scans.jpg"));
    ASSERT_LT(own.size(), otherScans.size());
    std::string commented = own;
    commented.insert(2, std::string("\xFF\xFE\x00\x11", 4) + "made for a test");

    EXPECT_FALSE(JpegTranscode(own, false).has_value());
    for (const auto& [name, input] : std::vector<std::pair<const char*, std::string>>{
             {"comment", commented}, {"other scans", otherScans}}) {
        const auto written = JpegTranscode(input, false);
        ASSERT_TRUE(written.has_value()) << name;
        EXPECT_EQ(*written, own) << name;
    }
}

TEST(JpegTranscode, KeepsNothingOfDataItCannotReadWhole) {
    if (const std::string missing = test::MissingPrograms({"convert"}); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    test::TempDir dir;
    const std::string good = MakeJpeg(dir, "good.jpg", {});
    std::string badHuffman = good;
    badHuffman[badHuffman.size() / 2] = static_cast<char>(0xFF);  // a marker inside the scan
    badHuffman[badHuffman.size() / 2 + 1] = static_cast<char>(0xD9);
    // 60000 by 60000 pixels claimed in the frame header: beyond the decoding limit.
    std::string huge = good;
    const size_t frame = huge.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    huge.replace(frame + 5, 4, "\xEA\x60\xEA\x60");
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not JPEG", "%PDF-1.4 not an image at all"},
        {"header only", good.substr(0, 200)},
        {"cut in the scan", good.substr(0, good.size() / 2)},
        {"end marker in the scan", badHuffman},
        {"huge dimensions", huge},
    };
    for (const auto& [name, data] : cases) {
        EXPECT_FALSE(JpegTranscode(data, false).has_value()) << name;
    }
}

// Repeated scans are the costly part of a progressive file: each goes over every coefficient
// again. Past the limit the work stops at the first scan too many and says so; a repeated scan
// that libjpeg warns about stops it as damage, not as cost.
TEST(JpegTranscode, StopsAtTheScanLimitAndAtTheFirstWarning) {
    struct ScanCase {
        const char* name;
        int repeats;
        bool repeatAc;
        bool transcoded;
        bool exceeded;
    };
    const ScanCase cases[] = {
        {"scans within the limit", kMaxJpegScans - 10, false, true, false},
        {"scans past the limit", kMaxJpegScans, false, false, true},
        {"a scan that libjpeg warns about", 1, true, false, false},
    };
    for (const ScanCase& c : cases) {
        const std::string jpeg = test::JpegWithRepeatedScans(64, 64, c.repeats, c.repeatAc);
        ASSERT_FALSE(jpeg.empty()) << c.name;
        // The oracle reads every such file, warning only about the repeated AC scan.
        EXPECT_EQ(test::DecodeJpeg(jpeg).warnings > 0, c.repeatAc) << c.name;
        TDecodeLimits limits;
        const auto written = JpegTranscode(jpeg, false, limits);
        EXPECT_EQ(written.has_value(), c.transcoded) << c.name;
        EXPECT_EQ(limits.Exceeded, c.exceeded) << c.name;
        if (written) {
            EXPECT_EQ(test::DecodeJpeg(*written).pixels, test::DecodeJpeg(jpeg).pixels) << c.name;
        }
    }
}

// The coefficients are taken from the run's budget: a budget too small for them keeps the data.
TEST(JpegTranscode, CoefficientsTheBudgetCannotHoldAreNotRead) {
    const std::string jpeg = test::JpegWithRepeatedScans(64, 64, 0);
    TDecodeBudget small(64 * 64 * 2 - 1);
    TDecodeLimits limits;
    limits.Budget = &small;
    EXPECT_FALSE(JpegTranscode(jpeg, false, limits));
    EXPECT_TRUE(limits.Exceeded);
    EXPECT_TRUE(small.Spent());
    TDecodeBudget enough(uint64_t{64} * 64 * 2);
    TDecodeLimits fits;
    fits.Budget = &enough;
    EXPECT_TRUE(JpegTranscode(jpeg, false, fits));
    EXPECT_FALSE(fits.Exceeded);
}

}  // namespace
}  // namespace tamsel
