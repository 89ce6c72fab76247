// Streams that name their own crypt filter (/Filter beginning with /Crypt) in a file that qpdf
// encrypted: an update appended to it, as a hand-written update would be, adds streams in the
// clear under /Identity and names a second filter of /CF for the page's encrypted content. Each
// run must read them by the filter they name and write them so that qpdf reads the same pages.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Locales.h"
#include "support/PdfOracle.h"
#include "support/StreamEncoding.h"

namespace tamsel::test {
namespace {

struct CryptFilterCase {
    const char* name;
    const char* keyLength;  // qpdf's --encrypt key length
    const char* method;     // the /CFM of the handler's filter
    const char* bytes;      // its /Length
};

const CryptFilterCase kCases[] = {
    {"aes_128", "128", "/AESV2", "16"},  // keys depend on the object's number
    {"aes_256", "256", "/AESV3", "32"},
};

// The dictionaries of the streams in the clear that the update adds; each draws a square.
const std::vector<std::string> kIdentityStreams = {
    "/Filter /Crypt /DecodeParms << /Type /CryptFilterDecodeParms /Name /Identity >>",
    "/Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Identity >> null]",
};

int Number(const std::string& text, const std::string& pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) {
        ADD_FAILURE() << pattern << " not in " << text;
        return 0;
    }
    return std::stoi(match[1]);
}

std::string Trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

using TObjects = std::vector<std::pair<int, std::string>>;

// A file that qpdf encrypted, and what an update appended to it needs.
struct EncryptedBase {
    std::string path;
    std::string data;
    std::string trailer;
    int size = 0;     // the trailer's /Size
    int handler = 0;  // the /Encrypt dictionary's number
};

EncryptedBase Encrypted(const TempDir& dir, const CryptFilterCase& c, const std::string& input) {
    EncryptedBase base;
    base.path = dir.File(std::string(c.name) + "-base.pdf");
    std::vector<std::string> encrypt = {"qpdf", "--encrypt", "", "owner", c.keyLength};
    if (std::string(c.keyLength) == "128") encrypt.emplace_back("--use-aes=y");
    encrypt.insert(encrypt.end(), {"--", "--object-streams=disable", input, base.path});
    EXPECT_EQ(RunChild(encrypt).exitCode, 0);
    base.data = ReadFile(base.path);
    base.trailer = Trimmed(RunChild({"qpdf", "--show-object=trailer", base.path}).output);
    base.size = Number(base.trailer, R"(/Size (\d+))");
    base.handler = Number(base.trailer, R"(/Encrypt (\d+))");
    return base;
}

// The /Encrypt dictionary with `entries` added after the first `after` in it.
std::string HandlerWith(const EncryptedBase& base, const std::string& after,
                        const std::string& entries) {
    std::string handler = Trimmed(QpdfObject(base.path, base.handler));
    return handler.insert(handler.find(after) + after.size(), " " + entries);
}

std::string StreamObject(const std::string& head, const std::string& body) {
    return "<< " + head + " /Length " + std::to_string(body.size()) + " >>\nstream\n" + body +
           "\nendstream";
}

// The base with an update that defines `objects` (numbers up to `size` - 1) written to `name`.
std::string Updated(const TempDir& dir, const EncryptedBase& base, const TObjects& objects,
                    int size, const std::string& name) {
    std::string data = base.data;
    const size_t previous = std::stoul(data.substr(data.rfind("startxref") + 10));
    if (data.back() != '\n') data += '\n';
    std::string table = "xref\n";
    for (const auto& [n, text] : objects) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", data.size());
        table += std::to_string(n) + " 1\n" + entry;
        data += std::to_string(n) + " 0 obj\n" + text + "\nendobj\n";
    }
    const size_t xref = data.size();
    std::string trailer = std::regex_replace(base.trailer, std::regex(R"(/Size \d+)"),
                                             "/Size " + std::to_string(size));
    trailer.resize(trailer.rfind(">>"));
    data += table + "trailer\n" + trailer + " /Prev " + std::to_string(previous) +
            " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::string path = dir.File(name + ".pdf");
    WriteFile(path, data);
    return path;
}

