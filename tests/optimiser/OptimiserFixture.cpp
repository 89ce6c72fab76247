/*
 * Builds the worked example document and the exact bytes its optimised copy should have. It also
 * wraps runs of the optimiser for tests. Load saves a built PDF as in.pdf in a temporary folder
 * and analyses it. Optimise runs the optimiser from that analysis into out.pdf, and gathers the
 * result, any exception message and the output bytes. OptimiseFileStrongest runs on files named by
 * the caller, with MaxCompression on. OutputBody cuts one object's text out of an output.
 */
#include "OptimiserFixture.h"
#include "support/Told.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tamsel::test {

// Nothing refers to font object 3. kExampleOutput expects that font and the metadata object to be
// gone, 4, 6 and 7 to become 3, 4 and 5, and the page's comment to be removed. No line feed is
// left in its place, because "R" and "/MediaBox" are not two numbers.
PdfBuilder ExampleDocument() {
    PdfBuilder b("1.4");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .Object(4,
                "<< /Type /Page /Parent 2 0 R % single page\n"
                "/MediaBox [0 0 595 842] /Contents 6 0 R >>")
        .Object(5, "<< /Type /Metadata /Subtype /XML /Length 8 >>\nstream\n<x:xmp/>\nendstream")
        .Object(6, "<< /Length 7 >>\nstream\n0 0 m S\nendstream")
        .Object(7, "<< /Title (Sample) >>")
        .XRef("/Root 1 0 R /Info 7 0 R");
    return b;
}

// The offsets are byte counts. "%PDF-1.4\n" puts object 1 at 9. Object 5 starts at 257 and takes 8
// + 22 + 7 = 37 bytes, so "xref" starts at 294.
const char* const kExampleOutput =
    "%PDF-1.4\n"
    "1 0 obj\n"
    "<< /Type /Catalog /Pages 2 0 R >>\n"
    "endobj\n"
    "2 0 obj\n"
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n"
    "endobj\n"
    "3 0 obj\n"
    "<< /Type /Page /Parent 2 0 R/MediaBox [0 0 595 842] /Contents 4 0 R >>\n"
    "endobj\n"
    "4 0 obj\n"
    "<< /Length 7 >>\n"
    "stream\n"
    "0 0 m S\n"
    "endstream\n"
    "endobj\n"
    "5 0 obj\n"
    "<< /Title (Sample) >>\n"
    "endobj\n"
    "xref\n"
    "0 6\n"
    "0000000000 65535 f \n"
    "0000000009 00000 n \n"
    "0000000058 00000 n \n"
    "0000000115 00000 n \n"
    "0000000201 00000 n \n"
    "0000000257 00000 n \n"
    "trailer\n"
    "<<\n"
    "/Size 6\n"
    "/Info 5 0 R\n"
    "/Root 1 0 R\n"
    ">>\n"
    "startxref\n"
    "294\n"
    "%%EOF\n";

// Each call overwrites in.pdf. The analyst is returned without checking whether the analysis
// failed.
std::unique_ptr<TPDFAnalyst> Load(const TempDir& dir, const PdfBuilder& input) {
    input.Save(dir.File("in.pdf"));
    auto analyst = std::make_unique<TPDFAnalyst>();
    analyst->LoadFromFile(dir.File("in.pdf"));
    return analyst;
}

// Exceptions from the run are caught and kept as text, so a test can check both the message and
// whatever was written.
RunOutcome Optimise(const TempDir& dir, const PdfBuilder& input, TObjectStreamMode mode) {
    auto analyst = Load(dir, input);
    RunOutcome outcome;
    // Nothing ever sets this flag, so the run is never cancelled.
    std::atomic<bool> cancel{false};
    TTamsel tamsel;
    tamsel.ObjectStreams = mode;
    try {
        tamsel.Execute(
            analyst.get(), dir.File("out.pdf"), &cancel, [](int32_t, int32_t, int32_t, bool) {},
            nullptr, outcome.result);
    } catch (const std::exception& error) {
        outcome.error = Told(error);
    }
    // Checked even after an exception, so a test can tell whether a failed run left a file behind.
    outcome.outputExists = std::filesystem::exists(dir.File("out.pdf"));
    if (outcome.outputExists) outcome.output = ReadFile(dir.File("out.pdf"));
    return outcome;
}

// The header starts with a line feed, so asking for object 1 cannot match "11 0 obj". The header
// line leaves "%PDF-1.4\n" before it.
std::string OutputBody(const std::string& output, int n) {
    const std::string header = "\n" + std::to_string(n) + " 0 obj\n";
    const size_t start = output.find(header);
    if (start == std::string::npos) return "<no object " + std::to_string(n) + ">";
    const size_t bodyStart = start + header.size();
    const size_t end = output.find("endobj\n", bodyStart);
    return output.substr(bodyStart, end - bodyStart);
}

// `configure` runs after MaxCompression is set, so it can change that lever too. The run has no
// cancel flag and no progress callback.
TCleanResult OptimiseFileStrongest(const std::string& input, const std::string& output,
                                   const std::function<void(TTamsel&)>& configure) {
    TPDFAnalyst analyst;
    analyst.LoadFromFile(input);
    EXPECT_FALSE(analyst.Failed);
    TTamsel tamsel;
    tamsel.MaxCompression = true;
    configure(tamsel);
    TCleanResult result;
    tamsel.Execute(&analyst, output, nullptr, {}, nullptr, result);
    EXPECT_FALSE(result.Cancelled);
    return result;
}

}  // namespace tamsel::test
