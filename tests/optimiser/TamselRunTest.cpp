// The optimisation run: progress and cancellation, survival and counting, refusals, and the
// rule that a run either completes or leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "OptimiserFixture.h"
#include "platform/Exceptions.h"
#include "support/Told.h"

namespace tamsel {
namespace {

using test::PdfBuilder;
using test::TempDir;

// One recorded progress callback; the defaulted == lets whole recordings be compared with
// EXPECT_EQ.
struct ProgressCall {
    int32_t min, max, position;
    bool finished;
    bool operator==(const ProgressCall&) const = default;
};

// A document with objects 1 to `last`: catalogue, page tree, and plain objects that the
// catalogue names, so that all survive.
PdfBuilder DocumentWithObjects(int last, const std::string& catalogueExtra = "") {
    PdfBuilder b;
    std::string extra;
    // The catalogue's /Extra array names every object from 3 to last, so none of them counts as
    // unused.
    for (int n = 3; n <= last; ++n) extra += std::to_string(n) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogueExtra + "/Extra [" + extra + "] >>")
        .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (int n = 3; n <= last; ++n) b.Object(n, "<< /N " + std::to_string(n) + " >>");
    b.XRef("/Root 1 0 R");
    return b;
}

// Files in `dir` other than in.pdf and out.pdf: temporary files left behind.
std::vector<std::string> Leftovers(const TempDir& dir) {
    std::vector<std::string> names;
    // Directory order is unspecified; every test compares the result with an empty vector, so
    // order never matters.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (name != "in.pdf" && name != "out.pdf") names.push_back(name);
    }
    return names;
}

// Holds one run's input, output and recordings; analyst_ and tamsel_ outlive Run so that tests can
// check NewNumber and the analyser afterwards.
class TamselRun : public testing::Test {
  protected:
    // Runs with a recording callback; `onCall` may cancel.
    void Run(const PdfBuilder& input, const std::function<void(int call)>& onCall = {}) {
        // Loading writes in.pdf into dir_; the output always goes to out.pdf in the same folder.
        analyst_ = test::Load(dir_, input);
        calls_.clear();
        error_.clear();
        try {
            // onCall gets the 1-based count of calls so far, so a test can cancel at the Nth
            // report.
            tamsel_.Execute(
                analyst_.get(), dir_.File("out.pdf"), &cancel_,
                [&](int32_t min, int32_t max, int32_t position, bool finished) {
                    calls_.push_back({min, max, position, finished});
                    if (onCall) onCall(static_cast<int>(calls_.size()));
                },
                nullptr, result_);
        } catch (const std::exception& error) {
            // error_ stays empty when the run ends without throwing, which tests assert before
            // checking the output.
            error_ = test::Told(error);
        }
    }
    bool OutputExists() const { return std::filesystem::exists(dir_.File("out.pdf")); }

    TempDir dir_;
    std::unique_ptr<TPDFAnalyst> analyst_;
    TTamsel tamsel_;
    // Atomic because the flag may be raised from a thread other than the run's.
    std::atomic<bool> cancel_{false};
    TCleanResult result_;
    std::vector<ProgressCall> calls_;
    std::string error_;
};

TEST_F(TamselRun, ReportsProgressEveryTenthObjectWithMulDivRounding) {
    // ObjectCount - 1 = 13: one report per pass, 77; 25: 40 and 80; 10: 100.
    const std::vector<std::tuple<int, std::vector<int32_t>>> cases = {
        {13, {77, 77}}, {25, {40, 80, 40, 80}}, {10, {100, 100}}, {9, {}}};
    // Each report falls on a tenth object: 10×100/13 = 76.9 gives 77, while 9 objects reach no
    // tenth object and make no report before the final one.
    for (const auto& [last, positions] : cases) {
        Run(DocumentWithObjects(last));
        ASSERT_EQ(error_, "");
        std::vector<ProgressCall> expected;
        for (int32_t p : positions) expected.push_back({0, 100, p, false});
        // Every run ends with a finished report at 100, whatever came before.
        expected.push_back({0, 100, 100, true});
        EXPECT_EQ(calls_, expected) << last << " objects";
        EXPECT_FALSE(result_.Cancelled);
    }
}

