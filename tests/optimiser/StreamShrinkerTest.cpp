// The stream shrinker, one copied stream object at a time: what it re-encodes (Flate,
// RunLength and unfiltered data; images get PNG predictors; content streams are minified), what
// it must keep (predictor parameters, image keys, the decoded data itself) and what it leaves
// byte for byte. Outputs are decoded with zlib and a reference PNG unfilter, never with the
// core's own decoders.
#include "optimiser/StreamShrinker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/ReferenceCodecs.h"

namespace tamsel {
namespace {

using namespace std::string_literals;

// A stream object as the copier writes it: header line, dictionary, data.
TShrinkRequest Request(const std::string& dictionary, const std::string& data,
                       bool isContent = false, const std::string& afterKeyword = "\n") {
    // Object 12 and this exact framing are what Read expects of an output. DataLength counts only
    // the data, not the end-of-line after "stream" or the "\n" before "endstream".
    TShrinkRequest request;
    request.Object =
        "12 0 obj\n" + dictionary + "\nstream" + afterKeyword + data + "\nendstream\nendobj\n";
    request.DataLength = static_cast<int64_t>(data.size());
    request.IsContent = isContent;
    return request;
}

// "<<entries/Length n>>" for `data`.
std::string Dictionary(const std::string& entries, const std::string& data) {
    // /Length comes last, so ">>" follows its digits, as Read's /Length pattern requires.
    return "<<" + entries + "/Length " + std::to_string(data.size()) + ">>";
}

// Returns capture group 1 of the first match anywhere in `text`, or nullopt when nothing matches.
std::optional<std::string> Match(const std::string& text, const std::string& pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) return std::nullopt;
    return match[1].str();
}

bool Has(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

// A written stream object taken apart by its /Length, and its data decoded by the reference
// codecs; `error` says what did not fit.
struct Written {
    // The text between the "12 0 obj" line and "\nstream\n".
    std::string dictionary;
    std::string decoded;
    // Stays empty only when the whole object was taken apart and decoded.
    std::string error;
};

// Each check returns at the first failure, so `error` names the first thing that did not fit and
// `decoded` is only meaningful when `error` is empty.
Written Read(const std::string& object) {
    Written written;
    const size_t header = object.find('\n');
    // Only a bare LF after the keyword is accepted, so an output that keeps a CR LF fails here.
    const size_t stream = object.find("\nstream\n");
    if (object.rfind("12 0 obj\n", 0) != 0 || stream == std::string::npos) {
        written.error = "no header or no stream keyword";
        return written;
    }
    written.dictionary = object.substr(header + 1, stream - header - 1);
    // The digits must be followed by "/" or ">", so an indirect value such as "7 0 R" gives no
    // match and counts as an error.
    const auto length = Match(written.dictionary, R"(/Length\s+(\d+)\s*[/>])");
    if (!length) {
        written.error = "no direct /Length";
        return written;
    }
    // 8 is the length of "\nstream\n".
    const size_t start = stream + 8;
    const std::string data = object.substr(start, std::stoul(*length));
    // The data cut by /Length must be followed by exactly this tail, so a /Length that is even one
    // byte off fails.
    if (object.substr(start + data.size()) != "\nendstream\nendobj\n") {
        written.error = "/Length does not end at endstream";
        return written;
    }
    if (!Has(written.dictionary, "/Filter")) {
        written.decoded = data;
        return written;
    }
    // "/FlateDecode" must come right after /Filter, so an array form such as "[/FlateDecode]" is
    // rejected and the writer must name a single filter alone.
    if (!Has(written.dictionary, R"(/Filter\s*/FlateDecode\s*[/>])")) {
        written.error = "a filter other than one /FlateDecode";
        return written;
    }
    const auto inflated = test::ZlibInflate(data);
    if (!inflated) {
        written.error = "zlib cannot inflate the data";
        return written;
    }
    written.decoded = *inflated;
    if (const auto predictor = Match(written.dictionary, R"(/Predictor\s+(\d+))")) {
        // Values 10 and above are PNG predictors; anything lower, such as TIFF's 2, is refused.
        if (std::stoi(*predictor) < 10) {
            written.error = "a predictor other than PNG";
            return written;
        }
        // Both default to 1 when absent. Each pixel is taken as `colors` bytes, so /Colors 3 with
        // /Columns 21 gives rows of 63 bytes, each behind its filter-type byte.
        const size_t colors =
            std::stoul(Match(written.dictionary, R"(/Colors\s+(\d+))").value_or("1"));
        const size_t columns =
            std::stoul(Match(written.dictionary, R"(/Columns\s+(\d+))").value_or("1"));
        const auto image = test::PngUnfilterRows(written.decoded, colors * columns, colors);
        if (!image) {
            written.error = "the PNG rows do not unfilter";
            return written;
        }
        written.decoded = *image;
    }
    return written;
}

// An 8-bit image of smooth gradients with a little noise: PNG predictors pay on it.
std::string Photo(size_t width, size_t height, size_t colors) {
    // Each sample is x*5 + y*3 + c*40 plus 0 to 3 of noise, modulo 256. For x 1, y 0 and c 0 that
    // is 5 to 8, so neighbouring samples differ by small, steady steps.
    std::string image;
    uint32_t noise = 7;
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            for (size_t c = 0; c < colors; ++c) {
                // The noise comes from a fixed seed, so every run builds the same image.
                noise = noise * 1103515245u + 12345u;
                image += static_cast<char>((x * 5 + y * 3 + c * 40 + ((noise >> 16) & 3)) & 0xff);
            }
        }
    }
    return image;
}

