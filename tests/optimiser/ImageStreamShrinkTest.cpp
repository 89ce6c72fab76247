// The stream shrinker on image data that only the strongest run re-encodes: JPEG written again
// from its coefficients (under text or Flate layers too), and LZW data compressed as Flate.
// JPEG output is judged by libjpeg's decoder, Flate output by zlib and a reference PNG unfilter.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "optimiser/StreamShrinker.h"
#include "support/ChildProcess.h"
#include "support/JpegOracle.h"
#include "support/PdfBuilder.h"
#include "support/ReferenceCodecs.h"
#include "support/StreamEncoding.h"

namespace tamsel {
namespace {

// Builds object 9 as text: the given entries, then a direct /Length written last, then the data
// between the stream keywords. For example, entries "/Filter/DCTDecode" with 30 bytes of data give
// "<</Filter/DCTDecode/Length 30>>". DataLength carries the same byte count.
TShrinkRequest Request(const std::string& entries, const std::string& data) {
    TShrinkRequest request;
    request.Object = "9 0 obj\n<<" + entries + "/Length " + std::to_string(data.size()) +
                     ">>\nstream\n" + data + "\nendstream\nendobj\n";
    request.DataLength = static_cast<int64_t>(data.size());
    return request;
}

// A written object's dictionary and data, found through its direct /Length.
struct Written {
    std::string dictionary;
    std::string data;
};

// The dictionary runs from after the first line ("9 0 obj") up to "\nstream\n", brackets included.
// The data starts 8 bytes later and is /Length bytes long. The regex needs /Length to be the last
// entry, right before ">>". If it is not, the data stays empty, so later checks on the data fail
// instead of reading a wrong span.
Written Split(const std::string& object) {
    const size_t header = object.find('\n');
    const size_t stream = object.find("\nstream\n");
    Written written;
    written.dictionary = object.substr(header + 1, stream - header - 1);
    std::smatch length;
    if (std::regex_search(written.dictionary, length, std::regex(R"(/Length (\d+)>>$)"))) {
        written.data = object.substr(stream + 8, std::stoul(length[1].str()));
    }
    return written;
}

// Writes two uppercase digits per byte and breaks the line after every 64 digits. After 32 bytes
// the size is 64, and 64 % 65 == 64 adds a newline, making 65. After 32 more bytes the size is
// 129, and 129 % 65 == 64 again. The trailing '>' is the ASCIIHex end marker.
std::string Hex(const std::string& bytes) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
        if (hex.size() % 65 == 64) hex += '\n';
    }
    return hex + '>';
}

// This matches the 160x120 picture that convert makes below.
const char* const kImage = "/Type/XObject/Subtype/Image/Width 160/Height 120/BitsPerComponent 8";