TEST_F(TamselRun, CancelInTheMarkingPassLeavesNoOutput) {
    const PdfBuilder input = DocumentWithObjects(30);
    // The assignment also clears the flag on other calls; here only the first report, in the
    // marking pass, raises it.
    Run(input, [&](int call) { cancel_ = call == 1; });
    EXPECT_EQ(error_, "");
    EXPECT_TRUE(result_.Cancelled);
    EXPECT_FALSE(result_.MetadataRemoved);
    // -1 means the unused objects were never counted, since marking stopped part way.
    EXPECT_EQ(result_.UnusedObjects, -1);
    EXPECT_EQ(result_.SizeDecrease, input.Size() - 9);  // the header line was written
    // The one report at which the flag was raised and the final finished report; the other reports
    // of this pass never came.
    EXPECT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_.back(), (ProgressCall{0, 100, 100, true}));
    EXPECT_FALSE(OutputExists());
    // The temporary output is deleted as well as never renamed to out.pdf.
    EXPECT_EQ(Leftovers(dir_), std::vector<std::string>{});
}

TEST_F(TamselRun, CancelInTheCopyPassKeepsTheCountsAndTheExistingFile) {
    // Thirty objects give reports at 10, 20 and 30 in each pass; the /Metadata key makes the
    // removal visible in the result.
    const PdfBuilder input = DocumentWithObjects(30, "/Metadata 30 0 R ");
    test::WriteFile(dir_.File("out.pdf"), "precious");
    // Three reports per pass: cancel at the first report of the second pass.
    Run(input, [&](int call) { cancel_ = call == 4; });
    EXPECT_TRUE(result_.Cancelled);
    EXPECT_TRUE(result_.MetadataRemoved);
    // The counts from the finished marking pass stay in the result even though the copy pass was
    // cancelled.
    EXPECT_EQ(result_.UnusedObjects, 0);
    EXPECT_EQ(calls_.back(), (ProgressCall{0, 100, 100, true}));
    // The existing file is untouched because the finished output never replaced it.
    EXPECT_EQ(test::ReadFile(dir_.File("out.pdf")), "precious");
    EXPECT_EQ(Leftovers(dir_), std::vector<std::string>{});
}

// The window raises the flag from its own thread at any time: a cancel that comes after the
// last progress report (while the strongest run waits for its last streams) still stops the
// run, however few objects report progress.
TEST_F(TamselRun, ACancelAfterTheLastReportStillStopsTheRun) {
    // Raises the flag as soon as writing begins; with 9 objects no progress report comes before
    // the final one, so this is the only way the cancel arrives.
    struct CancelWhenWriting : PhaseWindow {
        std::atomic<bool>& cancel;
        explicit CancelWhenWriting(std::atomic<bool>& flag) : cancel(flag) {}
        void SetPhase(TRunPhase phase) override {
            if (phase == TRunPhase::Optimising) cancel = true;
        }
    } window(cancel_);
    // Both the ordinary and the strongest run must stop, leaving no output and no temporary file.
    for (const bool maxCompression : {false, true}) {
        analyst_ = test::Load(dir_, DocumentWithObjects(9));
        cancel_ = false;
        tamsel_.MaxCompression = maxCompression;
        tamsel_.Execute(
            analyst_.get(), dir_.File("out.pdf"), &cancel_, [](int32_t, int32_t, int32_t, bool) {},
            &window, result_);
        EXPECT_TRUE(result_.Cancelled) << maxCompression;
        EXPECT_FALSE(OutputExists()) << maxCompression;
        EXPECT_EQ(Leftovers(dir_), std::vector<std::string>{}) << maxCompression;
    }
}