// xorshift bytes from a fixed seed: the same on every run, and practically incompressible for
// deflate.
std::string Random(size_t size) {
    std::string bytes;
    uint64_t state = 88172645463325252u;
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes += static_cast<char>(state & 0xff);
    }
    return bytes;
}

// 100 similar text-showing lines, with y running from 700 down to -389. The repetition leaves a
// stronger deflate room to beat level 1.
std::string PageText() {
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += "BT /F1 11 Tf 72 " + std::to_string(700 - i * 11) + " Td (Line " +
                std::to_string(i) + " of the page) Tj ET\n";
    }
    return text;
}

// The result's numbers agree with the bytes.
void ExpectConsistent(const TShrinkRequest& request, const TShrinkResult& result,
                      const std::string& what) {
    // A recompressed object must be strictly smaller, and Saved must equal the size difference. An
    // object left alone must be identical and save 0.
    if (result.Recompressed) {
        EXPECT_LT(result.Object.size(), request.Object.size()) << what;
        EXPECT_EQ(result.Saved, static_cast<int64_t>(request.Object.size()) -
                                    static_cast<int64_t>(result.Object.size()))
            << what;
    } else {
        EXPECT_EQ(result.Object, request.Object) << what << ": not byte for byte";
        EXPECT_EQ(result.Saved, 0) << what;
    }
}

