// Whole files with bilevel images as real producers make them: img2pdf of a 1-bit PNG (Flate
// under a PNG predictor) and of a Group 4 TIFF (its CCITT data carried over), Ghostscript's
// pdfwrite of a 1-bit image and an image mask. The strongest run codes them as JBIG2 or Group
// 4; each output is checked by qpdf, has the input's pages and renders exactly as the input
// with poppler (and with MuPDF and Ghostscript), and a second run changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OptimiserFixture.h"
#include "SameDocument.h"
#include "optimiser/Tamsel.h"
#include "support/ChildProcess.h"
#include "support/PdfBuilder.h"

namespace tamsel {
namespace {

const char* const kSystemPython = "/usr/bin/python3";

// A page of a "scan": text in a few sizes, rules and speckle, 1-bit, written as PIL saves it.
// argv: output path, PIL's save options as key=value.
const char* const kScanScript = R"(
import sys, random
from PIL import Image, ImageDraw, ImageFont
random.seed(7)
image = Image.new('1', (850, 1100), 1)
draw = ImageDraw.Draw(image)
for size, top in ((40, 60), (22, 160), (14, 260)):
    try:
        font = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf', size)
    except OSError:
        font = ImageFont.load_default()
    for line in range(6):
        draw.text((60, top + line * (size + 6)), 'The quick brown fox %d jumps over the lazy dog' % line, font=font, fill=0)
draw.rectangle((60, 700, 790, 704), fill=0)
draw.ellipse((300, 760, 560, 1020), outline=0, width=6)
for _ in range(1500):
    draw.point((random.randrange(850), random.randrange(1100)), fill=0)
options = dict(item.split('=') for item in sys.argv[2:])
image.save(sys.argv[1], **options)
)";

// A PostScript page that draws a 1-bit image and, below it, an image mask, from hex data.
const char* const kPostScriptScript = R"(
import sys, random
random.seed(3)
w, h = 400, 300
rows = []
for y in range(h):
    row = bytearray(b'\xff' * (w // 8))
    for x in range(w):
        if (x // 25 + y // 25) % 2 == 0 and random.random() < 0.6 or (x - 200) ** 2 + (y - 150) ** 2 < 900:
            row[x // 8] &= ~(0x80 >> (x % 8)) & 0xff
    rows.append(row.hex())
data = '\n'.join(rows)
with open(sys.argv[1], 'w') as out:
    out.write('%!PS\n<< /PageSize [612 792] >> setpagedevice\n')
    out.write('gsave 100 420 translate 400 300 scale\n')
    out.write('%d %d 1 [%d 0 0 -%d 0 %d] currentfile /ASCIIHexDecode filter image\n' % (w, h, w, h, h))
    out.write(data + '>\ngrestore\n')
    out.write('gsave 0 0 1 setrgbcolor 100 60 translate 400 300 scale\n')
    out.write('%d %d false [%d 0 0 -%d 0 %d] currentfile /ASCIIHexDecode filter imagemask\n' % (w, h, w, h, h))
    out.write(data + '>\ngrestore\nshowpage\n')
)";

void Make(const std::vector<std::string>& argv) {
    const test::ChildResult made = test::RunChild(argv);
    ASSERT_TRUE(made.Exited(0)) << made.Describe();
}

TCleanResult OptimiseMax(const std::string& input, const std::string& output,
                         TObjectStreamMode mode = TObjectStreamMode::Generate) {
    return test::OptimiseFileStrongest(input, output,
                                       [mode](TTamsel& tamsel) { tamsel.ObjectStreams = mode; });
}

// The strongest run shrinks the file's images, keeps its pages, and is a fixed point.
void ExpectBilevelShrunk(const std::string& input, const test::TempDir& dir, int images,
                         const std::string& filter) {
    const std::string output = dir.File("out.pdf");
    const TCleanResult result = OptimiseMax(input, output);
    EXPECT_EQ(result.ImagesRecompressed, images) << input;
    EXPECT_GT(result.BytesSavedByImages, 0) << input;
    EXPECT_NE(test::ReadFile(output).find(filter), std::string::npos) << input;
    test::ExpectSameDocument(input, output, 1, input);
    // MuPDF and Ghostscript read JBIG2 through jbig2dec, Group 4 through their own decoders.
    if (test::MissingPrograms({"mutool"}).empty()) {
        test::ExpectSameDrawing(dir, {"mutool", "gs"}, input, output, 1);
    }
    const std::string again = dir.File("again.pdf");
    const TCleanResult second = OptimiseMax(output, again);
    EXPECT_EQ(second.ImagesRecompressed, 0) << input;
    EXPECT_EQ(test::ReadFile(again).size(), test::ReadFile(output).size()) << input;
}

class BilevelProducers : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string missing =
                test::MissingPrograms({"img2pdf", kSystemPython, "gs", "qpdf", "pdftoppm"});
            !missing.empty()) {
            GTEST_SKIP() << "not installed: " << missing;
        }
    }
    test::TempDir dir;
};

TEST_F(BilevelProducers, Img2pdfOfPngBecomesJbig2) {
    Make({kSystemPython, "-c", kScanScript, dir.File("scan.png")});
    Make({"img2pdf", "-o", dir.File("in.pdf"), dir.File("scan.png")});
    ASSERT_NE(test::ReadFile(dir.File("in.pdf")).find("/Predictor"), std::string::npos);
    ExpectBilevelShrunk(dir.File("in.pdf"), dir, 1, "/JBIG2Decode");
}

TEST_F(BilevelProducers, Img2pdfOfGroup4TiffBecomesJbig2) {
    Make({kSystemPython, "-c", kScanScript, dir.File("scan.tif"), "compression=group4"});
    Make({"img2pdf", "-o", dir.File("in.pdf"), dir.File("scan.tif")});
    ASSERT_NE(test::ReadFile(dir.File("in.pdf")).find("/CCITTFaxDecode"), std::string::npos);
    ExpectBilevelShrunk(dir.File("in.pdf"), dir, 1, "/JBIG2Decode");
}

TEST_F(BilevelProducers, GhostscriptImageAndMaskStayExact) {
    Make({kSystemPython, "-c", kPostScriptScript, dir.File("page.ps")});
    for (const char* filter : {"/CCITTFaxEncode", "/FlateEncode"}) {
        const std::string input = dir.File("in.pdf");
        Make({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
              std::string("-dMonoImageFilter=") + filter, "-dAutoFilterMonoImages=false", "-o",
              input, dir.File("page.ps")});
        ExpectBilevelShrunk(input, dir, 2, "/JBIG2Decode");
    }
}

}  // namespace
}  // namespace tamsel