// The strongest run's writing pass goes by the work done, not by the objects passed: with one
// large stream among many small objects, the bar stays low until that stream is compressed,
// instead of running to its end at once and waiting there.
TEST_F(TamselRun, TheStrongestRunsWritingPassGoesByBytesOfWork) {
    // Tracks the current phase so the callback can keep only the writing pass's reports.
    struct Phases : PhaseWindow {
        TRunPhase now = TRunPhase::Examining;
        void SetPhase(TRunPhase phase) override { now = phase; }
    } window;
    constexpr int kSmall = 300;
    PdfBuilder input;
    std::string names;
    // The loop includes kSmall+3 so that /Extra also names the large stream and it survives.
    for (int n = 3; n <= kSmall + 3; ++n) names += std::to_string(n) + " 0 R ";
    input.Object(1, "<< /Type /Catalog /Pages 2 0 R /Extra [" + names + "] >>")
        .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (int n = 3; n < kSmall + 3; ++n) input.Object(n, "<< /N " + std::to_string(n) + " >>");
    std::string data;
    // At least 1 MiB of stream data, far more than the 300 small dictionaries together.
    for (int line = 0; data.size() < (1 << 20); ++line) data += std::to_string(line) + " 0 m\n";
    input.Stream(kSmall + 3, "", data).XRef("/Root 1 0 R");
    analyst_ = test::Load(dir_, input);
    tamsel_.MaxCompression = true;
    std::vector<int32_t> writing;
    tamsel_.Execute(
        analyst_.get(), dir_.File("out.pdf"), &cancel_,
        [&](int32_t, int32_t, int32_t position, bool finished) {
            // The finished report is left out, so only positions reported while writing are kept.
            if (window.now == TRunPhase::Optimising && !finished) writing.push_back(position);
        },
        &window, result_);
    ASSERT_FALSE(result_.Cancelled);
    // At least one report before the stream is done and the final 100 are needed for the checks
    // below.
    ASSERT_GE(writing.size(), 2u);
    EXPECT_EQ(writing.back(), 100);
    // Before the stream is done, the small objects' share: a few percent of the bytes.
    EXPECT_LT(writing[writing.size() - 2], 10) << testing::PrintToString(writing);
    // The bar never moves back while the writing pass goes on.
    EXPECT_TRUE(std::is_sorted(writing.begin(), writing.end()));
}

TEST_F(TamselRun, WithoutCallbackNothingStopsTheRun) {
    analyst_ = test::Load(dir_, DocumentWithObjects(30));
    cancel_ = true;
    // With an empty callback and no window, the raised flag has no effect: the run completes and
    // writes its output.
    tamsel_.Execute(analyst_.get(), dir_.File("out.pdf"), &cancel_, {}, nullptr, result_);
    EXPECT_FALSE(result_.Cancelled);
    EXPECT_TRUE(OutputExists());
}

TEST_F(TamselRun, ShowsThePhases) {
    // Records every phase in the order the run shows it.
    struct Recorder : PhaseWindow {
        std::vector<TRunPhase> phases;
        void SetPhase(TRunPhase phase) override { phases.push_back(phase); }
    } window;
    // The strongest run merges between examining and writing, under the writing's text.
    const std::pair<bool, std::vector<TRunPhase>> cases[] = {
        {false, {TRunPhase::Examining, TRunPhase::Optimising}},
        {true, {TRunPhase::Examining, TRunPhase::Merging, TRunPhase::Optimising}},
    };
    for (const auto& [maxCompression, phases] : cases) {
        window.phases.clear();
        analyst_ = test::Load(dir_, DocumentWithObjects(4));
        tamsel_.MaxCompression = maxCompression;
        // A null cancel flag is accepted when nothing needs to cancel.
        tamsel_.Execute(analyst_.get(), dir_.File("out.pdf"), nullptr, {}, &window, result_);
        EXPECT_EQ(window.phases, phases) << maxCompression;
    }
    EXPECT_STREQ(PhaseText(TRunPhase::Examining), "PDFファイルを調査中・・・。");
    // Merging and writing share one text, so the window's wording does not change between them.
    EXPECT_STREQ(PhaseText(TRunPhase::Merging), "PDFファイルを最適化中・・・。");
    EXPECT_STREQ(PhaseText(TRunPhase::Optimising), "PDFファイルを最適化中・・・。");
}

TEST_F(TamselRun, SurvivalIsAOneLevelReferenceTest) {
    PdfBuilder b;
    // Survival asks only whether some object names this one, not whether it can be reached from
    // the catalogue.
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Object(3, "<< /Orphan true /Next 4 0 R >>")   // unreferenced: goes, counted
        .Object(4, "<< /OnlyNamedByAnOrphan true >>")  // survives
        .Object(5, "<< /Self 5 0 R >>")                // survives
        .Object(6, "<< /Info true >>")
        .XRef("/Root 1 0 R /Info 6 0 R");
    Run(b);
    ASSERT_EQ(error_, "");
    EXPECT_EQ(result_.UnusedObjects, 1);
    EXPECT_FALSE(result_.MetadataRemoved);
    // Survivors are renumbered from 1 in their old order: old 4, 5 and 6 become 3, 4 and 5;
    // dropped 3, object 0 and 7 past the end give -1.
    for (int n = 0; n <= 7; ++n) {
        const int32_t expected[] = {-1, 1, 2, -1, 3, 4, 5, -1};
        EXPECT_EQ(tamsel_.NewNumber(n), expected[n]) << n;
    }
    // The self-reference in old object 5 is rewritten to its new number 4.
    EXPECT_EQ(test::OutputBody(analyst_ ? test::ReadFile(dir_.File("out.pdf")) : "", 4),
              "<< /Self 4 0 R >>\n");
    EXPECT_NE(test::ReadFile(dir_.File("out.pdf")).find("/Info 5 0 R\n/Root 1 0 R\n"),
              std::string::npos);
}