TEST(StreamShrinker, FlateRunLengthAndPlainDataBecomeSmallerFlateWithTheSameData) {
    const std::string text = PageText();
    std::string runs;
    std::string runsDecoded;
    for (int i = 0; i < 40; ++i) {
        // RunLength length bytes: 0x81 (129) repeats the next byte 257 - 129 = 128 times, 4 copies
        // the next 5 bytes, and 0xf0 (240) repeats 17 times. Splitting the literals keeps the "a"
        // out of the \x81 escape, and the s suffix makes the sum a std::string.
        runs +=
            "\x81"
            "a"
            "\x04"
            "hello"
            "\xf0"
            "-"s;  // 128 'a', "hello", 17 '-'
        runsDecoded += std::string(128, 'a') + "hello" + std::string(17, '-');
    }
    struct Case {
        const char* what;
        std::string dictionary;
        std::string data;
        std::string decoded;
    };
    // Level 1 leaves slack that the shrinker must win back for these cases to count as
    // recompressed.
    const std::string weak = test::ZlibDeflate(text, 1);
    // Each case must come out as one direct /FlateDecode that decodes to `decoded`. The indirect
    // /Length case has no filter at all, so its output must also carry the length as a plain
    // number.
    const std::vector<Case> cases = {
        {"Flate at zlib's fastest level", Dictionary("/Filter/FlateDecode", weak), weak, text},
        {"Flate in a one-filter array", Dictionary("/Filter [ /FlateDecode ]", weak), weak, text},
        {"Flate with null parameters", Dictionary("/Filter/FlateDecode/DecodeParms null", weak),
         weak, text},
        {"unfiltered", Dictionary("", text), text, text},
        {"an empty filter array", Dictionary("/Filter[]", text), text, text},
        {"RunLength", Dictionary("/Filter/RunLengthDecode", runs), runs, runsDecoded},
        {"RunLength in an array", Dictionary("/Filter[/RunLengthDecode]", runs), runs, runsDecoded},
        {"an indirect /Length", "<</Length 7 0 R>>", text, text},
    };
    for (const Case& c : cases) {
        const TShrinkRequest request = Request(c.dictionary, c.data);
        const TShrinkResult result = ShrinkStream(request);
        EXPECT_TRUE(result.Recompressed) << c.what;
        ExpectConsistent(request, result, c.what);
        const Written written = Read(result.Object);
        EXPECT_EQ(written.error, "") << c.what << "\n" << result.Object.substr(0, 200);
        EXPECT_EQ(written.decoded, c.decoded) << c.what;
        // None of the input's RunLength filter, null parameters or indirect lengths may survive
        // into the rewritten dictionary.
        EXPECT_FALSE(Has(written.dictionary, "RunLengthDecode|/DecodeParms|7 0 R|8 0 R"))
            << c.what << ": " << written.dictionary;
    }
}

TEST(StreamShrinker, FindsTheDataAfterAKeywordEndedByCrLf) {
    const std::string text = PageText();
    // The input puts CR LF after "stream"; the shrinker must still start the data after both
    // bytes, and Read then demands a plain LF in the output.
    const TShrinkRequest request = Request(Dictionary("", text), text, false, "\r\n");
    const TShrinkResult result = ShrinkStream(request);
    ASSERT_TRUE(result.Recompressed);
    ExpectConsistent(request, result, "CR LF");
    const Written written = Read(result.Object);
    EXPECT_EQ(written.error, "");
    EXPECT_EQ(written.decoded, text);
}

TEST(StreamShrinker, AFlatePredictorStaysWithItsParameters) {
    // A cross-reference table's rows: type, a rising offset, a generation.
    std::string table;
    // Each 5-byte row holds type 1, a 3-byte big-endian offset that rises by 40 to 295 per row,
    // and a zero generation byte.
    uint32_t offset = 15;
    const std::string noise = Random(3000);
    for (size_t row = 0; row < noise.size(); ++row) {
        offset += 40 + static_cast<uint8_t>(noise[row]);
        table += '\x01';
        for (int shift : {16, 8, 0}) table += static_cast<char>((offset >> shift) & 0xff);
        table += '\0';
    }
    // Rows of 5 bytes with PNG type 2 (Up), matching /Columns 5 and the default of one colour in
    // the parameters below.
    const std::string rows = test::PngFilterRows(table, 5, 1, {2});
    const std::string weak = test::ZlibDeflate(rows, 1);
    struct Case {
        const char* what;
        std::string entries;
    };
    const std::vector<Case> cases = {
        {"parameters as a dictionary",
         "/Filter/FlateDecode/DecodeParms<</Predictor 12/Columns 5>>"},
        {"parameters in a one-element array",
         "/Filter[/FlateDecode]/DecodeParms[<</Predictor 12/Columns 5>>]"},
    };
    for (const Case& c : cases) {
        const TShrinkRequest request = Request(Dictionary(c.entries, weak), weak);
        const TShrinkResult result = ShrinkStream(request);
        // ASSERT stops the loop here, since the checks below would only repeat a missing
        // recompression.
        ASSERT_TRUE(result.Recompressed) << c.what;
        ExpectConsistent(request, result, c.what);
        const Written written = Read(result.Object);
        EXPECT_EQ(written.error, "") << c.what;
        EXPECT_EQ(written.decoded, table) << c.what;
        EXPECT_TRUE(Has(written.dictionary, R"(/Predictor\s+12\b)")) << written.dictionary;
        EXPECT_TRUE(Has(written.dictionary, R"(/Columns\s+5\b)")) << written.dictionary;
        // One filter named alone takes its parameters as a dictionary, not as an array.
        EXPECT_TRUE(Has(written.dictionary, R"(/DecodeParms\s*<<)"))
            << c.what << ": " << written.dictionary;
    }
}

