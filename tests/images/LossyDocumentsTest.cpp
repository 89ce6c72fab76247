// Whole files made by real producers (PIL's images placed by ReportLab) through --images=ebook,
// with and without --max and encrypted: qpdf finds the output sound, the pages, their text, the
// link and the outline stay, every page stays close to the input's (SSIM of pdftoppm's pages),
// images are resampled only where they are drawn too finely, small and coarse ones keep their
// size, and every object but the images is written as the lossless run writes it.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "LossyRun.h"
#include "support/ChildProcess.h"
#include "support/PdfOracle.h"

namespace tamsel {
namespace {

const char* const kSystemPython = "/usr/bin/python3";

// Page 1: a photograph of 1600 × 1200 pixels (JPEG) drawn 4 × 3 inches (400 ppi), text and a
// link; page 2: a diagram of four colours (PNG, so Flate) at 400 ppi, a photograph of 300 × 200
// (PNG) drawn at 50 ppi, and an icon of 48 × 48. An outline names both pages.
const char* const kMakeDocument = R"(
import sys, numpy as np
from PIL import Image
from reportlab.pdfgen import canvas
out, folder = sys.argv[1], sys.argv[2]
rng = np.random.default_rng(5)
def photo(w, h):
    y, x = np.mgrid[0:h, 0:w]
    rgb = np.stack([128 + 100 * np.sin(x / 90.0) * np.cos(y / 70.0),
                    128 + 90 * np.sin((x + y) / 130.0),
                    128 + 80 * np.cos(x / 50.0 - y / 160.0)], axis=2)
    rgb += rng.normal(0, 6, rgb.shape)
    return Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8))
photo(1600, 1200).save(folder + '/photo.jpg', quality=95)
photo(300, 200).save(folder + '/coarse.png')
diagram = np.full((1200, 1600, 3), 255, np.uint8)
diagram[100:500, 100:900] = (200, 30, 30)
diagram[600:1100, 700:1500] = (30, 30, 200)
diagram[::50, :] = (0, 0, 0)
Image.fromarray(diagram).save(folder + '/diagram.png')
photo(48, 48).save(folder + '/icon.png')
c = canvas.Canvas(out, pagesize=(612, 792))
c.setFont('Helvetica', 14)
c.drawString(72, 740, 'Lossy images keep every other byte')
c.drawImage(folder + '/photo.jpg', 72, 400, 288, 216)
c.linkURL('https://example.org/', (72, 730, 300, 760))
c.bookmarkPage('one'); c.addOutlineEntry('Photograph', 'one')
c.showPage()
c.drawString(72, 740, 'A diagram, a coarse photograph and an icon')
c.drawImage(folder + '/diagram.png', 72, 450, 288, 216)
c.drawImage(folder + '/coarse.png', 72, 60, 432, 288)
c.drawImage(folder + '/icon.png', 400, 600, 36, 36)
c.bookmarkPage('two'); c.addOutlineEntry('Diagram', 'two')
c.showPage()
c.save()
)";

std::string Text(const std::string& pdf) {
    return test::RunChild({"pdftotext", pdf, "-"}).output;
}

// Width × height of each image, in pdfimages' order.
std::vector<std::string> ImageSizes(const std::string& pdf) {
    std::istringstream list(test::RunChild({"pdfimages", "-list", pdf}).output);
    std::vector<std::string> sizes;
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string page, number, type, width, height;
        fields >> page >> number >> type >> width >> height;
        if (type == "image") sizes.push_back(width.append("x").append(height));
    }
    return sizes;
}

TEST(LossyDocuments, EbookKeepsPagesTextAndEveryOtherObject) {
    if (const std::string missing =
            test::MissingPrograms({kSystemPython, "qpdf", "pdftoppm", "pdftotext", "pdfimages"});
        !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    test::TempDir dir;
    const std::string input = dir.File("in.pdf");
    const test::ChildResult made =
        test::RunChild({kSystemPython, "-c", kMakeDocument, input, dir.Path().string()});
    if (!made.Exited(0) && made.errors.find("No module named") != std::string::npos) {
        GTEST_SKIP() << "python3-reportlab, python3-pil or python3-numpy is not installed";
    }
    ASSERT_TRUE(made.Exited(0)) << made.Describe();
    const std::string encrypted = dir.File("encrypted.pdf");
    ASSERT_TRUE(test::RunChild({"qpdf", "--encrypt", "", "owner", "256", "--", input, encrypted})
                    .Exited(0));
    const std::vector<std::string> sizesBefore = {"1600x1200", "1600x1200", "300x200", "48x48"};
    ASSERT_EQ(ImageSizes(input), sizesBefore);

    struct {
        const char* what;
        std::string from;
        bool strongest;
    } const runs[] = {{"ebook", input, false},
                      {"ebook --max", input, true},
                      {"ebook encrypted", encrypted, false}};
    for (const auto& run : runs) {
        const std::string output = dir.File(std::string(run.what) + ".pdf");
        const test::LossyRun done =
            test::OptimiseFileLossy(run.from, output, TImageMode::Ebook, run.strongest);
        ASSERT_TRUE(done.error.empty()) << run.what << ": " << done.error;
        const TCleanResult& result = done.result;
        EXPECT_EQ(test::QpdfCheck(output).exitCode, 0) << run.what;
        EXPECT_EQ(test::QpdfPageCount(output), 2) << run.what;
        EXPECT_EQ(Text(output), Text(input)) << run.what;
        const double ssim = test::LowestPageSsim(dir, run.from, output, 72);
        EXPECT_GE(ssim, 0.9) << run.what;
        // 4 inches at 150 ppi; the coarse photograph (50 ppi) and the icon keep their sizes.
        EXPECT_EQ(ImageSizes(output),
                  (std::vector<std::string>{"600x450", "600x450", "300x200", "48x48"}))
            << run.what;
        EXPECT_EQ(result.ImagesResampled, 2) << run.what;
        EXPECT_GE(result.ImagesReencoded, 1) << run.what;
        EXPECT_GE(result.LowestImageSsim, 0.9) << run.what;
        EXPECT_LT(result.LowestImageSsim, 1.0) << run.what;
        EXPECT_GT(result.BytesSavedByLossyImages, 0) << run.what;
        EXPECT_GT(result.SizeDecrease, result.BytesSavedByLossyImages / 2) << run.what;
        EXPECT_EQ(result.Encrypted, run.from == encrypted) << run.what;
        const std::string expanded = test::QpdfExpanded(output);
        EXPECT_NE(expanded.find("/URI"), std::string::npos) << run.what << ": the link";
        EXPECT_NE(expanded.find("/Outlines"), std::string::npos) << run.what << ": the outline";
    }

    // Without --max the output numbers objects as the lossless run does: everything that is not
    // an image is written byte for byte as that run writes it.
    const std::string lossless = dir.File("lossless.pdf");
    const test::LossyRun plain =
        test::OptimiseFileLossy(input, lossless, TImageMode::Lossless, false);
    ASSERT_TRUE(plain.error.empty()) << plain.error;
    EXPECT_EQ(plain.result.ImagesResampled, 0);
    const std::string lossy = dir.File("ebook.pdf");
    int compared = 0;
    const test::QpdfObjects objects = test::QpdfObjectCounts(lossless);
    for (int n = 1; n <= objects.inFile + objects.inObjectStreams; ++n) {
        const std::string before = test::QpdfObject(lossless, n);
        if (before.find("/Subtype /Image") != std::string::npos) continue;
        EXPECT_EQ(test::QpdfObject(lossy, n), before) << "object " << n;
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

}  // namespace
}  // namespace tamsel