TEST(ImageStreamShrink, JpegWrittenAgainUnderItsOwnFilterOnly) {
    if (const std::string missing = test::MissingPrograms({"convert"}); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    test::TempDir dir;
    const test::ChildResult made =
        test::RunChild({"convert", "-seed", "3", "-size", "160x120", "plasma:fractal", "-define",
                        "jpeg:optimize-coding=false", "-quality", "90", dir.File("in.jpg")});
    ASSERT_TRUE(made.Exited(0)) << made.Describe();
    const std::string jpeg = test::ReadFile(dir.File("in.jpg"));
    const test::JpegImage original = test::DecodeJpeg(jpeg);
    ASSERT_EQ(original.error, "");
    struct Case {
        const char* name;
        std::string entries;
        std::string data;
        std::string parms;  // the /DecodeParms the output must have, "" for none
    };
    const std::string rgb = std::string(kImage) + "/ColorSpace/DeviceRGB";
    // The cases use the abbreviations /DCT and /AHx, and a DecodeParms array with null for the hex
    // layer. Whatever layers come off, the output must keep only DCTDecode, together with the
    // DCT's own parameters when there were any.
    const std::vector<Case> cases = {
        {"plain", rgb + "/Filter/DCTDecode", jpeg, ""},
        {"in an array, with parameters", rgb + "/Filter[/DCT]/DecodeParms[<</ColorTransform 1>>]",
         jpeg, "/DecodeParms<</ColorTransform 1>>"},
        {"under hex text", rgb + "/Filter[/ASCIIHexDecode/DCTDecode]", Hex(jpeg), ""},
        {"under hex text, with parameters",
         rgb + "/Filter[/AHx/DCTDecode]/DecodeParms[null<</ColorTransform 1>>]", Hex(jpeg),
         "/DecodeParms<</ColorTransform 1>>"},
        {"under Flate", rgb + "/Filter[/FlateDecode/DCTDecode]", test::ZlibDeflate(jpeg, 9), ""},
    };
    for (const Case& c : cases) {
        for (const bool baseline : {false, true}) {
            const std::string what = std::string(c.name) + (baseline ? ", baseline" : "");
            TShrinkRequest request = Request(c.entries, c.data);
            request.BaselineJpeg = baseline;
            // The size is taken before the request is moved into ShrinkStream.
            const size_t before = request.Object.size();
            const TShrinkResult result = ShrinkStream(std::move(request));
            EXPECT_TRUE(result.Recompressed && result.Image) << what;
            // Saved must equal exactly how many bytes shorter the written object text is.
            EXPECT_EQ(result.Saved, static_cast<int64_t>(before - result.Object.size())) << what;
            const Written written = Split(result.Object);
            // The filter must be written as a single name, followed directly by the expected
            // parameters (or nothing) and then /Length.
            EXPECT_TRUE(std::regex_search(written.dictionary,
                                          std::regex("/Filter/DCTDecode" + c.parms + "/Length")))
                << what << ": " << written.dictionary;
            EXPECT_NE(written.dictionary.find("/ColorSpace/DeviceRGB"), std::string::npos);
            const test::JpegImage image = test::DecodeJpeg(written.data);
            ASSERT_EQ(image.error, "") << what;
            // The pixels must be identical to the original's, so re-encoding must not lose
            // anything whether the output is progressive or baseline.
            EXPECT_TRUE(image.pixels == original.pixels) << what;
            EXPECT_EQ(image.progressive, !baseline) << what;
        }
    }
}

// Data that libjpeg cannot read keeps its bytes; a hex layer over it still goes, as over any
// DCT data.
TEST(ImageStreamShrink, JpegThatCannotBeReadKeepsItsBytes) {
    // The data opens with JPEG's start-of-image and APP0 marker bytes but has no decodable content
    // after them.
    const std::string notJpeg = "\xFF\xD8\xFF\xE0 not really a JPEG image";
    const std::string grey = std::string(kImage) + "/ColorSpace/DeviceGray";
    TShrinkRequest plain = Request(grey + "/Filter/DCTDecode", notJpeg);
    const std::string object = plain.Object;
    // With no layer to remove, the object comes back byte for byte.
    EXPECT_EQ(ShrinkStream(std::move(plain)).Object, object);

    const TShrinkResult unwrapped =
        ShrinkStream(Request(grey + "/Filter[/ASCIIHexDecode/DCTDecode]", Hex(notJpeg)));
    EXPECT_TRUE(unwrapped.Recompressed && unwrapped.Image);
    const Written written = Split(unwrapped.Object);
    EXPECT_NE(written.dictionary.find("/Filter/DCTDecode/Length"), std::string::npos)
        << written.dictionary;
    EXPECT_EQ(written.data, notJpeg);
}

TEST(ImageStreamShrink, LzwBecomesFlate) {
    // The 100x80 grey pixels are filtered with PNG type 2 (Up) on each row. /Predictor 12 and 15
    // both accept these rows, because each PNG-predicted row carries its own type byte.
    const std::string pixels = test::NoisyGreyRows(100, 80);
    const std::string predicted = test::PngFilterRows(pixels, 100, 1, {2});
    struct Case {
        const char* name;
        std::string entries;
        std::string data;
        bool predictor;  // the input's rows are predicted: the output's must be too
    };
    const std::string grey =
        "/Type/XObject/Subtype/Image/Width 100/Height 80/BitsPerComponent 8/ColorSpace/DeviceGray";
    // LzwEncode's flag is early change. It is true where /EarlyChange is absent (the default of 1)
    // and false where the dictionary says 0.
    const std::vector<Case> cases = {
        {"early change by default", grey + "/Filter/LZWDecode", test::LzwEncode(pixels, true),
         false},
        {"early change 0", grey + "/Filter/LZWDecode/DecodeParms<</EarlyChange 0>>",
         test::LzwEncode(pixels, false), false},
        {"predictor and early change 0",
         grey + "/Filter/LZW/DecodeParms<</Predictor 12/Columns 100/EarlyChange 0>>",
         test::LzwEncode(predicted, false), true},
        {"predictor in an array",
         grey + "/Filter[/LZWDecode]/DecodeParms[<</Predictor 15/Columns 100>>]",
         test::LzwEncode(predicted, true), true},
    };
    for (const Case& c : cases) {
        TShrinkRequest request = Request(c.entries, c.data);
        const TShrinkResult result = ShrinkStream(std::move(request));
        ASSERT_TRUE(result.Recompressed) << c.name;
        const Written written = Split(result.Object);
        // Searching for "LZW" catches both /LZWDecode and the /LZW abbreviation. /EarlyChange must
        // also go, since it has no meaning for Flate.
        EXPECT_EQ(written.dictionary.find("LZW"), std::string::npos) << c.name;
        EXPECT_EQ(written.dictionary.find("EarlyChange"), std::string::npos) << c.name;
        ASSERT_NE(written.dictionary.find("/Filter/FlateDecode"), std::string::npos) << c.name;
        const auto inflated = test::ZlibInflate(written.data);
        ASSERT_TRUE(inflated) << c.name;
        const bool hasPredictor = written.dictionary.find("/Predictor") != std::string::npos;
        // When the input's rows were predicted, the output must keep a PNG predictor (10 to 15)
        // over 100 columns. Unfiltering the inflated data must give back the original pixels.
        if (c.predictor) {
            ASSERT_TRUE(
                std::regex_search(written.dictionary, std::regex("/Predictor 1[0-5]/Columns 100")))
                << c.name << ": " << written.dictionary;
            EXPECT_EQ(test::PngUnfilterRows(*inflated, 100, 1), pixels) << c.name;
        } else if (hasPredictor) {
            // A predictor of the run's own choice over the image's rows.
            EXPECT_EQ(test::PngUnfilterRows(*inflated, 100, 1), pixels) << c.name;
        } else {
            // With no predictor, the inflated data must be exactly the pixels.
            EXPECT_EQ(*inflated, pixels) << c.name;
        }
    }
}

TEST(ImageStreamShrink, DamagedLzwStaysAsItCame) {
    // 256 is LZW's clear code and 257 its end code. Right after a clear, A and B add only entry
    // 258, so code 300 points past the table and decoding fails. The object must then come back
    // unchanged.
    TShrinkRequest request =
        Request("/Filter/LZWDecode", test::LzwCodes({256, 'A', 'B', 300, 257}, true));
    const std::string object = request.Object;
    EXPECT_EQ(ShrinkStream(std::move(request)).Object, object);
}

}  // namespace
}  // namespace tamsel