TEST(StreamShrinker, PredictedRowsMayTakeOtherFiltersUnderTheSameParameters) {
    // Each row is one of four rows of noise, in random order: deflate finds every row among
    // the four, while "Up" makes up to sixteen different rows of them.
    constexpr size_t kWidth = 300, kHeight = 200;
    // 1200 bytes make four noise rows of 300; the 200 bytes after them pick one row for each image
    // row.
    const std::string noise = Random(kWidth * 4 + kHeight);
    std::string pixels;
    for (size_t row = 0; row < kHeight; ++row) {
        // The low two bits choose the row: a picker byte of 0x07 gives 3 and so offset 900.
        pixels +=
            noise.substr((static_cast<uint8_t>(noise[kWidth * 4 + row]) & 3) * kWidth, kWidth);
    }
    const std::string parms = "/DecodeParms<</Predictor 15/Colors 1/BitsPerComponent 8/Columns " +
                              std::to_string(kWidth) + ">>";
    // Up-filtered at deflate's strongest level, so any gain must come from choosing other per-row
    // filters.
    const std::string producers = test::ZlibDeflate(test::PngFilterRows(pixels, kWidth, 1, {2}), 9);
    const TShrinkRequest request =
        Request(Dictionary("/Filter/FlateDecode" + parms, producers), producers);
    const TShrinkResult result = ShrinkStream(request);
    ASSERT_TRUE(result.Recompressed);
    ExpectConsistent(request, result, "shifted rows");
    const Written written = Read(result.Object);
    EXPECT_EQ(written.error, "");
    EXPECT_EQ(written.decoded, pixels);
    // The parameters must come back character for character, because only the row filters change
    // and the predictor stays 15.
    EXPECT_NE(written.dictionary.find(parms), std::string::npos) << written.dictionary;
    // Far below what any deflate of the producer's rows reaches.
    EXPECT_LT(result.Object.size() * 2, producers.size()) << result.Object.size();
}

