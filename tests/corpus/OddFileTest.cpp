// Files that other readers open though they are odd: bytes before the header, and the hostile
// patterns that a repair's scan for object headers must pass over in time linear in the size.
// Files that are no PDF at all must be called so, not damaged.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "HostileInput.h"
#include "platform/Message.h"
#include "support/PdfBuilder.h"
#include "support/Told.h"

namespace tamsel::test {
namespace {

std::string Junk(size_t bytes) {
    // Blanks, binary bytes and a keyword of the format: junk is not what a scan may trust.
    const std::string piece = std::string("MacBinary \x01\x02\xff obj xref\n", 23);
    std::string junk;
    while (junk.size() < bytes) junk += piece;
    junk.resize(bytes);
    return junk;
}

struct TOptimised {
    RunOutcome outcome;
    std::string output;
};

TOptimised Optimise(const std::string& bytes, bool repair = false) {
    TempDir folder;
    WriteFile(folder.File("in.pdf"), bytes);
    TOptimised result{
        OptimiseInProcess(folder.File("in.pdf"), folder.File("out.pdf"), false, repair), ""};
    if (result.outcome.succeeded) result.output = ReadFile(folder.File("out.pdf"));
    return result;
}

// A wrapper put before a whole file leaves its offsets counted from the header; a writer that
// wrote junk first counts it. Either way the output is that of the file without the junk.
TEST(OddFile, BytesBeforeTheHeaderAreSkipped) {
    const TOptimised plain = Optimise(SmallValidFile());
    ASSERT_TRUE(plain.outcome.succeeded) << plain.outcome.message;
    for (const size_t bytes : {1, 128, 1000, 1024}) {
        for (const bool counted : {false, true}) {
            SCOPED_TRACE(std::to_string(bytes) + (counted ? " bytes counted" : " bytes wrapped"));
            const std::string file =
                counted ? SmallValidFile(Junk(bytes)) : Junk(bytes) + SmallValidFile();
            const TOptimised odd = Optimise(file);
            ASSERT_TRUE(odd.outcome.succeeded) << odd.outcome.message;
            EXPECT_EQ(odd.output, plain.output);
        }
    }
}

TEST(OddFile, NoHeaderInTheFirstKilobyteIsNoPdf) {
    const std::string notPdf = Japanese(TMessageId::NotPdf);
    const std::vector<std::string> files = {"",
                                            "%",
                                            "%PDF",
                                            "hello",
                                            std::string(5, '\0'),
                                            Junk(1025) + SmallValidFile(),
                                            SmallValidFile(Junk(4000))};
    for (const std::string& file : files) {
        for (const bool repair : {false, true}) {
            SCOPED_TRACE(std::to_string(file.size()) + " bytes" + (repair ? ", repair" : ""));
            const TOptimised result = Optimise(file, repair);
            EXPECT_FALSE(result.outcome.succeeded);
            EXPECT_EQ(result.outcome.message, notPdf);
        }
    }
}

// Each pattern, repeated over 4 MB, once made the repair's scan read the rest of the file for
// every object header (an hour at this size); a linear scan ends in well under a second.
TEST(OddFile, RepairScanOfHostilePatternsEnds) {
    const std::vector<std::string> patterns = {"1 0 obj (", "1 0 obj [", "1 0 obj <<", "1 0 obj %",
                                               "1 0 obj <</Length 9>>stream\n"};
    for (const std::string& pattern : patterns) {
        SCOPED_TRACE(pattern);
        std::string file = "%PDF-1.4\n";
        while (file.size() < (size_t{4} << 20)) file += pattern;
        const auto start = std::chrono::steady_clock::now();
        const TOptimised result = Optimise(file, true);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_FALSE(result.outcome.succeeded);  // there is no catalogue
        EXPECT_FALSE(result.outcome.message.empty());
    }
}

}  // namespace
}  // namespace tamsel::test
