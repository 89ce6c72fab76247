// Images that the strongest run writes in fewer bits, made by real producers: PNG files written
// by PIL (grey pixels stored as RGB, few colours, 16-bit samples, black and white in 8 bits,
// noisy scans) placed by img2pdf, each drawn at one device pixel per image pixel at the
// renderer's resolution. Each output passes qpdf, renders exactly as its input with poppler,
// says in its image's dictionary what became of it, and is a fixed point of the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OptimiserFixture.h"
#include "SameDocument.h"
#include "support/ChildProcess.h"
#include "support/PdfBuilder.h"
#include "support/PdfOracle.h"

namespace tamsel {
namespace {

// PIL and img2pdf are Debian's (python3-pil, img2pdf): the system's Python.
const char* const kSystemPython = "/usr/bin/python3";

// Writes <name>.pdf in the folder given for every image below: one page drawn at 40 dpi, the
// resolution at which the tests render pages.
const char* const kProducer = R"(
import random, sys
from PIL import Image
import img2pdf
random.seed(28)
W, H = 160, 120
folder = sys.argv[1]
def image(mode, name, pixel):
    picture = Image.new(mode, (W, H))
    picture.putdata([pixel(x, y) for y in range(H) for x in range(W)])
    picture.save(f'{folder}/{name}.png')
    layout = img2pdf.get_fixed_dpi_layout_fun((40, 40))
    with open(f'{folder}/{name}.pdf', 'wb') as pdf:
        pdf.write(img2pdf.convert(f'{folder}/{name}.png', layout_fun=layout))
def grey(x, y):
    v = (x * y // 3 + random.randint(0, 30)) % 256
    return (v, v, v)
image('RGB', 'grey', grey)
# Flat colours, some of whose bytes a string must escape: ( ) \ and CR.
flat = [(40, 41, 92), (13, 10, 13), (200, 30, 30), (30, 200, 90), (250, 250, 250), (0, 0, 0)]
image('RGB', 'flat', lambda x, y: flat[(x // 13 + y // 9) % len(flat)])
image('I;16', 'deep', lambda x, y: ((x * 3 + y) % 256) * 257)
image('L', 'bilevel', lambda x, y: 255 if (x // 8 + y // 6) % 2 else 0)
image('L', 'levels', lambda x, y: (x // 10) % 16 * 17)
image('L', 'scan', lambda x, y: max(0, min(255, int(random.gauss(200 - y // 2, 40)))))
)";

struct TCase {
    const char* name;
    std::vector<const char*> written;  // what the output's image dictionary holds
    std::vector<const char*> gone;     // what it no longer holds
};

TEST(ImageReduction, RealImagesInFewerBitsRenderTheSame) {
    if (const std::string missing = test::MissingPrograms({kSystemPython, "qpdf", "pdftoppm"});
        !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    test::TempDir dir;
    const test::ChildResult made = test::RunChild({kSystemPython, "-c", kProducer, dir.Path()});
    if (!made.Exited(0) && made.errors.find("No module named") != std::string::npos) {
        GTEST_SKIP() << "PIL or img2pdf is not installed: " << made.errors;
    }
    ASSERT_TRUE(made.Exited(0)) << made.Describe();
    const std::vector<TCase> cases = {
        {"grey", {"/ColorSpace /DeviceGray"}, {"/DeviceRGB"}},
        {"flat", {"/Indexed", "/BitsPerComponent 4"}, {}},
        {"deep", {"/BitsPerComponent 8"}, {"/BitsPerComponent 16"}},
        {"bilevel", {"/BitsPerComponent 1"}, {"/BitsPerComponent 8"}},
        {"levels", {"/BitsPerComponent 4"}, {"/BitsPerComponent 8"}},
        {"scan", {"/BitsPerComponent 8"}, {"/Predictor"}},
    };
    for (const TCase& test : cases) {
        const std::string input = dir.File(std::string(test.name) + ".pdf");
        const std::string output = dir.File(std::string(test.name) + ".max.pdf");
        const TCleanResult result = test::OptimiseFileStrongest(input, output, [](TTamsel&) {});
        EXPECT_EQ(result.ImagesRecompressed, 1) << test.name;
        test::ExpectSameDocument(input, output, 1, test.name);
        const std::string expanded = test::QpdfExpanded(output);
        for (const char* written : test.written) {
            EXPECT_NE(expanded.find(written), std::string::npos) << test.name << ": " << written;
        }
        for (const char* gone : test.gone) {
            EXPECT_EQ(expanded.find(gone), std::string::npos) << test.name << ": " << gone;
        }
        // Run on its own output, the strongest run finds nothing more to do.
        const std::string again = dir.File(std::string(test.name) + ".again.pdf");
        const TCleanResult second = test::OptimiseFileStrongest(output, again, [](TTamsel&) {});
        EXPECT_EQ(second.StreamsRecompressed, 0) << test.name;
        EXPECT_EQ(test::ReadFile(again).size(), test::ReadFile(output).size()) << test.name;
    }
}

}  // namespace
}  // namespace tamsel