// The sample encrypted by qpdf, with an update that adds `clearStreams` to the first page and
// gives its content stream the crypt filter /Other, a copy of the handler's own.
std::string WithCryptFilters(const TempDir& dir, const CryptFilterCase& c,
                             const std::vector<std::string>& clearStreams) {
    const EncryptedBase base = Encrypted(dir, c, TAMSEL_SAMPLE_PDF);
    const std::string pages = RunChild({"qpdf", "--show-pages", base.path}).output;
    const int page = Number(pages, R"(page 1: (\d+))");
    const int content = Number(pages, R"(content:\s+(\d+))");

    // The content stream's encrypted bytes stay as they are: its number, and so its key, stays.
    const std::string& data = base.data;
    const std::string header = "\n" + std::to_string(content) + " 0 obj\n";
    const size_t dictionary = data.find(header) + header.size();
    const size_t stream = data.find("\nstream\n", dictionary);
    const std::string contentDictionary = data.substr(dictionary, stream - dictionary);
    const auto length = static_cast<size_t>(Number(contentDictionary, R"(/Length (\d+))"));
    const std::string raw = data.substr(stream + 8, length);

    TObjects objects;
    std::string contents = std::to_string(content) + " 0 R";
    for (size_t i = 0; i < clearStreams.size(); ++i) {
        const std::string square = "q 0 " + std::to_string(i % 2) + " 1 rg " +
                                   std::to_string(10 + 50 * i) + " 10 40 40 re f Q";
        const bool flate = clearStreams[i].find("/FlateDecode") != std::string::npos;
        const int n = base.size + static_cast<int>(i);
        objects.emplace_back(n, StreamObject(clearStreams[i], flate ? Deflate(square) : square));
        contents += " " + std::to_string(n) + " 0 R";
    }
    objects.emplace_back(
        content,
        StreamObject("/Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Other >> null]", raw));
    objects.emplace_back(page, std::regex_replace(Trimmed(QpdfObject(base.path, page)),
                                                  std::regex(R"(/Contents \d+ 0 R)"),
                                                  "/Contents [" + contents + "]"));
    objects.emplace_back(base.handler,
                         HandlerWith(base, "/CF <<",
                                     std::string("/Other << /CFM ") + c.method + " /Length " +
                                         c.bytes + " /AuthEvent /DocOpen >>"));
    return Updated(dir, base, objects, base.size + static_cast<int>(clearStreams.size()), c.name);
}

// The sample with an attachment, encrypted by qpdf, with an update whose handler names
// /Identity for embedded files (/EFF) and that writes the attachment's data in the clear.
std::string WithClearAttachment(const TempDir& dir, const CryptFilterCase& c,
                                const std::string& text) {
    const std::string attachment = dir.File("note.txt");
    WriteFile(attachment, "an attachment\n");
    const std::string attached = dir.File("attached.pdf");
    EXPECT_EQ(RunChild({"qpdf", TAMSEL_SAMPLE_PDF, "--add-attachment", attachment, "--", attached})
                  .exitCode,
              0);
    const EncryptedBase base = Encrypted(dir, c, attached);
    const std::string listed =
        RunChild({"qpdf", "--list-attachments", "--verbose", base.path}).output;
    const int file = Number(listed, R"(note.txt -> (\d+),0)");
    const TObjects objects = {{file, StreamObject("/Type /EmbeddedFile", text)},
                              {base.handler, HandlerWith(base, "<<", "/EFF /Identity")}};
    return Updated(dir, base, objects, base.size, std::string(c.name) + "-attachment");
}

ChildResult Optimise(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {TAMSEL_CLI_PATH, "optimise", "--quiet", "--force"});
    return RunChild(arguments, InLocale(kJapaneseLocale));
}