TEST_F(TamselRun, NewNumberMatchesTheLinearSearch) {
    // Free entries, gaps, offset 0, an unused object and the metadata stream between survivors.
    PdfBuilder b;
    // Objects 1, 2, 3, 9 and 12 survive; 5 is named by nothing and 7 only by /Metadata, so neither
    // keeps a number.
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R /A [3 0 R 9 0 R 12 0 R] >>")
        .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Object(3, "3")
        .Free(4)
        .Object(5, "<< /Unused true >>")
        .Entry(6, 0)
        .Object(7, "<< /Length 0 >>\nstream\n\nendstream")
        .Object(9, "9")
        .Object(12, "12")
        .XRef("/Root 1 0 R", {{0, 8}, {9, 1}, {12, 1}});
    Run(b);
    ASSERT_EQ(error_, "");
    const std::vector<int32_t> oldNumbers = {1, 2, 3, 9, 12};
    // The range runs two past each end so that out-of-range numbers must also give -1.
    for (int32_t n = -2; n <= analyst_->ObjectCount + 2; ++n) {
        int32_t linear = -1;
        for (size_t k = 0; k < oldNumbers.size() && linear == -1; ++k) {
            if (oldNumbers[k] == n) linear = static_cast<int32_t>(k) + 1;
        }
        EXPECT_EQ(tamsel_.NewNumber(n), linear) << n;
    }
    EXPECT_EQ(result_.UnusedObjects, 1);  // object 5; 4, 6, 8, 10 and 11 count as free
}

TEST_F(TamselRun, OffsetZeroAndGapsCountAsFree) {
    PdfBuilder b;
    // /A names an entry with offset 0 and /B names 6, across the gap left by the sections 0 to 3
    // and 6.
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /A 3 0 R /B 6 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Entry(3, 0)
        .Object(6, "<< /Six true >>")
        .XRef("/Root 1 0 R", {{0, 4}, {6, 1}});
    Run(b);
    ASSERT_EQ(error_, "");
    EXPECT_EQ(result_.UnusedObjects, 0);
    // The reference to the offset-0 entry becomes null, and 6 becomes 3 after 1 and 2.
    EXPECT_EQ(test::OutputBody(test::ReadFile(dir_.File("out.pdf")), 1),
              "<< /Type /Catalog /Pages 2 0 R /A null /B 3 0 R >>\n");
}

TEST_F(TamselRun, InformationDictionaryWithoutNewNumberIsLeftOut) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Free(3)
        .XRef("/Root 1 0 R /Info 3 0 R");
    // /Info names a free entry, so the trailer leaves /Info out; /Size 3 covers objects 0 to 2.
    Run(b);
    ASSERT_EQ(error_, "");
    const std::string output = test::ReadFile(dir_.File("out.pdf"));
    EXPECT_NE(output.find("trailer\n<<\n/Size 3\n/Root 1 0 R\n>>\n"), std::string::npos);
}

