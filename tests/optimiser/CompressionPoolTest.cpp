// Strongest runs that share one compression pool: whatever the byte budget (one stream at a time
// across all runs, a few, plenty), every run ends and writes the bytes that a run with a pool of
// its own writes. Only the scheduling changes; a run that waited for another's bytes must not
// hang or write its streams out of order.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OptimiserFixture.h"
#include "optimiser/CompressionPool.h"
#include "optimiser/ShrinkStage.h"
#include "support/StreamEncoding.h"

namespace tamsel {
namespace {

using test::PdfBuilder;
using test::TempDir;

// One page whose contents are 12 different Flate streams of about 24 KiB of drawing operators.
PdfBuilder StreamDocument() {
    constexpr int kStreams = 12;
    PdfBuilder b("1.4");
    std::string contents;
    for (int i = 0; i < kStreams; ++i) contents += std::to_string(4 + i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [" + contents +
                       "] >>");
    for (int i = 0; i < kStreams; ++i) {
        std::string text;
        for (int line = 0; text.size() < size_t{24} * 1024; ++line) {
            text += std::to_string((line * 37 + i * 101) % 600) + " " +
                    std::to_string((line * 13 + i) % 780) + " m " + std::to_string(line % 9) +
                    " 0 l S\n";
        }
        b.Stream(4 + i, "", text, true);
    }
    b.XRef("/Root 1 0 R");
    return b;
}

// The strongest run of `input` in `dir`, with `pool` or, when null, a pool of its own.
std::string MaxRun(const TempDir& dir, const PdfBuilder& input,
                   const std::shared_ptr<TCompressionPool>& pool) {
    auto analyst = test::Load(dir, input);
    std::atomic<bool> cancel{false};
    TCleanResult result;
    TTamsel tamsel;
    tamsel.MaxCompression = true;
    tamsel.Threads = 2;
    tamsel.CompressionPool = pool;
    tamsel.Execute(
        analyst.get(), dir.File("out.pdf"), &cancel, [](int32_t, int32_t, int32_t, bool) {},
        nullptr, result);
    if (result.Cancelled) return "<cancelled>";
    return test::ReadFile(dir.File("out.pdf"));
}

TEST(SharedCompressionPool, RunsSharingItWriteTheBytesOfARunAlone) {
    const PdfBuilder input = StreamDocument();
    const TempDir alone;
    const std::string expected = MaxRun(alone, input, nullptr);
    ASSERT_NE(expected, "<cancelled>");

    struct Case {
        const char* name;
        uint64_t budget;
    };
    // 1 byte: every stream object is larger than the budget, so one passes at a time across
    // all runs. 16 KiB: a few at once. The default: no run waits.
    for (const Case c :
         {Case{"one stream at a time", 1}, Case{"a few streams", uint64_t{16} * 1024},
          Case{"plenty", TCompressionPool::kDefaultBudget}}) {
        SCOPED_TRACE(c.name);
        auto pool = std::make_shared<TCompressionPool>(2, c.budget);
        constexpr int kRuns = 4;
        std::vector<TempDir> dirs(kRuns);
        std::vector<std::string> outputs(kRuns);
        std::vector<std::thread> runs;
        runs.reserve(kRuns);
        for (int r = 0; r < kRuns; ++r) {
            runs.emplace_back([&, r] {
                try {
                    outputs[r] = MaxRun(dirs[r], input, pool);
                } catch (const std::exception& error) {
                    outputs[r] = std::string("<failed: ") + error.what() + ">";
                }
            });
        }
        for (std::thread& run : runs) run.join();
        for (int r = 0; r < kRuns; ++r) {
            EXPECT_TRUE(outputs[r] == expected)
                << "run " << r << " wrote other bytes: " << outputs[r].substr(0, 80);
        }
        EXPECT_EQ(pool->Budget.Held(), 0u) << "a run kept bytes in the budget after its end";
    }
}

// An object's work takes the pool's factor times its bytes of the budget until it is handed on:
// a second object whose work would pass the budget waits until the first has been handed on, so
// large images are not all in memory at once.
TEST(SharedCompressionPool, AnObjectHoldsItsWorkInTheBudgetUntilHandedOn) {
    const std::string data(size_t{64} * 1024, 'x');
    const std::string object = "1 0 obj\n<</Length " + std::to_string(data.size()) +
                               ">>\nstream\n" + data + "\nendstream\nendobj\n";
    const uint64_t work = uint64_t{object.size()} * TCompressionPool::kWorkPerObjectByte;
    auto pool = std::make_shared<TCompressionPool>(1, work + work / 2);
    TCleanResult result;
    std::vector<uint32_t> placed;
    TShrinkStage stage(
        pool, nullptr, result,
        [&placed](uint32_t number, std::string_view) { placed.push_back(number); },
        uint64_t{1} << 30);
    const auto request = [&object, &data] {
        TShrinkRequest r;
        r.Object = object;
        r.DataLength = static_cast<int64_t>(data.size());
        return r;
    };
    stage.Submit(1, request());
    EXPECT_EQ(pool->Budget.Held(), work);
    EXPECT_TRUE(placed.empty());
    stage.Submit(2, request());
    EXPECT_EQ(placed, std::vector<uint32_t>{1}) << "the second object did not wait for the first";
    EXPECT_EQ(pool->Budget.Held(), work);
    stage.Finish();
    EXPECT_EQ(placed, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(pool->Budget.Held(), 0u);
}

}  // namespace
}  // namespace tamsel
