// Linearized output ("Fast Web View"), judged by qpdf's --check-linearization, qpdf --check, the
// page count and pdftoppm's pixels: --max keeps a linearized input from real producers
// linearized, --linearize linearizes any run (classic tables, object streams, encryption, a file
// with an incremental update), --no-linearize drops it; and the first page's part of an output
// holds every object that page needs, as qpdf reads the whole file.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "UpdatedDocument.h"
#include "support/ChildProcess.h"
#include "support/PdfOracle.h"

namespace tamsel::test {
namespace {

// True when any one of qpdf, pdftoppm, gs or pdflatex cannot be found, so one absent tool skips
// all four tests here, even the one whose input needs neither gs nor pdflatex.
bool Missing() {
    return !MissingPrograms({"qpdf", "pdftoppm", "gs", "pdflatex"}).empty();
}

// Every run gets --quiet and --force; --force is what lets each case of a loop write again to the
// same out.pdf that an earlier case left in the directory.
ChildResult Optimise(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {TAMSEL_CLI_PATH, "optimise", "--quiet", "--force"});
    return RunChild(arguments);
}

// "file: no linearization errors" when qpdf finds the file linearized and every hint right.
bool CleanlyLinearized(const std::string& pdf, std::string& report) {
    // Both streams are gathered into `report`, so a failing expectation can print whatever qpdf
    // said, wherever it said it.
    const ChildResult check = RunChild({"qpdf", "--check-linearization", pdf});
    report = check.output + check.errors;
    return check.exitCode == 0 && report.find("no linearization errors") != std::string::npos;
}

// The file says it is linearized (its hints may still be wrong: Ghostscript's are).
bool Linearized(const std::string& pdf) {
    // Only the phrase "is not linearized" is looked for and the exit code is ignored, so a file
    // whose hint tables qpdf finds wrong still counts as linearized here.
    const ChildResult check = RunChild({"qpdf", "--check-linearization", pdf});
    return (check.output + check.errors).find("is not linearized") == std::string::npos;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A three-page article by pdflatex: Type 1 fonts that every page shares, a figure on page 1.
std::string MadeByPdflatex(const TempDir& dir) {
    // The figure comes in through \includegraphics of figure.pdf, so ps2pdf must have made that
    // file before pdflatex runs.
    std::string tex =
        "\\documentclass{article}\\usepackage{graphicx}\\begin{document}\\section{First}"
        "Plain \\textbf{bold} \\emph{emphasis} $x^2+\\sum_i y_i$.\\par"
        "\\includegraphics[width=3cm]{figure.pdf}\\par";
    // Pages 2 and 3 each begin with \newpage, which gives the article three pages, each using the
    // bold font that page 1 uses too.
    for (int page = 2; page <= 3; ++page) {
        tex += "\\newpage\\section{Page " + std::to_string(page) + "} Text with \\textbf{bold}.";
    }
    tex += "\\end{document}\n";
    WriteFile(dir.File("figure.ps"),
              "%!PS\n0.8 0.1 0.1 setrgbcolor 10 10 80 80 rectfill showpage\n");
    // Both ps2pdf and pdflatex run inside the temporary directory, so the relative names
    // figure.ps, figure.pdf and article.tex resolve there and article.pdf is written there.
    ChildOptions inDir;
    inDir.workingDirectory = dir.Path().string();
    // Failures are only EXPECTed, so the path is still returned and later checks report what went
    // wrong with the file.
    EXPECT_TRUE(RunChild({"ps2pdf", "-dEPSCrop", "figure.ps", "figure.pdf"}, inDir).Exited(0));
    WriteFile(dir.File("article.tex"), tex);
    EXPECT_TRUE(RunChild({"pdflatex", "-interaction=batchmode", "article.tex"}, inDir).Exited(0));
    return dir.File("article.pdf");
}

// Three pages by Ghostscript: a font on each, an image on the first.
std::string MadeByGhostscript(const TempDir& dir, const std::vector<std::string>& options) {
    // Page 1 draws text and a 120 by 120 8-bit gray image; the procedure returns the same row
    // string for every row, whose byte i is 2i masked to 255, e.g. 119 gives 238. Page 2 reuses
    // Helvetica; page 3 sets Times-Roman.
    WriteFile(dir.File("pages.ps"),
              "%!PS\n/Helvetica findfont 20 scalefont setfont\n"
              "72 700 moveto (First page) show\n"
              "/s 120 string def 0 1 119 { s exch dup 2 mul 255 and put } for\n"
              "gsave 100 300 translate 200 200 scale 120 120 8 [120 0 0 -120 0 120] {s} image "
              "grestore showpage\n"
              "72 700 moveto (Second page) show showpage\n"
              "/Times-Roman findfont 20 scalefont setfont 72 700 moveto (Third page) show "
              "showpage\n");
    // `options` go in before -o and the input, so a caller's flags such as -dFastWebView=true
    // apply to this run.
    std::vector<std::string> argv = {"gs",      "-q",      "-dNOPAUSE",
                                     "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite"};
    argv.insert(argv.end(), options.begin(), options.end());
    std::string out = dir.File("gs.pdf");
    argv.insert(argv.end(), {"-o", out, dir.File("pages.ps")});
    EXPECT_TRUE(RunChild(argv).Exited(0));
    return out;
}

// The output is linearized cleanly and has the input's pages, drawn alike. `decrypt` when the
// output is encrypted (pdftoppm then reads both through qpdf).
void ExpectLinearizedCopy(const TempDir& dir, const std::string& input, const std::string& output,
                          bool decrypt = false) {
    // The output must pass qpdf's strict linearization check, not just claim to be linearized as
    // `Linearized` accepts for inputs.
    std::string report;
    EXPECT_TRUE(CleanlyLinearized(output, report)) << report;
    // The report is fetched by a second qpdf run only if the check fails, since gtest evaluates
    // the streamed message only on failure.
    EXPECT_EQ(QpdfCheck(output).exitCode, 0) << QpdfCheck(output).report;
    EXPECT_EQ(QpdfPageCount(output), QpdfPageCount(input));
    // With `decrypt`, both files are rendered through DecryptedPages so the encrypted output and
    // the encrypted input are compared on the same path.
    if (decrypt) {
        EXPECT_EQ(DecryptedPages(dir, output, "out"), DecryptedPages(dir, input, "in"));
    } else {
        EXPECT_EQ(RenderPages(dir, output, "out"), RenderPages(dir, input, "in"));
    }
}

// Only the first line of output is parsed, so the JSON for the file must come before anything else
// printed; `at` throws if the key is absent, which fails the test.
bool JsonSaysLinearized(const ChildResult& run) {
    const auto line = nlohmann::json::parse(run.output.substr(0, run.output.find('\n')));
    return line.at("linearized").get<bool>();
}

TEST(LinearizedOutput, StrongestRunKeepsLinearizedInputsFromRealProducersLinearized) {
    if (Missing()) GTEST_SKIP() << "needs qpdf, pdftoppm, gs and pdflatex";
    TempDir dir;
    const std::string latex = MadeByPdflatex(dir);
    // The pdflatex article is linearized by qpdf, while Ghostscript linearizes its own file
    // through -dFastWebView=true, giving two producers' linearizations.
    ASSERT_EQ(RunChild({"qpdf", "--linearize", latex, dir.File("latex-lin.pdf")}).exitCode, 0);
    const std::string gs = MadeByGhostscript(dir, {"-dFastWebView=true"});
    for (const std::string& input : {dir.File("latex-lin.pdf"), gs}) {
        SCOPED_TRACE(input);
        // The weaker check is used because Ghostscript's hints may fail qpdf's clean check even
        // though the file is linearized.
        ASSERT_TRUE(Linearized(input));
        const std::string output = dir.File("out.pdf");
        // --max alone, with no --linearize, must keep the input's linearization.
        const ChildResult run = Optimise({input, "-o", output, "--max", "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(JsonSaysLinearized(run));
        ExpectLinearizedCopy(dir, input, output);

        // --no-linearize overrides the keeping, and the same out.pdf is written again thanks to
        // --force.
        const ChildResult dropped =
            Optimise({input, "-o", output, "--max", "--no-linearize", "--json"});
        ASSERT_EQ(dropped.exitCode, 0) << dropped.errors;
        EXPECT_FALSE(JsonSaysLinearized(dropped));
        EXPECT_FALSE(Linearized(output));
        // The default run keeps its own layout unless asked.
        ASSERT_EQ(Optimise({input, "-o", output}).exitCode, 0);
        EXPECT_FALSE(Linearized(output));
    }
}

TEST(LinearizedOutput, LinearizeOptionLinearizesEveryKindOfRun) {
    if (Missing()) GTEST_SKIP() << "needs qpdf, pdftoppm, gs and pdflatex";
    TempDir dir;
    const std::string latex = MadeByPdflatex(dir);
    // qpdf encrypts with 256-bit keys and, through the options after "--", writes object streams,
    // so the encrypted cases also start from compressed object storage.
    const std::string encrypted = dir.File("encrypted.pdf");
    ASSERT_EQ(RunChild({"qpdf", "--encrypt", "", "owner", "256", "--", "--object-streams=generate",
                        latex, encrypted})
                  .exitCode,
              0);
    // `encrypted` chooses the decrypting comparison and also states whether the output must still
    // be encrypted.
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> options;
        bool encrypted;
    };
    const Case cases[] = {
        {"default run", latex, {}, false},
        {"object streams", latex, {"--object-streams=generate"}, false},
        {"strongest", latex, {"--max"}, false},
        {"encrypted", encrypted, {}, true},
        {"encrypted strongest", encrypted, {"--max"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = dir.File("out.pdf");
        // --linearize is given in every case, ahead of the case's own options.
        std::vector<std::string> argv = {c.input, "-o", output, "--linearize", "--json"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const ChildResult run = Optimise(argv);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(JsonSaysLinearized(run));
        ExpectLinearizedCopy(dir, c.input, output, c.encrypted);
        // The output must be encrypted exactly when the input was: "not encrypted" absent means
        // encrypted.
        const std::string encryption = RunChild({"qpdf", "--show-encryption", output}).output;
        EXPECT_EQ(encryption.find("not encrypted") == std::string::npos, c.encrypted) << encryption;
    }
}

TEST(LinearizedOutput, FileWithAnIncrementalUpdateIsLinearized) {
    if (Missing()) GTEST_SKIP() << "needs qpdf, pdftoppm, gs and pdflatex";
    TempDir dir;
    const std::string input = dir.File("updated.pdf");
    UpdatedDocument().Save(input);
    const std::string output = dir.File("out.pdf");
    const ChildResult run = Optimise({input, "-o", output, "--linearize"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Without --json the human report must mention Fast Web View.
    EXPECT_NE(run.output.find("Fast Web View"), std::string::npos) << run.output;
    ExpectLinearizedCopy(dir, input, output);
}

// Every object that qpdf finds page 1 using (its page object, contents, resources, fonts,
// images), as the whole file says: within the first /E bytes, whole, or in an object stream
// that stands whole within them.
void ExpectFirstPageWithinE(const std::string& output) {
    const std::string bytes = ReadAll(output);
    std::smatch match;
    // The linearization dictionary is the first object, so its /E is sought only in the first 1024
    // bytes.
    const std::string head = bytes.substr(0, 1024);
    ASSERT_TRUE(std::regex_search(head, match, std::regex("/E (\\d+)")));
    // /E is the offset where the first page's section ends; every object page 1 needs must stand
    // before it.
    const size_t end = std::stoul(match[1]);
    // An /E at or past the end of the file would make the prefix the whole file and the test
    // meaningless.
    ASSERT_LT(end, bytes.size());
    const std::string prefix = bytes.substr(0, end);
    std::set<int> whole;  // objects whose header and "endobj" are both in the prefix
    // A header counts only at the start of the text or after a line break, and only with
    // generation 0.
    const std::regex header("(^|[\\r\\n])(\\d+) 0 obj");
    for (auto it = std::sregex_iterator(prefix.begin(), prefix.end(), header);
         it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position(0));
        // An object counts as whole when some "endobj" follows its header inside the prefix.
        if (prefix.find("endobj", at) != std::string::npos) whole.insert(std::stoi((*it)[2]));
    }

    // In qpdf's --json=2 output, element 1 of the "qpdf" array maps keys like "obj:12 0 R" to each
    // object.
    const auto json = nlohmann::json::parse(RunChild({"qpdf", "--json=2", output}).output);
    const auto& objects = json.at("qpdf").at(1);
    // For a stream the walk uses its dictionary, for anything else its value; `at` throws for an
    // object qpdf does not list.
    auto valueOf = [&](int n) -> const nlohmann::json& {
        const auto& entry = objects.at("obj:" + std::to_string(n) + " 0 R");
        return entry.contains("stream") ? entry.at("stream").at("dict") : entry.at("value");
    };
    // The page's "object" is a string like "3 0 R"; stoi stops at the space and yields 3.
    const int first = std::stoi(json.at("pages").at(0).at("object").get<std::string>());
    std::set<int> needed;
    // A depth-first walk from page 1's object: `pending` holds object numbers still to visit,
    // `needed` those visited.
    std::vector<int> pending = {first};
    bool font = false;
    bool image = false;
    while (!pending.empty()) {
        const int n = pending.back();
        pending.pop_back();
        // `insert` returns false for an object already visited, so shared and cyclic references
        // are walked once.
        if (!needed.insert(n).second) continue;
        const auto& value = valueOf(n);
        // These flags show the walk reached fonts and images through the resources, which the
        // checks after the walk demand.
        font = font || (value.is_object() && value.value("/Type", "") == "/Font");
        image = image || (value.is_object() && value.value("/Subtype", "") == "/Image");
        std::vector<const nlohmann::json*> walk = {&value};
        while (!walk.empty()) {
            const nlohmann::json* item = walk.back();
            walk.pop_back();
            if (item->is_string()) {
                std::smatch ref;
                const std::string text = item->get<std::string>();
                // In qpdf's JSON a reference is a string matching exactly "N 0 R".
                if (std::regex_match(text, ref, std::regex("(\\d+) 0 R"))) {
                    const int target = std::stoi(ref[1]);
                    const auto& targetValue = valueOf(target);
                    // References that reach another page are not followed, so that page's own
                    // objects do not count as page 1's.
                    const bool otherPage = targetValue.is_object() &&
                                           targetValue.value("/Type", "") == "/Page" &&
                                           target != first;
                    if (!otherPage) pending.push_back(target);
                }
            } else if (item->is_object()) {
                for (const auto& [key, member] : item->items()) {
                    // Only page 1's own /Parent is skipped, keeping the page tree nodes out of the
                    // set; a /Parent deeper down is walked.
                    if (!(n == first && item == &value && key == "/Parent"))
                        walk.push_back(&member);
                }
            } else if (item->is_array()) {
                for (const auto& member : *item) walk.push_back(&member);
            }
        }
    }
    EXPECT_TRUE(font);
    EXPECT_TRUE(image);
    // Objects in object streams count where their stream stands.
    std::map<int, int> streamOf;
    const std::string xref = RunChild({"qpdf", "--show-xref", output}).output;
    const std::regex compressed("(\\d+)/0: compressed; stream = (\\d+)");
    for (auto it = std::sregex_iterator(xref.begin(), xref.end(), compressed);
         it != std::sregex_iterator(); ++it) {
        streamOf[std::stoi((*it)[1])] = std::stoi((*it)[2]);
    }
    // More than four objects (page, contents, resources and beyond) shows the walk found real
    // dependencies.
    EXPECT_GT(needed.size(), 4u);
    for (int n : needed) {
        // An object in an object stream is judged by where its stream stands; e.g. object 12 with
        // stream 7 needs object 7 whole within /E.
        const int holder = streamOf.count(n) ? streamOf[n] : n;
        EXPECT_TRUE(whole.count(holder)) << "object " << n << " of page 1 is not within /E";
    }
}

// The same Ghostscript input is linearized with object streams disabled, generated, and under
// --max, and each output is checked.
TEST(LinearizedOutput, FirstPageSectionHoldsEverythingPageOneNeeds) {
    if (Missing()) GTEST_SKIP() << "needs qpdf, pdftoppm, gs and pdflatex";
    TempDir dir;
    const std::string input = MadeByGhostscript(dir, {});
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--object-streams=disable"},
          std::vector<std::string>{"--object-streams=generate"},
          std::vector<std::string>{"--max"}}) {
        // Each case is labelled by its first option, which differs between the three cases.
        SCOPED_TRACE(options.front());
        const std::string output = dir.File("out.pdf");
        std::vector<std::string> argv = {input, "-o", output, "--linearize"};
        argv.insert(argv.end(), options.begin(), options.end());
        ASSERT_EQ(Optimise(argv).exitCode, 0);
        ExpectFirstPageWithinE(output);
    }
}

}  // namespace
}  // namespace tamsel::test