TEST_F(TamselRun, CatalogueOrPageTreeWithoutNewNumberFailsWithoutOutput) {
    // A catalogue or page tree whose entry is free names no object: the file is refused
    // before any run.
    for (int freed : {1, 2}) {
        // The entry is marked free but keeps its offset, so only the type letter differs.
        PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
            .Entry(freed, b.OffsetOf(freed), 0, 'f')
            .XRef("/Root 1 0 R");
        EXPECT_THROW(test::Load(dir_, b), Exception) << freed;
    }
    const struct {
        const char* catalogue;
        std::function<void(PdfBuilder&)> entries;
        const char* error;
    } cases[] = {
        // Readers find no page tree here; the analyser reads the number all the same.
        {"<< /Type /Catalog /Pages 2 >>", [](PdfBuilder&) {}, "ページツリー (オブジェクト 2)"},
        // Kept for the page's /Parent, but the catalogue's number would not be renumbered.
        {"<< /Type /Catalog /Pages 2 0 /Kids [2 0 R] >>", [](PdfBuilder&) {},
         "ページツリー (オブジェクト 2)"},
    };
    for (const auto& c : cases) {
        PdfBuilder b;
        b.Object(1, c.catalogue).Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        c.entries(b);
        b.XRef("/Root 1 0 R");
        // Each case starts with an existing out.pdf, which must survive the refusal untouched.
        test::WriteFile(dir_.File("out.pdf"), "precious");
        Run(b);
        EXPECT_NE(error_.find(c.error), std::string::npos) << error_;
        EXPECT_FALSE(result_.Cancelled);
        EXPECT_EQ(test::ReadFile(dir_.File("out.pdf")), "precious");
        EXPECT_EQ(Leftovers(dir_), std::vector<std::string>{});
        // A run that fails still sends its finished report at 100 to close the progress display.
        EXPECT_EQ(calls_.back(), (ProgressCall{0, 100, 100, true}));
    }
}

TEST_F(TamselRun, MetadataThatTheFileNeedsForMoreStays) {
    // The catalogue's /Metadata names the catalogue, the page tree, the information dictionary,
    // or a stream that a page also names under another key: its key goes, the object stays.
    const struct {
        const char* metadata;
        int keptObject;
    } cases[] = {{"1 0 R", 1}, {"2 0 R", 2}, {"3 0 R", 3}, {"4 0 R", 4}};
    for (const auto& c : cases) {
        PdfBuilder b;
        b.Object(1, std::string("<< /Type /Catalog /Pages 2 0 R /Metadata ") + c.metadata + " >>")
            .Object(2, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>")
            .Object(3, "<< /Title (t) >>")
            .Object(4, "<< /Length 0 >>\nstream\n\nendstream")
            .Object(5, "<< /Type /Page /Parent 2 0 R /Thumb 4 0 R >>")
            .XRef("/Root 1 0 R /Info 3 0 R");
        Run(b);
        ASSERT_EQ(error_, "") << c.metadata;
        EXPECT_TRUE(result_.MetadataRemoved);
        // The object named by /Metadata keeps a new number because something else needs it.
        EXPECT_GT(tamsel_.NewNumber(c.keptObject), 0) << c.metadata;
        const std::string output = test::ReadFile(dir_.File("out.pdf"));
        EXPECT_EQ(output.find("/Metadata"), std::string::npos);
        // Removing the key writes no null in its place, and the output still loads with its one
        // page.
        EXPECT_EQ(output.find("null"), std::string::npos) << output;
        TPDFAnalyst check;
        check.LoadFromFile(dir_.File("out.pdf"));
        EXPECT_EQ(check.PageCount, 1);
    }
}

// Entries of the cross-reference table that lead to the wrong bytes.
PdfBuilder DocumentWithWrongEntry(const std::string& catalogueExtra) {
    // Writes no table yet, so the caller can point entry 5 elsewhere with Entry before calling
    // XRef.
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogueExtra + " >>")
        .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Object(3, "<< /Font 4 0 R >>")
        .Object(4, "<< /Type /Font >>")
        .Object(5, "<< /Lost true >>");
    return b;
}

TEST_F(TamselRun, EntriesAwayFromTheirHeaderAreNotCountedOrCopied) {
    // -5 is no offset: it selects an entry 3 bytes inside object 4, while 100000 lies past the end
    // of the file.
    for (const int64_t wrongOffset : {int64_t{-5}, int64_t{100000}}) {  // inside 4, past the end
        PdfBuilder b = DocumentWithWrongEntry("");
        b.Entry(5, wrongOffset < 0 ? b.OffsetOf(4) + 3 : wrongOffset).XRef("/Root 1 0 R");
        Run(b);
        ASSERT_EQ(error_, "");
        // 3 is unused; 4 is named by 3; 5 is neither scanned nor counted.
        EXPECT_EQ(result_.UnusedObjects, 1);
        EXPECT_EQ(tamsel_.NewNumber(5), -1);
        // Object 5's body must not be copied from wherever its entry points.
        EXPECT_EQ(test::ReadFile(dir_.File("out.pdf")).find("/Lost"), std::string::npos);
    }
}