TEST(StreamShrinker, EightBitImagesGetPngPredictorsAndKeepTheirOwnKeys) {
    struct Case {
        const char* what;
        std::string entries;  // before the coding keys
        size_t width, height, colors;
        bool flate;
    };
    // Each case puts /Filter after these keys. The unfiltered cases have no coding keys at all.
    const std::string image = "/Type/XObject/Subtype/Image/BitsPerComponent 8";
    const std::vector<Case> cases = {
        {"grey, unfiltered, odd width", image + "/ColorSpace/DeviceGray/Width 37/Height 20", 37, 20,
         1, false},
        {"RGB, weak Flate", image + "/ColorSpace/DeviceRGB/Width 21/Height 16", 21, 16, 3, true},
        {"CMYK, weak Flate", image + "/ColorSpace/DeviceCMYK/Width 9/Height 30", 9, 30, 4, true},
        {"a decode array and a soft mask",
         image +
             "/ColorSpace/DeviceGray/Width 30/Height 30/Decode[1 0]/SMask 9 0 R/Interpolate true",
         30, 30, 1, false},
    };
    for (const Case& c : cases) {
        const std::string pixels = Photo(c.width, c.height, c.colors);
        // Half the cases start unfiltered and half as level-1 Flate; both must end as predicted
        // Flate.
        const std::string data = c.flate ? test::ZlibDeflate(pixels, 1) : pixels;
        const std::string coding = c.flate ? "/Filter/FlateDecode" : "";
        const TShrinkRequest request = Request(Dictionary(c.entries + coding, data), data);
        const TShrinkResult result = ShrinkStream(request);
        ASSERT_TRUE(result.Recompressed) << c.what;
        ExpectConsistent(request, result, c.what);
        const Written written = Read(result.Object);
        EXPECT_EQ(written.error, "") << c.what;
        EXPECT_EQ(written.decoded, pixels) << c.what;
        const std::string& d = written.dictionary;
        // Predictor 15 lets each row carry its own PNG filter. Colors and Columns must equal the
        // image's components and width for Read's unfilter to give back the pixels.
        EXPECT_TRUE(Has(d, R"(/Predictor\s+15\b)")) << c.what << ": " << d;
        EXPECT_TRUE(Has(d, R"(/Colors\s+)" + std::to_string(c.colors) + R"(\b)")) << c.what;
        EXPECT_TRUE(Has(d, R"(/Columns\s+)" + std::to_string(c.width) + R"(\b)")) << c.what;
        // Adding coding keys must not drop or rewrite the image's own entries.
        for (const char* key : {R"(/Width\s+)", R"(/Height\s+)", R"(/BitsPerComponent\s+8)",
                                R"(/ColorSpace\s*/Device)", R"(/Subtype\s*/Image)"}) {
            EXPECT_TRUE(Has(d, key)) << c.what << ": " << key << " lost in " << d;
        }
        // Only the mask case carries /Decode, /SMask and /Interpolate, and all three must survive
        // unchanged.
        if (c.entries.find("/SMask") != std::string::npos) {
            EXPECT_TRUE(Has(d, R"(/Decode\s*\[\s*1\s+0\s*\])")) << d;
            EXPECT_TRUE(Has(d, R"(/SMask\s+9\s+0\s+R)")) << d;
            EXPECT_TRUE(Has(d, R"(/Interpolate\s+true)")) << d;
        }
    }
}

TEST(StreamShrinker, ImagesOtherThanEightBitGetNoPredictor) {
    struct Case {
        const char* what;
        std::string entries;
        std::string data;
    };
    // 16 bits per sample: a byte-wise predictor would pair the wrong bytes.
    // Counted as 8-bit samples, its size would give two per pixel.
    const std::string deep = PageText().substr(0, 4000);
    // Each case is 4000 bytes. 40 by 50 grey at 16 bits is 2000 samples of 2 bytes, and 8 by 500
    // at 8 bits is 4000 bytes, so counting bytes alone could not rule out a predictor. The Form
    // has image-like keys but no /Subtype /Image.
    const std::vector<Case> cases = {
        {"16 bits, 40 by 50 grey",
         "/Subtype/Image/Width 40/Height 50/ColorSpace/DeviceGray/BitsPerComponent 16", deep},
        {"an image mask", "/Subtype/Image/Width 8/Height 500/ImageMask true/BitsPerComponent 8",
         deep},
        {"no image at all", "/Subtype/Form/Width 40/Height 100/BitsPerComponent 8", deep},
    };
    for (const Case& c : cases) {
        const TShrinkRequest request = Request(Dictionary(c.entries, c.data), c.data);
        const TShrinkResult result = ShrinkStream(request);
        // The data still shrinks as plain Flate; only the predictor is withheld.
        ASSERT_TRUE(result.Recompressed) << c.what;
        const Written written = Read(result.Object);
        EXPECT_EQ(written.error, "") << c.what;
        EXPECT_EQ(written.decoded, c.data) << c.what;
        EXPECT_FALSE(Has(written.dictionary, "/DecodeParms|/Predictor"))
            << c.what << ": " << written.dictionary;
    }
}

