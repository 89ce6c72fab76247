#include "analysis/PDFAnalyst.h"

#include <gtest/gtest.h>

#include "StreamFixture.h"
#include "platform/Exceptions.h"

namespace tamsel {
namespace {

using test::LoadedDocument;
using test::MinimalDocument;
using test::PdfBuilder;

TEST(PDFAnalyst, ReadsTheSummaryOfAOnePageDocument) {
    LoadedDocument doc;
    PdfBuilder pdf = MinimalDocument();
    TPDFAnalyst analyst;
    doc.Load(analyst, pdf.Data());

    EXPECT_EQ(analyst.Version, "1.4");
    EXPECT_EQ(analyst.ObjectCount, 5);
    EXPECT_EQ(analyst.RootID, 1);
    EXPECT_EQ(analyst.InfoID, -1);
    EXPECT_EQ(analyst.FirstPagesID, 2);
    EXPECT_EQ(analyst.PageCount, 1);
    EXPECT_EQ(analyst.FirstPageID, 3);
    EXPECT_EQ(analyst.MediaBox, (std::array<int32_t, 4>{0, 0, 612, 792}));
    EXPECT_EQ(analyst.MetadataID, -1);
    EXPECT_EQ(analyst.OutlinesID, -1);
    EXPECT_FALSE(analyst.Encrypted);
    EXPECT_FALSE(analyst.Failed);
    EXPECT_FALSE(analyst.HasStructTree);
    EXPECT_FALSE(analyst.HasXRefStm);
    ASSERT_NE(analyst.Stream, nullptr);
    EXPECT_EQ(analyst.XRefList, std::vector<std::string>{std::to_string(pdf.XRefOffsets()[0])});
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(analyst.GetOffsets()[n], pdf.OffsetOf(n)) << n;
    EXPECT_EQ(analyst.GetOffsets()[0], 0);
    EXPECT_TRUE(analyst.FreeObjects->Get(0));
    EXPECT_FALSE(analyst.FreeObjects->Get(1));
}

}  // namespace
}  // namespace tamsel
