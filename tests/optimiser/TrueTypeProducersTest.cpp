// The strongest run's TrueType lever on whole files that Debian's producers make at test time
// with the DejaVu fonts: matplotlib's subsets (made by fontTools) keep the layout, gasp and name
// tables, ReportLab's keep a name table, cairo's hold only what renders. Each output is checked
// by qpdf, has the input's pages, renders as the input in poppler and MuPDF; fontTools finds
// the tables no reader uses gone from every program (FontFile2) and the others byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "OptimiserFixture.h"
#include "SameDocument.h"
#include "optimiser/Tamsel.h"
#include "optimiser/TamselReport.h"
#include "support/ChildProcess.h"
#include "support/FontToolsOracle.h"

namespace tamsel {
namespace {

// matplotlib, ReportLab and cairo are Debian's python3 packages: the system's Python.
const char* const kSystemPython = "/usr/bin/python3";

struct ProducerCase {
    const char* what;
    const char* script;  // writes a two-page PDF file named by its argument
    int programs;        // TrueType programs in the file
    // Tables that every program of the input holds and the output's lack; none when the
    // programs have nothing to lose and stay as they are.
    std::set<std::string> dropped;
};

const ProducerCase kProducers[] = {
    {"matplotlib, TrueType as CIDFontType2",
     "import sys, matplotlib\nmatplotlib.use('pdf')\n"
     "matplotlib.rcParams['pdf.fonttype'] = 42\n"
     "import matplotlib.pyplot as plt\n"
     "from matplotlib.backends.backend_pdf import PdfPages\n"
     "with PdfPages(sys.argv[1]) as pdf:\n"
     "    for family in ('DejaVu Sans', 'DejaVu Serif'):\n"
     "        fig = plt.figure(figsize=(3, 2))\n"
     "        fig.text(0.05, 0.5, 'Na\\u00efve caf\\u00e9, fi \\u222b x\\u00b2', family=family)\n"
     "        pdf.savefig(fig)\n",
     2,
     {"GDEF", "GPOS", "GSUB", "MATH", "gasp", "name"}},
    {"ReportLab, simple TrueType",
     "import sys\nfrom reportlab.pdfgen import canvas\n"
     "from reportlab.pdfbase import pdfmetrics\n"
     "from reportlab.pdfbase.ttfonts import TTFont\n"
     "pdfmetrics.registerFont(TTFont('DV', "
     "'/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'))\n"
     "c = canvas.Canvas(sys.argv[1])\n"
     "for text in ('Na\\u00efve caf\\u00e9', 'Second page {}[]'):\n"
     "    c.setFont('DV', 14)\n"
     "    c.drawString(50, 700, text)\n"
     "    c.showPage()\n"
     "c.save()\n",
     1,
     {"name"}},
    {"cairo, nothing to drop",
     "import sys, cairo\ns = cairo.PDFSurface(sys.argv[1], 300, 200)\nc = cairo.Context(s)\n"
     "for face in ('DejaVu Sans', 'DejaVu Serif'):\n"
     "    c.select_font_face(face)\n"
     "    c.set_font_size(18)\n"
     "    c.move_to(10, 60)\n"
     "    c.show_text('Na\\u00efve caf\\u00e9')\n"
     "    s.show_page()\n"
     "s.finish()\n",
     2,
     {}},
};

// Every TrueType program of `pdf` as fontTools lists its tables, one text per program, sorted:
// programs are compared by what they hold, since the output numbers its objects anew.
std::vector<std::string> TrueTypePrograms(const test::TempDir& dir, const std::string& pdf,
                                          const std::string& folder) {
    const std::filesystem::path into = dir.Path() / folder;
    std::filesystem::create_directory(into);
    test::ChildOptions inFolder;
    inFolder.workingDirectory = into.string();
    const test::ChildResult extracted = test::RunChild({"mutool", "extract", pdf}, inFolder);
    EXPECT_TRUE(extracted.Exited(0)) << extracted.Describe();
    std::vector<std::string> programs;
    for (const auto& entry : std::filesystem::directory_iterator(into)) {
        if (entry.path().extension() != ".ttf") continue;
        programs.push_back(test::TrueTypeTablesByFontTools(dir, test::ReadFile(entry.path())));
    }
    std::sort(programs.begin(), programs.end());
    return programs;
}

// The listing less the lines of `tags`, after checking that each is there.
std::string Without(const std::string& tables, const std::set<std::string>& tags) {
    std::string kept;
    std::set<std::string> found;
    std::istringstream lines(tables);
    for (std::string line; std::getline(lines, line);) {
        const std::string tag = line.substr(0, line.find(' '));
        if (tags.count(tag)) {
            found.insert(tag);
        } else {
            kept += line + "\n";
        }
    }
    EXPECT_EQ(found, tags) << "the tables to drop in\n" << tables;
    return kept;
}

TEST(TrueTypeProducers, UnusedTablesGoTheOthersStayPagesRenderTheSame) {
    if (const std::string missing =
            test::MissingPrograms({kSystemPython, "qpdf", "pdftoppm", "mutool"});
        !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    for (const ProducerCase& c : kProducers) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string input = dir.File("in.pdf");
        const test::ChildResult made = test::RunChild({kSystemPython, "-c", c.script, input});
        if (!made.Exited(0) && made.errors.find("No module named") != std::string::npos) {
            GTEST_SKIP() << made.errors;
        }
        ASSERT_TRUE(made.Exited(0)) << made.Describe();

        const std::string output = dir.File("out.pdf");
        const TCleanResult result = test::OptimiseFileStrongest(input, output, [](TTamsel&) {});
        test::ExpectSameDocument(input, output, 2, c.what);
        test::ExpectSameDrawing(dir, {"mutool"}, input, output, 2);

        const std::vector<std::string> before = TrueTypePrograms(dir, input, "in-fonts");
        const std::vector<std::string> after = TrueTypePrograms(dir, output, "out-fonts");
        ASSERT_EQ(before.size(), static_cast<size_t>(c.programs));
        std::vector<std::string> expected;
        expected.reserve(before.size());
        for (const std::string& program : before) expected.push_back(Without(program, c.dropped));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);

        const int32_t converted = c.dropped.empty() ? 0 : c.programs;
        EXPECT_EQ(result.FontsConverted, converted);
        EXPECT_EQ(result.BytesSavedByFonts > 0, converted > 0) << result.BytesSavedByFonts;
        const std::vector<std::string> report = CleanReportLines(result, input, output, 1);
        const std::string line = " ・" + std::to_string(converted) + "個のフォントを縮小しました";
        EXPECT_EQ(std::count_if(report.begin(), report.end(),
                                [&line](const std::string& l) { return l.rfind(line, 0) == 0; }),
                  converted > 0 ? 1 : 0);
    }
}

}  // namespace
}  // namespace tamsel
