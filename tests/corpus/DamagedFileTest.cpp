// A small valid file cut at every byte offset and with every byte replaced by a few others: each
// run either refuses with a message and writes nothing, or succeeds with an output that qpdf
// accepts whenever it accepts the input. Input and output folder are checked after every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "HostileInput.h"
#include "support/PdfBuilder.h"

namespace tamsel::test {
namespace {

class DamagedFileTest : public ::testing::Test {
  protected:
    // Runs one damaged variant in this process; returns what went wrong, empty when nothing.
    // The outputs of successful runs are kept for `CheckOutputsWithQpdf`.
    std::string Run(const std::string& bytes, const std::string& label) {
        const std::filesystem::path input = inputs_.Path() / "in.pdf";
        const std::filesystem::path output = outputs_.Path() / "out.pdf";
        WriteFile(input, bytes);
        const FileFingerprint before = Fingerprint(input);
        const RunOutcome outcome = OptimiseInProcess(input.string(), output.string());
        if (!(Fingerprint(input) == before)) return "the input was changed";
        if (Listing(inputs_.Path()) != std::vector<std::string>{"in.pdf"}) {
            return "files appeared beside the input";
        }
        const std::vector<std::string> written = Listing(outputs_.Path());
        if (!outcome.succeeded) {
            if (outcome.message.empty()) return "refused without a message";
            if (!written.empty()) return "a refused run left " + written.front();
            ++refused_;
            return "";
        }
        ++succeeded_;
        if (written != std::vector<std::string>{"out.pdf"}) return "unexpected output files";
        // Many variants give the same output (a change in an object that is dropped), so each
        // distinct output is checked once.
        outputs_by_content_[ReadFile(output)].push_back({label, bytes});
        std::filesystem::remove(output);
        return "";
    }

    // qpdf --check of every distinct output; where it finds errors, the inputs that led there
    // must have errors of their own. qpdf is slow to start, so several run at once.
    void CheckOutputsWithQpdf() {
        if (!HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
        std::vector<const std::pair<const std::string, std::vector<Variant>>*> pending;
        for (const auto& entry : outputs_by_content_) pending.push_back(&entry);
        constexpr size_t kParallel = 6;
        for (size_t first = 0; first < pending.size(); first += kParallel) {
            std::vector<std::future<void>> batch;
            for (size_t i = first; i < std::min(first + kParallel, pending.size()); ++i) {
                batch.push_back(std::async(std::launch::async, [this, i, &pending] {
                    CheckOne(i, pending[i]->first, pending[i]->second);
                }));
            }
            for (auto& job : batch) job.get();
        }
        std::lock_guard lock(failuresMutex_);
        for (const std::string& failure : failures_) ADD_FAILURE() << failure;
    }

    struct Variant {
        std::string label;
        std::string bytes;
    };

    void CheckOne(size_t index, const std::string& output, const std::vector<Variant>& inputs) {
        TempDir folder;
        const std::filesystem::path outputFile = folder.Path() / "out.pdf";
        WriteFile(outputFile, output);
        if (QpdfCheck(outputFile.string()) != 2) return;
        for (const Variant& input : inputs) {
            const std::filesystem::path inputFile = folder.Path() / "in.pdf";
            WriteFile(inputFile, input.bytes);
            if (QpdfCheck(inputFile.string()) != 2) {
                std::lock_guard lock(failuresMutex_);
                failures_.push_back(input.label + ": qpdf accepts the input but not the output (" +
                                    std::to_string(index) + ")");
            }
        }
    }

    TempDir inputs_;
    TempDir outputs_;
    int refused_ = 0;
    int succeeded_ = 0;
    std::map<std::string, std::vector<Variant>> outputs_by_content_;
    std::mutex failuresMutex_;
    std::vector<std::string> failures_;
};

TEST_F(DamagedFileTest, TheUndamagedFileIsOptimised) {
    EXPECT_EQ(Run(SmallValidFile(), "whole"), "");
    EXPECT_EQ(succeeded_, 1);
    CheckOutputsWithQpdf();
}

TEST_F(DamagedFileTest, CutAtEveryOffset) {
    const std::string file = SmallValidFile();
    int wholeRevisions = 0;
    for (size_t length = 0; length < file.size(); ++length) {
        const std::string cut = file.substr(0, length);
        EXPECT_EQ(Run(cut, "cut to " + std::to_string(length)), "") << "cut to " << length;
        // A cut right after the end marker of the first section (or before the line end of the
        // last) leaves a whole file: these, and only these, must succeed.
        const size_t end = cut.find_last_not_of("\r\n ");
        if (end != std::string::npos && end >= 4 && cut.compare(end - 4, 5, "%%EOF") == 0) {
            ++wholeRevisions;
        }
    }
    EXPECT_EQ(succeeded_, wholeRevisions);
    EXPECT_EQ(refused_, static_cast<int>(file.size()) - wholeRevisions);
    CheckOutputsWithQpdf();
}

TEST_F(DamagedFileTest, EveryByteReplaced) {
    const std::string file = SmallValidFile();
    // A blank splits a token, a digit changes a number or an offset, "%" opens a comment, "("
    // opens a string.
    for (const char replacement : {' ', '9', '%', '('}) {
        for (size_t at = 0; at < file.size(); ++at) {
            if (file[at] == replacement) continue;
            std::string damaged = file;
            damaged[at] = replacement;
            const std::string label =
                "byte " + std::to_string(at) + " replaced by " +
                std::to_string(static_cast<int>(static_cast<unsigned char>(replacement)));
            EXPECT_EQ(Run(damaged, label), "") << label;
        }
    }
    // Both outcomes must really occur, or the variants test nothing.
    EXPECT_GT(refused_, 0);
    EXPECT_GT(succeeded_, 0);
    std::cout << succeeded_ << " runs succeeded with " << outputs_by_content_.size()
              << " distinct outputs, " << refused_ << " were refused\n";
    CheckOutputsWithQpdf();
}

}  // namespace
}  // namespace tamsel::test