// `input` optimised with `mode` (none when empty) into out.pdf, which qpdf must find clean.
std::string OptimisedClean(const TempDir& dir, const std::string& input, const std::string& mode) {
    std::string output = dir.File("out.pdf");
    std::vector<std::string> arguments = {input, "-o", output};
    if (!mode.empty()) arguments.push_back(mode);
    const ChildResult run = Optimise(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(QpdfCheck(output).exitCode, 0) << QpdfCheck(output).report;
    return output;
}

bool Missing() {
    return !MissingPrograms({"qpdf", "pdftoppm"}).empty();
}

TEST(CryptFilters, StreamsAreReadAndWrittenByTheFilterTheyName) {
    if (Missing()) GTEST_SKIP() << "needs qpdf and pdftoppm";
    TempDir dir;
    const auto plain = RenderPages(dir, TAMSEL_SAMPLE_PDF, "sample");
    for (const CryptFilterCase& c : kCases) {
        const std::string input = WithCryptFilters(dir, c, kIdentityStreams);
        ASSERT_EQ(QpdfCheck(input).exitCode, 0) << QpdfCheck(input).report;
        const auto pages = DecryptedPages(dir, input, "in");
        ASSERT_FALSE(pages.empty());
        // The squares in the clear are on the page: a stream read with the wrong filter shows.
        ASSERT_NE(pages, plain);
        const std::string shown = RunChild({"qpdf", "--show-encryption", input}).output;
        for (const std::string mode : {"", "--object-streams=generate", "--max", "--decrypt"}) {
            SCOPED_TRACE(std::string(c.name) + " " + mode);
            const std::string output = OptimisedClean(dir, input, mode);
            EXPECT_EQ(DecryptedPages(dir, output, "out"), pages);
            const std::string written = ReadFile(output);
            if (mode == "--decrypt") {
                EXPECT_NE(RunChild({"qpdf", "--show-encryption", output})
                              .output.find("File is not encrypted"),
                          std::string::npos);
            } else {
                EXPECT_EQ(RunChild({"qpdf", "--show-encryption", output}).output, shown);
                // The streams keep their crypt filters, and the handler the one they name.
                EXPECT_NE(written.find("/CryptFilterDecodeParms"), std::string::npos);
                EXPECT_NE(written.find("/Other"), std::string::npos);
            }
        }
    }
}

TEST(CryptFilters, FilterNotFirstOrNotDefinedIsRefused) {
    if (Missing()) GTEST_SKIP() << "needs qpdf and pdftoppm";
    TempDir dir;
    const struct {
        std::string dictionary;
        const char* message;
    } refusals[] = {
        {"/Filter [/FlateDecode /Crypt] /DecodeParms [null << /Name /Identity >>]",
         "/Crypt フィルタが最初のフィルタではありません"},
        {"/Filter /Crypt /DecodeParms << /Name /Nowhere >>",
         "暗号化の定義にない暗号フィルタを指定しています"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.dictionary);
        const std::string input = WithCryptFilters(dir, kCases[0], {refusal.dictionary});
        const std::string output = dir.File("out.pdf");
        const ChildResult run = Optimise({input, "-o", output});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(refusal.message), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// qpdf does not take /EFF for this attachment, so the attachment is judged in the clear: by qpdf
// once our --decrypt has written the input, and each output, without encryption.
TEST(CryptFilters, EmbeddedFilesFollowTheirOwnFilter) {
    if (Missing()) GTEST_SKIP() << "needs qpdf and pdftoppm";
    TempDir dir;
    const std::string text = "written in the clear, as /EFF /Identity asks\n";
    auto attachment = [&dir](const std::string& pdf) {
        const std::string clear = OptimisedClean(dir, pdf, "--decrypt");
        const std::string moved = dir.File("clear.pdf");
        std::filesystem::rename(clear, moved);
        return RunChild({"qpdf", "--show-attachment=note.txt", moved}).output;
    };
    for (const CryptFilterCase& c : kCases) {
        const std::string input = WithClearAttachment(dir, c, text);
        ASSERT_EQ(QpdfCheck(input).exitCode, 0) << QpdfCheck(input).report;
        EXPECT_EQ(attachment(input), text);
        const std::string shown = RunChild({"qpdf", "--show-encryption", input}).output;
        for (const std::string mode : {"", "--max"}) {
            SCOPED_TRACE(std::string(c.name) + " " + mode);
            const std::string output = dir.File("kept.pdf");
            std::filesystem::rename(OptimisedClean(dir, input, mode), output);
            EXPECT_EQ(RunChild({"qpdf", "--show-encryption", output}).output, shown);
            EXPECT_EQ(attachment(output), text);
        }
    }
}

}  // namespace
}  // namespace tamsel::test
