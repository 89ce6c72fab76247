// Encrypted inputs made by qpdf from a real file: each run keeps the input's encryption (same
// method and permissions, as qpdf reads them) and its pages (as pdftoppm renders them once
// qpdf has decrypted both); --decrypt writes the pages in the clear; a user password is asked
// for and accepted from the command line or a descriptor.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Locales.h"
#include "support/PdfOracle.h"

namespace tamsel::test {
namespace {

// One way of encrypting the sample: an empty `method` makes Encrypt call Ghostscript instead of
// qpdf, and `algorithm` with `keyBits` are what info --json must report for the result.
struct EncryptionCase {
    const char* name;
    // qpdf's --encrypt arguments after the passwords; empty for Ghostscript's RC4 of 128 bits
    // with an owner password and restricted permissions.
    std::vector<std::string> method;
    const char* algorithm;  // as info reports it
    int keyBits;
};

// UserPasswordIsAskedForAndAccepted picks rows by index (1, 4 and 6: rc4_128, aes_256 and
// ghostscript), so adding or reordering rows here changes which methods that test covers.
const EncryptionCase kCases[] = {
    {"rc4_40", {"40", "--print=n"}, "RC4", 40},
    {"rc4_128", {"128", "--use-aes=n", "--modify=none"}, "RC4", 128},
    {"aes_128", {"128", "--use-aes=y", "--extract=n"}, "AES-128", 128},
    {"aes_128_clear_metadata", {"128", "--use-aes=y", "--cleartext-metadata"}, "AES-128", 128},
    {"aes_256", {"256", "--print=none"}, "AES-256", 256},
    {"aes_256_r5", {"256", "--force-R5"}, "AES-256", 256},
    {"ghostscript", {}, "RC4", 128},
};

// qpdf's whole --show-encryption report, compared as text: equal reports mean the same method and
// permissions as qpdf reads them. The empty default opens only files whose user password is empty.
std::string Encryption(const std::string& pdf, const std::string& password = "") {
    return RunChild({"qpdf", "--password=" + password, "--show-encryption", pdf}).output;
}

// The name carries both the case and `objectStreams`, so each combination gets its own file; the
// Ghostscript branch ignores `objectStreams` apart from the name. A failing encryptor is only
// recorded, and the path is still returned.
std::string Encrypt(const TempDir& dir, const EncryptionCase& c, const std::string& user,
                    const std::string& objectStreams) {
    std::string out = dir.File(std::string(c.name) + "-" + objectStreams + ".pdf");
    if (c.method.empty()) {
        EXPECT_EQ(RunChild({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                            "-sOwnerPassword=owner", "-sUserPassword=" + user, "-dEncryptionR=3",
                            "-dKeyLength=128", "-dPermissions=-3904", "-o", out, TAMSEL_SAMPLE_PDF})
                      .exitCode,
                  0);
        return out;
    }
    // qpdf asks for --allow-weak-crypto before it writes RC4 or 40-bit keys, which the RC4 rows
    // need.
    std::vector<std::string> argv = {"qpdf", "--allow-weak-crypto", "--encrypt", user, "owner"};
    argv.insert(argv.end(), c.method.begin(), c.method.end());
    // "--" closes qpdf's encryption options, so the object stream option and the file names are
    // read as ordinary arguments.
    argv.insert(argv.end(), {"--", "--object-streams=" + objectStreams, TAMSEL_SAMPLE_PDF, out});
    EXPECT_EQ(RunChild(argv).exitCode, 0);
    return out;
}

// `options` passes through InLocale, so a caller's standard input, as the password-from-descriptor
// run uses, reaches the child.
ChildResult Optimise(std::vector<std::string> arguments, const ChildOptions& options = {}) {
    arguments.insert(arguments.begin(), {TAMSEL_CLI_PATH, "optimise", "--quiet", "--force"});
    // In Japanese, the window's language: the refusals read as it shows them.
    return RunChild(arguments, InLocale(kJapaneseLocale, options));
}

// gs is needed for the ghostscript row, which every test here runs.
bool Missing() {
    return !MissingPrograms({"qpdf", "pdftoppm", "gs"}).empty();
}

// Seven cases, two object-stream layouts and three modes give 42 encrypted runs, plus one
// --decrypt run per case and layout. Every run writes the same out.pdf, so each check reads the
// file its own run wrote.
TEST(EncryptedFiles, OutputsKeepEncryptionAndPages) {
    if (Missing()) GTEST_SKIP() << "needs qpdf, pdftoppm and gs";
    TempDir dir;
    for (const EncryptionCase& c : kCases) {
        for (const std::string objectStreams : {"preserve", "generate"}) {
            const std::string input = Encrypt(dir, c, "", objectStreams);
            // The input's pages, decrypted by qpdf, are the reference every output is compared
            // with.
            const auto pages = DecryptedPages(dir, input, "in");
            ASSERT_FALSE(pages.empty());
            for (const std::string mode : {"", "--object-streams=generate", "--max"}) {
                std::string trace = c.name;
                trace += " " + objectStreams;
                trace += " " + mode;
                SCOPED_TRACE(trace);
                const std::string output = dir.File("out.pdf");
                // --json is added so the run's report can be parsed for its "encrypted" flag.
                std::vector<std::string> arguments = {input, "-o", output, "--json"};
                if (!mode.empty()) arguments.push_back(mode);
                const ChildResult run = Optimise(arguments);
                ASSERT_EQ(run.exitCode, 0) << run.errors;
                EXPECT_TRUE(nlohmann::json::parse(run.output)["encrypted"].get<bool>());
                EXPECT_EQ(QpdfCheck(output).exitCode, 0) << QpdfCheck(output).report;
                EXPECT_EQ(Encryption(output), Encryption(input));
                EXPECT_EQ(DecryptedPages(dir, output, "out"), pages);
                // The empty user password opens the output without being asked for.
                EXPECT_EQ(RenderPages(dir, output, "direct"), pages);
            }
            // The --decrypt run reads the same input after the modes and must give an unencrypted
            // file with the same pages.
            const std::string clear = dir.File("clear.pdf");
            const ChildResult run = Optimise({"--decrypt", input, "-o", clear});
            ASSERT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_EQ(QpdfCheck(clear).exitCode, 0) << QpdfCheck(clear).report;
            EXPECT_NE(Encryption(clear).find("File is not encrypted"), std::string::npos);
            // With no encryption left, pdftoppm renders the file directly, without qpdf decrypting
            // it first.
            EXPECT_EQ(RenderPages(dir, clear, "clear"), pages);
        }
    }
}

// Beyond handler, algorithm and key size, the permissions number info reports must appear after "P
// = " in qpdf's report of the same file.
TEST(EncryptedFiles, InfoNamesTheEncryption) {
    if (Missing()) GTEST_SKIP() << "needs qpdf, pdftoppm and gs";
    TempDir dir;
    for (const EncryptionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string input = Encrypt(dir, c, "", "preserve");
        const ChildResult info = RunChild({TAMSEL_CLI_PATH, "info", "--json", input});
        ASSERT_EQ(info.exitCode, 0) << info.errors;
        const auto encryption = nlohmann::json::parse(info.output)["encryption"];
        EXPECT_EQ(encryption["handler"], "Standard");
        EXPECT_EQ(encryption["algorithm"], c.algorithm);
        EXPECT_EQ(encryption["keyBits"], c.keyBits);
        const std::string shown = Encryption(input);
        EXPECT_NE(shown.find("P = " + std::to_string(encryption["permissions"].get<int64_t>())),
                  std::string::npos)
            << shown;
    }
    // A file without encryption reports null, not an empty object.
    const ChildResult plain = RunChild({TAMSEL_CLI_PATH, "info", "--json", TAMSEL_SAMPLE_PDF});
    EXPECT_TRUE(nlohmann::json::parse(plain.output)["encryption"].is_null());
}

// The password file ends in a newline, and the run that reads it from descriptor 0 must still open
// the file with "secret".
TEST(EncryptedFiles, UserPasswordIsAskedForAndAccepted) {
    if (Missing()) GTEST_SKIP() << "needs qpdf, pdftoppm and gs";
    TempDir dir;
    const std::string passwordFile = dir.File("password");
    std::ofstream(passwordFile) << "secret\n";
    for (const EncryptionCase& c : {kCases[1], kCases[4], kCases[6]}) {
        SCOPED_TRACE(c.name);
        const std::string input = Encrypt(dir, c, "secret", "generate");
        const std::string output = dir.File("out.pdf");
        // Without --password the run must fail and say that the file is password-protected.
        const ChildResult refused = Optimise({input, "-o", output});
        EXPECT_NE(refused.exitCode, 0);
        EXPECT_NE(refused.errors.find("パスワードで保護されています"), std::string::npos)
            << refused.errors;
        // For a wrong password only the message is checked, not the status.
        const ChildResult wrong = Optimise({"--password", "guess", input, "-o", output});
        EXPECT_NE(wrong.errors.find("パスワードが正しくありません"), std::string::npos)
            << wrong.errors;
        ChildOptions fromFile;
        fromFile.standardInput = passwordFile;
        // The user password, the same password from a descriptor, and the owner password must each
        // open the input. Every output must still need "secret" to read it, so the user password
        // is kept even when the owner password opened the input.
        for (const ChildResult& opened :
             {Optimise({"--password", "secret", input, "-o", output}),
              Optimise({"--password-fd", "0", input, "-o", output}, fromFile),
              Optimise({"--password", "owner", input, "-o", output})}) {
            ASSERT_EQ(opened.exitCode, 0) << opened.errors;
            EXPECT_EQ(Encryption(output, "secret"), Encryption(input, "secret"));
            EXPECT_EQ(RunChild({"qpdf", "--password=secret", "--check", output}).exitCode, 0);
        }
    }
}

// pdffonts reporting Type 1C shows that fonts were converted. qpdf decrypts every stream of an
// encrypted file, so the pages would not match if the new font streams had been left in the clear.
TEST(EncryptedFiles, ConvertedFontProgramsAreEncrypted) {
    if (Missing() || !MissingPrograms({"pdflatex", "pdffonts"}).empty()) {
        GTEST_SKIP() << "needs qpdf, pdftoppm, gs, pdflatex and pdffonts";
    }
    TempDir dir;
    // pdflatex embeds Type 1 fonts, which the strongest run writes as CFF.
    WriteFile(dir.File("fonts.tex"),
              "\\documentclass{article}\\begin{document}Plain \\textbf{bold} $x^2$"
              "\\end{document}\n");
    // pdflatex writes fonts.pdf into the temporary folder, where the loop below reads it.
    ASSERT_TRUE(RunChild({"pdflatex", "-interaction=batchmode", "-output-directory",
                          dir.Path().string(), dir.File("fonts.tex")})
                    .Exited(0));
    // Both key lengths use AES: 128 bits with --use-aes=y, and 256 bits, for which qpdf always
    // uses AES.
    for (const std::string keyLength : {"128", "256"}) {
        SCOPED_TRACE(keyLength);
        const std::string input = dir.File("fonts-" + keyLength + ".pdf");
        std::vector<std::string> encrypt = {"qpdf", "--encrypt", "", "owner", keyLength};
        if (keyLength == "128") encrypt.emplace_back("--use-aes=y");
        encrypt.insert(encrypt.end(), {"--", dir.File("fonts.pdf"), input});
        ASSERT_EQ(RunChild(encrypt).exitCode, 0);
        const std::string output = dir.File("out.pdf");
        const ChildResult run = Optimise({input, "-o", output, "--max"});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_NE(RunChild({"pdffonts", output}).output.find("Type 1C"), std::string::npos);
        EXPECT_EQ(QpdfCheck(output).exitCode, 0) << QpdfCheck(output).report;
        EXPECT_EQ(DecryptedPages(dir, output, "out"), DecryptedPages(dir, input, "in"));
        // With an empty user password, pdftoppm must also open the output itself and draw the same
        // pages.
        EXPECT_EQ(RenderPages(dir, output, "direct"), DecryptedPages(dir, input, "in"));
    }
}

}  // namespace
}  // namespace tamsel::test
