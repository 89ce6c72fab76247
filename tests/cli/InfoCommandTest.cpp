/*
 * Runs tamsel-cli info on documents built with PdfBuilder, on the shipped sample and on files
 * rewritten by qpdf. It checks the text summary, the JSON mode's one object per file with a fixed
 * set and order of keys, the refusals with their Japanese messages, and the exit statuses: 0 when
 * every file opens, 1 when any file is refused, 2 for usage errors. RunCli runs the program in the
 * Japanese locale unless a test asks for another one. CliRun splits the output into lines and
 * parses each line as ordered JSON, so key order can be compared.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/Locales.h"
#include "support/PdfBuilder.h"
#include "support/PdfOracle.h"

namespace tamsel {
namespace {

using json = nlohmann::ordered_json;
using test::MinimalDocument;
using test::PdfBuilder;
using test::TempDir;

struct CliRun {
    int exitCode;  // -1 when the program did not exit normally
    std::string out, err;

    // Splits on '\n' with getline: a final newline adds no empty line, and empty text gives no
    // lines.
    std::vector<std::string> Lines(const std::string& text) const {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Objects keep their keys in the order written.
    std::vector<json> JsonLines() const {
        std::vector<json> objects;
        // Every output line must be a whole JSON object; json::parse throws on any other line,
        // which fails the test.
        for (const std::string& line : Lines(out)) objects.push_back(json::parse(line));
        return objects;
    }
};

// In Japanese: the reader's messages read as the window's.
CliRun RunCli(const std::vector<std::string>& args, const char* locale = test::kJapaneseLocale) {
    // The locale check always looks for Japanese, even for a run asked for in "C", so a machine
    // without ja_JP.UTF-8 fails every test here.
    std::vector<std::string> argv = {TAMSEL_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_TRUE(test::LocaleExists(test::kJapaneseLocale)) << "scripts/deps makes ja_JP.UTF-8";
    const test::ChildResult run = test::RunChild(argv, test::InLocale(locale));
    return CliRun{run.exitCode, run.output, run.errors};
}

// A document with two updates, an information dictionary, metadata and outlines.
PdfBuilder UpdatedDocument() {
    // Three sections: the first defines objects 1, 2, 3, 6 and 7, the second adds the information
    // dictionary 5 and names it in the trailer, and the third redefines page 3.
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R /Outlines 7 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>")
        .Object(6, "<< /Type /Metadata /Length 0 >>\nstream\n\nendstream")
        .Object(7, "<< /Type /Outlines /Count 0 >>")
        .XRef("/Root 1 0 R");
    pdf.Object(5, "<< /Title (t) >>").XRef("/Root 1 0 R /Info 5 0 R");
    // The page's newest definition is letter size, so a summary showing [0 0 612 792] rather than
    // [0 0 595 842] was read through the newest section. This last section's trailer text is
    // empty.
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>").XRef("");
    return pdf;
}

TEST(InfoCommand, PrintsAReadableSummary) {
    TempDir dir;
    PdfBuilder pdf = UpdatedDocument();
    pdf.Save(dir.File("a.pdf"));
    // In English; the Japanese labels are in the table of messages (MessagesTest).
    const CliRun run = RunCli({"info", dir.File("a.pdf")}, "C");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // The offsets are kept in the order the sections were written, so x[2] is the newest; the
    // summary lists them newest first.
    const auto& x = pdf.XRefOffsets();
    for (const std::string& expected :
         {dir.File("a.pdf"), std::string("version:             1.4"),
          std::string("pages:               1"), std::string("objects:             8"),
          std::string("catalogue:           1"), std::string("information:         5"),
          std::string("metadata:            6"), std::string("encrypted:           no"),
          std::string("signed:              no"), std::string("PDF/A:               no"),
          "xref sections:       3 at " + std::to_string(x[2]) + " (table), " +
              std::to_string(x[1]) + " (table), " + std::to_string(x[0]) + " (table), newest first",
          std::string("object streams:      0"), std::string("first page:          3"),
          std::string("media box:           [0 0 612 792]")})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
}

// b.pdf is a minimal document with a single xref section, so its object has a one-element "xref".
TEST(InfoCommand, WritesOneJsonObjectPerFileWithExactlyTheDocumentedKeys) {
    TempDir dir;
    PdfBuilder pdf = UpdatedDocument();
    pdf.Save(dir.File("a.pdf"));
    MinimalDocument().Save(dir.File("b.pdf"));
    const CliRun run = RunCli({"info", "--json", dir.File("a.pdf"), dir.File("b.pdf")});
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<json> lines = run.JsonLines();
    ASSERT_EQ(lines.size(), 2u);
    const json& a = lines[0];
    std::vector<std::string> keys;
    // ordered_json keeps keys in the order the program wrote them, so this list checks order as
    // well as names.
    for (const auto& item : a.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "file",         "ok",         "error",     "version",       "objectCount",
                        "pageCount",    "rootId",     "infoId",    "metadataId",    "firstPageId",
                        "firstPagesId", "outlinesId", "encrypted", "encryption",    "hasStructTree",
                        "mediaBox",     "xref",       "xrefKinds", "objectStreams", "signed",
                        "pdfa",         "repaired"}));
    const auto& x = pdf.XRefOffsets();
    // Equality of the whole object, so an extra key or any changed value fails, not only the
    // fields named here.
    EXPECT_EQ(a, (json{{"file", dir.File("a.pdf")},
                       {"ok", true},
                       {"error", nullptr},
                       {"version", "1.4"},
                       {"objectCount", 8},
                       {"pageCount", 1},
                       {"rootId", 1},
                       {"infoId", 5},
                       {"metadataId", 6},
                       {"firstPageId", 3},
                       {"firstPagesId", 2},
                       {"outlinesId", 7},
                       {"encrypted", false},
                       {"encryption", nullptr},
                       {"hasStructTree", false},
                       {"mediaBox", {0, 0, 612, 792}},
                       {"xref", {x[2], x[1], x[0]}},
                       {"xrefKinds", {"table", "table", "table"}},
                       {"objectStreams", 0},
                       {"signed", false},
                       {"pdfa", nullptr},
                       {"repaired", false}}));
    EXPECT_EQ(lines[1]["file"], dir.File("b.pdf"));
    EXPECT_EQ(lines[1]["xref"].size(), 1u);
}

TEST(InfoCommand, ReportsRefusalsWithTheAnalysersMessage) {
    TempDir dir;
    PdfBuilder noEnd = MinimalDocument();
    // A tab after the final %%EOF is enough for the reader to report %%EOF as missing.
    noEnd.MutableData() += "\t";
    noEnd.Save(dir.File("no-end.pdf"));
    // The catalogue's entry points at the page tree: refused after the table was read.
    PdfBuilder wrongRoot;
    wrongRoot.Object(1, "<< /Type /Catalog /Pages 2 0 R >>").Object(2, "<< /Type /Pages >>");
    // Object 1's entry is given object 2's offset, so the table reads well but the object found
    // there carries the wrong number.
    wrongRoot.Entry(1, wrongRoot.OffsetOf(2)).XRef("/Root 1 0 R");
    wrongRoot.Save(dir.File("wrong-root.pdf"));
    MinimalDocument().Save(dir.File("good.pdf"));

    // The good file sits between the two bad ones: a refusal must not stop the files after it, and
    // any refusal makes the status 1.
    const CliRun run = RunCli({"info", "--json", dir.File("no-end.pdf"), dir.File("good.pdf"),
                               dir.File("wrong-root.pdf")});
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<json> lines = run.JsonLines();
    ASSERT_EQ(lines.size(), 3u);
    // Both are damage: the reason, and the option that may open the file.
    const std::string advice =
        " (ファイルが壊れています。--repair でオブジェクトの表を作り直せます)";
    EXPECT_EQ(lines[0]["ok"], false);
    EXPECT_EQ(lines[0]["error"], "%%EOFがありません。" + advice);
    EXPECT_EQ(lines[0]["objectCount"], -1);  // cleared by the refusal
    EXPECT_EQ(lines[0]["version"], "");
    EXPECT_EQ(lines[1]["ok"], true);
    EXPECT_EQ(lines[1]["repaired"], false);
    EXPECT_EQ(lines[2]["ok"], false);
    EXPECT_EQ(lines[2]["error"], "オブジェクトIDが不正です。" + advice);
    EXPECT_EQ(lines[2]["rootId"], -1);

    // In text mode the refusal goes to standard error, prefixed with the path, while the good
    // file's summary still appears on standard output with Japanese labels.
    const CliRun plain = RunCli({"info", dir.File("no-end.pdf"), dir.File("good.pdf")});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.err, dir.File("no-end.pdf") + ": %%EOFがありません。" + advice + "\n");
    EXPECT_NE(plain.out.find("総ページ数:             1"), std::string::npos) << plain.out;

    // With --repair both open: the objects are found by scanning the file.
    const CliRun repaired =
        RunCli({"info", "--repair", "--json", dir.File("no-end.pdf"), dir.File("wrong-root.pdf")});
    // Repair scans for objects, so both damaged files open, report repaired, and find the
    // catalogue at 1.
    EXPECT_EQ(repaired.exitCode, 0) << repaired.err;
    for (const json& line : repaired.JsonLines()) {
        EXPECT_EQ(line["ok"], true) << line;
        EXPECT_EQ(line["repaired"], true) << line;
        EXPECT_EQ(line["rootId"], 1) << line;
    }
}

// A missing file and a folder each give exactly one error line, starting with the path, and
// nothing on standard output; in JSON mode they still give one object with "ok" false and the path
// in its message.
TEST(InfoCommand, GivesAOneLineErrorForAMissingFileOrAFolder) {
    TempDir dir;
    for (const std::string& path : {dir.File("missing.pdf"), dir.Path().string()}) {
        const CliRun run = RunCli({"info", path});
        EXPECT_EQ(run.exitCode, 1) << path;
        EXPECT_EQ(run.out, "");
        const std::vector<std::string> lines = run.Lines(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        // rfind from position 0 checks that the line starts with the path and ": ".
        EXPECT_EQ(lines[0].rfind(path + ": ", 0), 0u) << lines[0];

        const CliRun json = RunCli({"info", "--json", path});
        EXPECT_EQ(json.exitCode, 1);
        ASSERT_EQ(json.JsonLines().size(), 1u);
        EXPECT_EQ(json.JsonLines()[0]["ok"], false);
        EXPECT_NE(json.JsonLines()[0]["error"].get<std::string>().find(path), std::string::npos);
    }
}

TEST(InfoCommand, KeepsTheJsonValidForBytesThatAreNotUtf8) {
    TempDir dir;
    // The header's version is followed by the bytes FF FE. json::parse rejects strings that are
    // not valid UTF-8, so parsing the line checks that those bytes were written as valid JSON.
    MinimalDocument("1.4\xff\xfe").Save(dir.File("odd.pdf"));
    const CliRun run = RunCli({"info", "--json", dir.File("odd.pdf")});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.JsonLines().size(), 1u);
    EXPECT_EQ(run.JsonLines()[0]["version"].get<std::string>().substr(0, 3), "1.4");
}

TEST(InfoCommand, AnswersUsageErrorsWithStatusTwo) {
    TempDir dir;
    MinimalDocument().Save(dir.File("a.pdf"));
    // No arguments, info without a file, an unknown option and an unknown command all count as
    // usage errors; --help is not one.
    const std::vector<std::vector<std::string>> usages = {
        {}, {"info"}, {"info", "--bogus", dir.File("a.pdf")}, {"inspect", dir.File("a.pdf")}};
    for (const auto& args : usages) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(run.err, "");
    }
    EXPECT_EQ(RunCli({"--help"}).exitCode, 0);
    EXPECT_EQ(RunCli({"info", "--help"}).exitCode, 0);
}

TEST(InfoCommand, ReadsTheShippedSample) {
    // The sample has three sections, metadata and an information dictionary to show.
    const CliRun run = RunCli({"info", "--json", TAMSEL_SAMPLE_PDF});
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<json> lines = run.JsonLines();
    ASSERT_EQ(lines.size(), 1u);
    const json& summary = lines[0];
    EXPECT_EQ(summary["version"], "1.4");
    EXPECT_EQ(summary["pageCount"], 1);
    EXPECT_EQ(summary["xref"].size(), 3u);
    EXPECT_NE(summary["metadataId"], -1);
    EXPECT_NE(summary["infoId"], -1);
    EXPECT_EQ(summary["mediaBox"], json::array({0, 0, 595, 842}));
    // qpdf, when installed, confirms the sample itself is sound, so a failure above points at info
    // rather than at the file.
    if (test::MissingPrograms({"qpdf"}).empty()) {
        EXPECT_EQ(test::QpdfCheck(TAMSEL_SAMPLE_PDF).exitCode, 0);
    }
}

TEST(InfoCommand, ShowsTheKindOfEachSectionAndTheObjectStreams) {
    if (!test::MissingPrograms({"qpdf"}).empty()) GTEST_SKIP() << "qpdf is not installed";
    TempDir dir;
    const std::string modern = dir.File("modern.pdf");
    const std::string encrypted = dir.File("encrypted.pdf");
    // qpdf writes the catalogue and the page tree into object streams.
    ASSERT_TRUE(
        test::RunChild({"qpdf", "--object-streams=generate", TAMSEL_SAMPLE_PDF, modern}).Exited(0));
    // The encrypted copy uses 256-bit keys with user password "u"; its page tree sits inside an
    // encrypted object stream.
    ASSERT_TRUE(test::RunChild({"qpdf", "--object-streams=generate", "--encrypt", "u", "o", "256",
                                "--", TAMSEL_SAMPLE_PDF, encrypted})
                    .Exited(0));

    // The password opens the encrypted file; the file without encryption does not need it.
    const CliRun run = RunCli({"info", "--json", "--password", "u", modern, encrypted});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> lines = run.JsonLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["xrefKinds"], json::array({"stream"}));
    EXPECT_EQ(lines[0]["objectStreams"], 1);
    EXPECT_EQ(lines[0]["pageCount"], 1);
    EXPECT_EQ(lines[0]["mediaBox"], json::array({0, 0, 595, 842}));
    // The encrypted object stream is decrypted: the page tree in it is read.
    EXPECT_EQ(lines[1]["ok"], true);
    EXPECT_EQ(lines[1]["encrypted"], true);
    EXPECT_EQ(lines[1]["pageCount"], 1);
    EXPECT_EQ(lines[1]["objectStreams"], 1);

    const CliRun plain = RunCli({"info", modern});
    // In the text summary the kind of each section is shown in parentheses, and the list ends by
    // saying it is newest first.
    EXPECT_NE(plain.out.find(" (stream) (新しい順)"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("オブジェクトストリーム: 1"), std::string::npos) << plain.out;
}

}  // namespace
}  // namespace tamsel
