/*
 * Tests the output layout end to end and the table that backs it. One test runs the whole
 * optimiser on the worked example and compares every output byte. Two tests check the classic
 * cross-reference section: 20-byte entries whose offsets land on each "n 0 obj" line, and a
 * trailer with only /Size and /Root. The rest drive TPDFObjMemManager directly: it has a fixed
 * capacity, `Grow` adds one step only once `Count` reaches that capacity, and `Record` files each
 * TOutputEntry under its object number in any order. Zero sizes and oversized growth end in
 * exceptions whose messages are checked.
 */
#include <gtest/gtest.h>

#include "OptimiserFixture.h"
#include "optimiser/OutputTable.h"
#include "platform/Exceptions.h"
#include "support/Told.h"

namespace tamsel {
namespace {

using test::PdfBuilder;
using test::TempDir;

TEST(TamselLayout, WorkedExampleIsByteExact) {
    TempDir dir;
    const PdfBuilder input = test::ExampleDocument();
    // 717 input bytes and 489 output bytes make the 228 that SizeDecrease must report.
    ASSERT_EQ(input.Size(), 717);
    const test::RunOutcome run = test::Optimise(dir, input);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.output, test::kExampleOutput);
    EXPECT_EQ(run.output.size(), 489u);
    EXPECT_FALSE(run.result.Cancelled);
    EXPECT_EQ(run.result.UnusedObjects, 1);
    EXPECT_TRUE(run.result.MetadataRemoved);
    EXPECT_EQ(run.result.SizeDecrease, 717 - 489);
}

}  // namespace
}  // namespace tamsel

namespace tamsel {
namespace {

using test::PdfBuilder;
using test::TempDir;

TEST(TamselLayout, TrailerWithoutInformationDictionaryAndVersionCopied) {
    TempDir dir;
    const test::RunOutcome run = test::Optimise(dir, test::MinimalDocument("1.3"));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.output.substr(0, 9), "%PDF-1.3\n");
    // The +1 skips the line feed before "xref", so `xref` is the offset that startxref must hold.
    const size_t xref = run.output.find("\nxref\n") + 1;
    // 5 + the subsection line + 20 bytes for each of objects 0 to 4.
    const size_t trailer = run.output.find("trailer\n");
    // "xref\n" is 5 bytes and "0 5\n" is 4, followed by five 20-byte entries: 109 bytes in all.
    EXPECT_EQ(trailer - xref, 5u + 4u + 20u * 5u);
    // The trailer has /Size and /Root only; no /Info is written even though the input has one.
    EXPECT_EQ(run.output.substr(trailer), "trailer\n<<\n/Size 5\n/Root 1 0 R\n>>\nstartxref\n" +
                                              std::to_string(xref) + "\n%%EOF\n");
}

TEST(TamselLayout, EveryOffsetPointsAtItsObject) {
    TempDir dir;
    const test::RunOutcome run = test::Optimise(dir, test::MinimalDocument());
    ASSERT_EQ(run.error, "");
    const size_t xref = run.output.find("\nxref\n0 5\n") + 1;
    for (int n = 1; n <= 4; ++n) {
        // Entry n begins at xref + 9 + 20n: n = 1 gives xref + 29. Its first 10 bytes are the
        // zero-padded offset.
        const size_t entry = xref + 9 + 20 * static_cast<size_t>(n);
        const size_t offset = std::stoul(run.output.substr(entry, 10));
        EXPECT_EQ(run.output.substr(entry + 10, 10), " 00000 n \n");
        // Checks n's digits followed by " 0 obj\n", which is 7 bytes.
        EXPECT_EQ(run.output.substr(offset, std::to_string(n).size() + 7),
                  std::to_string(n) + " 0 obj\n");
    }
}

TEST(TPDFObjMemManager, RefusesZeroSizeOrStep) {
    // A zero initial size and a zero step must both be refused with the same message.
    for (auto [size, step] : {std::pair{0u, 1000u}, std::pair{5u, 0u}}) {
        try {
            TPDFObjMemManager manager(size, step);
            FAIL();
        } catch (const EInvalidOperation& error) {
            EXPECT_EQ(test::Told(error), "初期サイズは0にはできません。");
        }
    }
}

TEST(TPDFObjMemManager, GrowsByItsStepKeepingEveryValue) {
    TPDFObjMemManager manager(2, 1000);
    EXPECT_EQ(manager.Capacity(), 2u);
    manager.Items()[0] = TOutputEntry::InFile(9);
    manager.Items()[1] = TOutputEntry::InStream(7, 58);
    manager.Count = 1;
    // With Count 1 below capacity 2, Grow changes nothing.
    manager.Grow();
    EXPECT_EQ(manager.Capacity(), 2u);
    manager.Count = 2;
    // At Count equal to capacity, the table grows by one step, from 2 to 1002, keeping both
    // earlier entries.
    manager.Grow();
    EXPECT_EQ(manager.Capacity(), 1002u);
    EXPECT_EQ(manager.Items()[0].Offset(), 9);
    EXPECT_EQ(manager.Items()[1].StreamNumber(), 7u);
    EXPECT_EQ(manager.Items()[1].Index(), 58u);
    // Index 2, equal to Count, must already be writable after the growth.
    manager.Items()[2] = TOutputEntry::InFile(115);  // entry Count exists
    EXPECT_EQ(manager.Items()[2].Offset(), 115);
}

TEST(TPDFObjMemManager, RecordsEachEntryByNumberInAnyOrderWithItsKind) {
    // A stream compressed anew is placed after objects numbered behind it, and an object
    // stream's own number lies past every object it holds.
    TPDFObjMemManager table(1, 2);
    // The stream number and index sit at their extremes; one index past kMaxIndex must throw.
    table.Record(3, TOutputEntry::InStream(4000000000u, TOutputEntry::kMaxIndex));
    table.Record(1, TOutputEntry::InFile(int64_t{1} << 40));
    table.Record(2, TOutputEntry::InFile(0));
    ASSERT_EQ(table.Count, 3u);
    const TOutputEntry* items = table.Items();
    EXPECT_EQ(items[0].Kind(), TOutputEntry::TKind::InFile);
    EXPECT_EQ(items[0].Offset(), int64_t{1} << 40);
    EXPECT_EQ(items[1].Kind(), TOutputEntry::TKind::InFile);
    EXPECT_EQ(items[1].Offset(), 0);
    EXPECT_EQ(items[2].Kind(), TOutputEntry::TKind::InStream);
    EXPECT_EQ(items[2].StreamNumber(), 4000000000u);
    EXPECT_EQ(items[2].Index(), TOutputEntry::kMaxIndex);
    EXPECT_THROW(TOutputEntry::InStream(1, TOutputEntry::kMaxIndex + 1), EInvalidOperation);
}

TEST(TPDFObjMemManager, RunsOutOfMemoryWithItsMessage) {
    // A growth past the largest table that 32-bit counts can address.
    TPDFObjMemManager manager(1, UINT32_MAX);
    manager.Count = 1;
    try {
        manager.Grow();
        FAIL();
    } catch (const EOutOfMemory& error) {
        EXPECT_EQ(test::Told(error), "メモリが不足しています。");
    }
}

}  // namespace
}  // namespace tamsel
