// Readers over one analysed document: each has its own position and its own decoded object
// streams, so that passes may read the same file on different threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "StreamFixture.h"
#include "analysis/ObjectReader.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/TokenReader.h"

namespace tamsel {
namespace {

using test::LoadedDocument;
using test::PdfBuilder;

constexpr int kObjects = 120;

// Pages whose content streams stand in the file with lengths given by reference, and their
// resources in object streams of ten objects each, more streams than a reader keeps decoded.
std::string ManyObjects() {
    PdfBuilder pdf("1.5");
    std::string kids;
    for (int i = 0; i < kObjects; ++i) kids += std::to_string(100 + i) + " 0 R ";
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2,
                "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kObjects) + " >>");
    for (int i = 0; i < kObjects; ++i) {
        const std::string data = "BT /F1 12 Tf (page " + std::to_string(i) + ") Tj ET";
        pdf.Object(100 + i, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(300 + i) +
                                " 0 R /Resources " + std::to_string(500 + i) + " 0 R >>")
            .Object(300 + i, "<< /Length " + std::to_string(700 + i) + " 0 R >>\nstream\n" + data +
                                 "\nendstream")
            .Object(700 + i, std::to_string(data.size()));
    }
    for (int stream = 0; stream < kObjects / 10; ++stream) {
        for (int i = stream * 10; i < stream * 10 + 10; ++i) {
            pdf.Compressed(500 + i, "<< /Font << /F1 " + std::to_string(900 + i) +
                                        " 0 R >> /Index " + std::to_string(i) + " >>");
        }
        pdf.ObjectStream(1000 + stream);
    }
    pdf.XRefStream(2000, "/Root 1 0 R");
    return pdf.Data();
}

// Every token of every object as one text, with each stream's data range and the /Length that
// each token follows: what a marking pass reads.
class Transcript final : public TScanHandler {
  public:
    bool OnToken(const TScanEvent& event) override {
        text += event.Token + ":" + std::to_string(event.LengthBefore);
        if (event.Kind == TScanToken::StreamData) {
            text +=
                "@" + std::to_string(event.Data.Start) + "+" + std::to_string(event.Data.Length);
        }
        text += ' ';
        return true;
    }
    std::string text;
};

std::string ScanAll(TObjectReader& reader, const std::vector<int32_t>& numbers) {
    Transcript transcript;
    for (int32_t n : numbers) {
        TFileStream* in = reader.Open(n);
        if (!in) {
            transcript.text += "missing " + std::to_string(n);
            continue;
        }
        reader.Scan(*in, transcript);
    }
    return transcript.text;
}

// The bodies of the objects read token by token to "endobj", as a copy pass takes them.
std::string CopyAll(TObjectReader& reader, const std::vector<int32_t>& numbers) {
    std::string copied;
    for (int32_t n : numbers) {
        TFileStream* in = reader.Open(n);
        if (!in) return "missing " + std::to_string(n);
        for (std::string token = ReadValueToken(*in); token != "endobj" && token != "stream";
             token = ReadValueToken(*in)) {
            copied += token;
        }
        copied += '\n';
    }
    return copied;
}

TEST(ObjectReader, TwoReadersOverOneAnalystWorkOnTwoThreadsAtOnce) {
    LoadedDocument files;
    TPDFAnalyst analyst;
    files.Load(analyst, ManyObjects());
    ASSERT_EQ(analyst.PageCount, kObjects);
    // The readers go through the objects in different orders, so that they are seldom in the
    // same object stream, and each is compared with what one reader alone reads.
    std::vector<int32_t> forward;
    for (int32_t n = 1; n < analyst.ObjectCount; ++n) {
        if (analyst.Locate(n).Kind == TObjectLocation::TKind::InFile ||
            analyst.Locate(n).Kind == TObjectLocation::TKind::InStream) {
            forward.push_back(n);
        }
    }
    const std::vector<int32_t> backward(forward.rbegin(), forward.rend());
    std::string scanned;
    std::string copied;
    {
        TObjectReader alone(analyst);
        scanned = ScanAll(alone, forward);
        copied = CopyAll(alone, backward);
    }
    ASSERT_NE(scanned.find('@'), std::string::npos);
    ASSERT_NE(copied.find("/Index"), std::string::npos);

    constexpr int kRounds = 20;
    std::vector<std::string> scans;
    std::vector<std::string> copies;
    std::thread marking([&] {
        TObjectReader reader(analyst);
        for (int i = 0; i < kRounds; ++i) scans.push_back(ScanAll(reader, forward));
    });
    std::thread copying([&] {
        TObjectReader reader(analyst);
        for (int i = 0; i < kRounds; ++i) copies.push_back(CopyAll(reader, backward));
    });
    marking.join();
    copying.join();
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(scans[static_cast<size_t>(i)], scanned) << i;
        EXPECT_EQ(copies[static_cast<size_t>(i)], copied) << i;
    }
}

}  // namespace
}  // namespace tamsel