TEST_F(TamselRun, ReferenceToEntryAwayFromItsHeaderFailsNamingIt) {
    // The catalogue names 5, whose entry points into object 4.
    PdfBuilder b = DocumentWithWrongEntry("/X 5 0 R");
    // Eight bytes into object 4 is not the start of an object header for 5.
    b.Entry(5, b.OffsetOf(4) + 8).XRef("/Root 1 0 R");
    test::WriteFile(dir_.File("out.pdf"), "precious");
    Run(b);
    // The trailing space keeps a number such as 50 from matching.
    EXPECT_NE(error_.find("オブジェクト 5 "), std::string::npos) << error_;
    EXPECT_EQ(test::ReadFile(dir_.File("out.pdf")), "precious");
    EXPECT_EQ(Leftovers(dir_), std::vector<std::string>{});
}

TEST_F(TamselRun, InformationDictionaryAwayFromItsHeaderFailsNamingIt) {
    PdfBuilder b = DocumentWithWrongEntry("");
    // The entry points exactly at object 4's header, whose number is 4, not 5.
    b.Entry(5, b.OffsetOf(4)).XRef("/Root 1 0 R /Info 5 0 R");
    Run(b);
    EXPECT_NE(error_.find("オブジェクト 5 "), std::string::npos) << error_;
    EXPECT_FALSE(OutputExists());
}

TEST_F(TamselRun, StreamDataMustEndWhereItsLengthSays) {
    // /Length too short or negative (counted as 0) leaves data to be read as tokens. (One that
    // runs into the next object ends at the stream's endstream: StreamBoundsTest.)
    for (const char* length : {"/Length 3", "/Length -3"}) {
        PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R /C 3 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
            .Object(3, std::string("<< ") + length + " >>\nstream\nq 1 0 0 1 9 0 cm\nendstream")
            .Object(4, "<< /Next true >>")
            .XRef("/Root 1 0 R");
        test::WriteFile(dir_.File("out.pdf"), "precious");
        Run(b);
        // The message names the object and is the whole error text.
        EXPECT_EQ(error_, "オブジェクト 3 のストリームが /Length の示す位置で終わっていません。")
            << length;
        EXPECT_EQ(test::ReadFile(dir_.File("out.pdf")), "precious");
        EXPECT_EQ(Leftovers(dir_), std::vector<std::string>{});
    }
}

TEST_F(TamselRun, ObjectRunningToTheEndOfTheFileFailsNamingIt) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /C 3 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // The entry points at the current end of the file, where an array that never closes begins;
    // the table written after it does not end the object.
    b.Entry(3, b.Size()).Raw("3 0 obj\n<< /Open [1 2\n").XRef("/Root 1 0 R");
    Run(b);
    EXPECT_EQ(error_, "オブジェクト 3 の途中でファイルが終わっています。");
    EXPECT_FALSE(OutputExists());
}

TEST_F(TamselRun, RefusesWhatItCannotOptimise) {
    TCleanResult result;
    TTamsel tamsel;
    try {
        // A null analyser is refused before any output is opened.
        tamsel.Execute(nullptr, dir_.File("out.pdf"), nullptr, {}, nullptr, result);
        FAIL();
    } catch (const Exception& error) {
        EXPECT_EQ(test::Told(error), "nilは代入できません。");
    }
    // Even the refusal leaves the result as a cancelled run with its unused objects not counted.
    EXPECT_TRUE(result.Cancelled);
    EXPECT_EQ(result.UnusedObjects, -1);

    const std::vector<std::function<void(TPDFAnalyst&)>> spoilers = {
        [](TPDFAnalyst& a) { a.Failed = true; },
        [](TPDFAnalyst& a) { a.Encrypted = true; },
    };
    // A failed or encrypted analysis is refused with one message and no output file.
    for (const auto& spoil : spoilers) {
        auto analyst = test::Load(dir_, DocumentWithObjects(3));
        spoil(*analyst);
        try {
            tamsel.Execute(analyst.get(), dir_.File("out.pdf"), nullptr, {}, nullptr, result);
            FAIL();
        } catch (const Exception& error) {
            EXPECT_EQ(test::Told(error), "対応できない形式です。");
        }
        EXPECT_FALSE(OutputExists());
    }
}

