#include <gtest/gtest.h>

#include "OptimiserFixture.h"
#include "platform/Exceptions.h"

namespace tamsel {
namespace {

using test::PdfBuilder;
using test::TempDir;

TEST(TamselLayout, WorkedExampleIsByteExact) {
    TempDir dir;
    const PdfBuilder input = test::ExampleDocument();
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