TEST(StreamShrinker, LeavesByteForByteWhatItCannotOrNeedNotImprove) {
    const std::string text = PageText();
    const std::string noise = Random(6000);
    const std::string strong = test::ZlibDeflate(noise, 9);
    struct Case {
        const char* what;
        std::string entries;
        std::string data;
    };
    // None of these may change. Noise does not compress, data already at level 9 cannot gain,
    // damaged Flate cannot be decoded, the other filters and every filter chain are not
    // re-encoded, and Predictor 2 is not PNG.
    const std::vector<Case> cases = {
        {"random bytes, unfiltered", "", noise},
        {"random bytes, deflated", "/Filter/FlateDecode", strong},
        {"damaged Flate", "/Filter/FlateDecode", "this is no zlib data"},
        {"JPEG", "/Subtype/Image/Width 10/Height 10/BitsPerComponent 8/Filter/DCTDecode", text},
        {"JPEG 2000", "/Filter/JPXDecode", text},
        {"JBIG2", "/Filter/JBIG2Decode", text},
        {"CCITT fax", "/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns 8>>", text},
        {"LZW", "/Filter/LZWDecode", text},
        {"ASCII hex", "/Filter/ASCIIHexDecode", "414243>"},
        {"a crypt filter", "/Filter[/Crypt]/DecodeParms[<</Name/Identity>>]", text},
        {"two filters", "/Filter[/FlateDecode/DCTDecode]", test::ZlibDeflate(text, 1)},
        {"two filters, Flate last", "/Filter[/ASCIIHexDecode/FlateDecode]", text},
        {"a TIFF predictor on damaged Flate", "/Filter/FlateDecode/DecodeParms<</Predictor 2>>",
         "junk"},
    };
    for (const Case& c : cases) {
        const TShrinkRequest request = Request(Dictionary(c.entries, c.data), c.data);
        const TShrinkResult result = ShrinkStream(request);
        // Not being recompressed makes ExpectConsistent require the object back byte for byte,
        // with Saved at 0.
        EXPECT_FALSE(result.Recompressed) << c.what;
        ExpectConsistent(request, result, c.what);
    }
}

TEST(StreamShrinker, MetadataThatMustStayReadableStaysUnfiltered) {
    const std::string xmp =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
        std::string(2000, ' ') + "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    TShrinkRequest request = Request(Dictionary("/Type/Metadata/Subtype/XML", xmp), xmp);
    // The flag alone must keep this stream as it is, even though its 2000 spaces would compress
    // well.
    request.KeepUnfiltered = true;
    const TShrinkResult result = ShrinkStream(request);
    EXPECT_FALSE(result.Recompressed);
    ExpectConsistent(request, result, "XMP metadata");
}

TEST(StreamShrinker, ContentStreamsAreMinifiedAndOtherStreamsAreNot) {
    std::string page;
    std::string pageMinified;
    // Each source line carries a comment, line breaks and indentation. The minified form keeps one
    // space only between tokens that would otherwise run together, and keeps the spaces inside
    // string literals.
    for (int i = 0; i < 80; ++i) {
        const std::string y = std::to_string(700 - i * 8);
        page += "% line " + std::to_string(i) + "\nBT\n  /F1 9 Tf\n  72 " + y + " Td\n  ( w" +
                std::to_string(i * i) + " ) Tj\nET\n";
        // One space separates each "ET" from the next "BT"; the first line needs none.
        pageMinified += std::string(i ? " " : "") + "BT/F1 9 Tf 72 " + y + " Td( w" +
                        std::to_string(i * i) + " )Tj ET";
    }
    struct Case {
        const char* what;
        std::string data;
        bool isContent;
        std::string decoded;
    };
    // The same bytes are minified only when flagged as content. The unbalanced "(open" cannot be
    // tokenised, so that content keeps its bytes but is still recompressed.
    const std::vector<Case> cases = {
        {"a page's content", page, true, pageMinified},
        {"the same bytes in another stream", page, false, page},
        {"content that cannot be taken apart", page + "(open", true, page + "(open"},
    };
    for (const Case& c : cases) {
        const std::string weak = test::ZlibDeflate(c.data, 1);
        const TShrinkRequest request =
            Request(Dictionary("/Filter/FlateDecode", weak), weak, c.isContent);
        const TShrinkResult result = ShrinkStream(request);
        ASSERT_TRUE(result.Recompressed) << c.what;
        ExpectConsistent(request, result, c.what);
        const Written written = Read(result.Object);
        EXPECT_EQ(written.error, "") << c.what;
        EXPECT_EQ(written.decoded, c.decoded) << c.what;
    }
}

}  // namespace
}  // namespace tamsel