TEST_F(TamselRun, NeverWritesOverItsInput) {
    const PdfBuilder input = DocumentWithObjects(3);
    analyst_ = test::Load(dir_, input);
    // A hard link shares no path with in.pdf, so the check must catch the same file under any
    // name, not just an equal path.
    std::filesystem::create_symlink(dir_.File("in.pdf"), dir_.File("link.pdf"));
    std::filesystem::create_hard_link(dir_.File("in.pdf"), dir_.File("hard.pdf"));
    // The plain name, a path with "./", the symbolic link and the hard link all lead to the input.
    for (const std::string& name : {dir_.File("in.pdf"), dir_.Path().string() + "/./in.pdf",
                                    dir_.File("link.pdf"), dir_.File("hard.pdf")}) {
        try {
            tamsel_.Execute(analyst_.get(), name, nullptr, {}, nullptr, result_);
            ADD_FAILURE() << name;
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message().Id, kMsgOverwritesInput) << name;
        }
    }
    // The input keeps every byte after the four refusals.
    EXPECT_EQ(test::ReadFile(dir_.File("in.pdf")), input.Data());
}

TEST_F(TamselRun, ReplacesAnExistingFileOnlyWhenComplete) {
    test::WriteFile(dir_.File("out.pdf"), "old");
    // The permissions of the replaced file must carry over to the new one.
    std::filesystem::permissions(dir_.File("out.pdf"), std::filesystem::perms(0640));
    Run(test::ExampleDocument());
    ASSERT_EQ(error_, "");
    EXPECT_EQ(test::ReadFile(dir_.File("out.pdf")), test::kExampleOutput);
    EXPECT_EQ(std::filesystem::status(dir_.File("out.pdf")).permissions(),
              std::filesystem::perms(0640));
    EXPECT_EQ(Leftovers(dir_), std::vector<std::string>{});
}

TEST_F(TamselRun, WritesThroughASymbolicLink) {
    test::WriteFile(dir_.File("target.pdf"), "old");
    // out.pdf is a symbolic link to target.pdf; the output goes to the target and the link stays a
    // link.
    std::filesystem::create_symlink(dir_.File("target.pdf"), dir_.File("out.pdf"));
    Run(test::ExampleDocument());
    ASSERT_EQ(error_, "");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("out.pdf")));
    EXPECT_EQ(test::ReadFile(dir_.File("target.pdf")), test::kExampleOutput);
}

TEST_F(TamselRun, OutputThatCannotBeCreatedSaysWhy) {
    analyst_ = test::Load(dir_, DocumentWithObjects(3));
    // The folder does not exist, so the output cannot be created at all.
    const std::string name = dir_.File("missing/out.pdf");
    try {
        tamsel_.Execute(analyst_.get(), name, nullptr, {}, nullptr, result_);
        FAIL();
    } catch (const EFCreateError& error) {
        EXPECT_EQ(test::Told(error),
                  "保存先のフォルダーがありません。別の場所に保存してください。");
    }
    // The failed creation leaves the result marked cancelled.
    EXPECT_TRUE(result_.Cancelled);
}

TEST_F(TamselRun, MarkReferencesChecksTheHeaderAndKeepsThePosition) {
    PdfBuilder b = DocumentWithObjects(3);
    // A reference broken by a comment still counts, 004 reads as 4, and the text inside the
    // parentheses is skipped; 0 and 99 are left unmarked.
    b.Object(4, "[3 0 % a\nR 004 0 R 1 2 (2 0 R) 0 0 R 99 0 R]");
    // Entry 5 points at object 4's header, so reading object 5 must fail on the header's number.
    b.Entry(5, b.OffsetOf(4)).XRef("/Root 1 0 R", {}, " \n");
    analyst_ = test::Load(dir_, b);
    // MarkReferences is called without Execute, so the analyser is set on the object directly.
    tamsel_.Analyst = analyst_.get();
    // A position before the call that must be restored after it.
    analyst_->Stream->Seek(7);
    TBits marked(analyst_->ObjectCount + 1);
    EXPECT_TRUE(tamsel_.MarkReferences(4, marked));
    EXPECT_EQ(analyst_->Stream->Position(), 7);
    std::vector<int> set;
    for (int n = 0; n < marked.Size(); ++n)
        if (marked.Get(n)) set.push_back(n);
    EXPECT_EQ(set, (std::vector<int>{3, 4}));
    TBits none(analyst_->ObjectCount + 1);
    // A header that names another object makes the call return false with nothing marked, and the
    // position is still restored.
    EXPECT_FALSE(tamsel_.MarkReferences(5, none));
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(analyst_->Stream->Position(), 7);
}

}  // namespace
}  // namespace tamsel
