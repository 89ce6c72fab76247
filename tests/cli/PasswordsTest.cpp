// Passwords as people type them: files encrypted by qpdf open with a password typed in UTF-8
// whatever form the revision stores (SASLprep for AES-256, PDFDocEncoding before), one password
// for a batch leaves its unprotected files open, /Perms that disagrees with /P is reported, and
// the terminal is asked without echo when no password was given.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Locales.h"
#include "support/PdfOracle.h"

namespace tamsel::test {
namespace {

using Json = nlohmann::json;

// qpdf's --encrypt arguments after the passwords, by revision.
const std::vector<std::string> kRevision6 = {"256"};
const std::vector<std::string> kRevision4 = {"128", "--use-aes=y"};
const std::vector<std::string> kRevision3 = {"128", "--use-aes=n"};
const std::vector<std::string> kRevision2 = {"40"};

// `user` as qpdf stores it: as given for revision 6, in PDFDocEncoding where it can before.
std::string Encrypt(const TempDir& dir, const std::string& name, const std::string& user,
                    const std::vector<std::string>& method) {
    std::string out = dir.File(name + ".pdf");
    std::vector<std::string> argv = {"qpdf", "--allow-weak-crypto", "--encrypt", user, "owner"};
    argv.insert(argv.end(), method.begin(), method.end());
    argv.insert(argv.end(), {"--", TAMSEL_SAMPLE_PDF, out});
    EXPECT_EQ(RunChild(argv).exitCode, 0) << name;
    return out;
}

ChildResult Info(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {TAMSEL_CLI_PATH, "info", "--json"});
    return RunChild(arguments);
}

bool Missing() {
    return !MissingPrograms({"qpdf", TAMSEL_SYSTEM_PYTHON}).empty();
}

struct TypedCase {
    const char* name;
    const std::vector<std::string>* method;
    std::string stored;  // the password given to qpdf
    std::string typed;   // the password given to tamsel-cli
    bool opens;
};

TEST(Passwords, TypedPasswordsOpenInTheFormTheirRevisionStores) {
    if (Missing()) GTEST_SKIP() << "needs qpdf";
    const TypedCase cases[] = {
        // A writer that applies SASLprep stores "fi" for the ligature.
        {"r6_ligature_typed", &kRevision6, "fi", "\uFB01", true},
        {"r6_ligature_prepared", &kRevision6, "fi", "fi", true},
        // qpdf stores the ligature as it is: the bytes as given open it.
        {"r6_ligature_stored", &kRevision6, "\uFB01", "\uFB01", true},
        {"r6_no_break_space", &kRevision6, "a b", "a\u00A0b", true},
        {"r6_other_word", &kRevision6, "fi", "fl", false},
        {"r4_latin1", &kRevision4, "caf\u00E9", "caf\u00E9", true},
        {"r3_latin1", &kRevision3, "caf\u00E9", "caf\u00E9", true},
        {"r2_euro", &kRevision2, "\u20ACuro", "\u20ACuro", true},
        // Not in PDFDocEncoding: qpdf stores the UTF-8 bytes, which open it.
        {"r4_japanese", &kRevision4, "\u79D8\u5BC6", "\u79D8\u5BC6", true},
        {"r3_other_accent", &kRevision3, "caf\u00E9", "caf\u00E8", false},
    };
    TempDir dir;
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = Encrypt(dir, c.name, c.stored, *c.method);
        const ChildResult info = Info({"--password", c.typed, input});
        const Json summary = Json::parse(info.output);
        EXPECT_EQ(summary["ok"].get<bool>(), c.opens) << info.output;
        if (c.opens) {
            EXPECT_EQ(summary["pageCount"],
                      Json::parse(Info({TAMSEL_SAMPLE_PDF}).output)["pageCount"]);
        } else {
            EXPECT_NE(summary["error"].get<std::string>().find("wrong"), std::string::npos);
        }
    }
    // The optimised copy of a file opened by the converted password opens in qpdf with it.
    const std::string input = dir.File("r4_latin1.pdf");
    const std::string output = dir.File("out.pdf");
    const ChildResult run = RunChild(
        {TAMSEL_CLI_PATH, "optimise", "--quiet", "--password", "caf\u00E9", input, "-o", output});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(RunChild({"qpdf", "--password=caf\u00E9", "--check", output}).exitCode, 0);
}

TEST(Passwords, OnePasswordForABatchLeavesUnprotectedFilesOpen) {
    if (Missing()) GTEST_SKIP() << "needs qpdf";
    TempDir dir;
    const std::vector<std::string> files = {Encrypt(dir, "protected", "secret", kRevision6),
                                            Encrypt(dir, "open", "", kRevision4)};
    const ChildResult info = Info({"--password", "secret", files[0], files[1]});
    EXPECT_EQ(info.exitCode, 0) << info.output;
    const std::string outputs = dir.File("out");
    std::filesystem::create_directory(outputs);
    const ChildResult run =
        RunChild({TAMSEL_CLI_PATH, "optimise", "--quiet", "--json", "--password", "secret",
                  files[0], files[1], "--output-dir", outputs});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    for (const auto& [name, password] : {std::pair{"protected.pdf", "secret"}, {"open.pdf", ""}}) {
        SCOPED_TRACE(name);
        const std::string output = (std::filesystem::path(outputs) / name).string();
        EXPECT_EQ(
            RunChild({"qpdf", std::string("--password=") + password, "--check", output}).exitCode,
            0);
    }
}

TEST(Passwords, PermsThatDisagreeWithPAreReported) {
    if (Missing()) GTEST_SKIP() << "needs qpdf";
    TempDir dir;
    const std::string input = Encrypt(dir, "agree", "", {"256", "--print=none"});
    // /P edited in place (same length, the offsets stay): /Perms still holds the old value.
    std::string bytes = ReadFile(input);
    const size_t p = bytes.find("/P -");
    ASSERT_NE(p, std::string::npos);
    const std::string edited = dir.File("disagree.pdf");
    bytes[p + 4] = bytes[p + 4] == '1' ? '2' : '1';
    WriteFile(edited, bytes);
    for (const auto& [file, mismatch] : {std::pair{input, false}, std::pair{edited, true}}) {
        SCOPED_TRACE(file);
        const ChildResult info = Info({file});
        ASSERT_EQ(info.exitCode, 0) << info.output;
        EXPECT_EQ(Json::parse(info.output)["encryption"]["permissionsMismatch"], mismatch);
        const std::string text = RunChild({TAMSEL_CLI_PATH, "info", file}).output;
        EXPECT_EQ(text.find("/Perms does not match /P") != std::string::npos, mismatch) << text;
    }
}

// Runs tamsel-cli on a pseudo-terminal that answers with `answer` once `prompt` shows.
Json OnTerminal(const std::string& answer, std::vector<std::string> arguments,
                const char* locale = "C.UTF-8", const std::string& prompt = "Password: ") {
    arguments.insert(arguments.begin(), {TAMSEL_SYSTEM_PYTHON, "-I", TAMSEL_PROMPT_SCRIPT, prompt,
                                         answer, TAMSEL_CLI_PATH});
    const ChildResult run = RunChild(arguments, InLocale(locale));
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    return Json::parse(run.output);
}

TEST(Passwords, TerminalIsAskedWithoutEcho) {
    if (Missing()) GTEST_SKIP() << "needs qpdf and python3";
    TempDir dir;
    const std::string input = Encrypt(dir, "protected", "s3cret", kRevision6);
    struct {
        const char* locale;
        const char* prompt;
        std::vector<std::string> arguments;
    } const cases[] = {
        {"C.UTF-8", "Password: ", {"info", "--json", input}},
        {kJapaneseLocale, "パスワード: ", {"optimise", input, "-o", dir.File("out.pdf")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const Json run = OnTerminal("s3cret", c.arguments, c.locale, c.prompt);
        EXPECT_EQ(run["status"], 0) << run.dump();
        const std::string terminal = run["terminal"];
        EXPECT_NE(terminal.find(c.prompt), std::string::npos) << terminal;
        EXPECT_EQ(terminal.find("s3cret"), std::string::npos) << terminal;
        EXPECT_TRUE(run["echoes"].get<bool>());
    }
    EXPECT_EQ(RunChild({"qpdf", "--password=s3cret", "--check", dir.File("out.pdf")}).exitCode, 0);
    // A file that opens without a password asks nothing.
    const Json open = OnTerminal("unused", {"info", "--json", TAMSEL_SAMPLE_PDF});
    EXPECT_EQ(open["status"], 0);
    EXPECT_EQ(open["terminal"].get<std::string>().find("Password"), std::string::npos);
}

TEST(Passwords, InterruptedQuestionGivesTheTerminalBack) {
    if (Missing()) GTEST_SKIP() << "needs qpdf and python3";
    TempDir dir;
    const std::string input = Encrypt(dir, "protected", "s3cret", kRevision4);
    // info keeps SIGINT's default action and dies of it; optimise cancels the batch.
    const Json info = OnTerminal("--interrupt", {"info", input});
    EXPECT_EQ(info["status"], -SIGINT) << info.dump();
    EXPECT_TRUE(info["echoes"].get<bool>());
    const Json optimise = OnTerminal("--interrupt", {"optimise", input, "-o", dir.File("o.pdf")});
    EXPECT_EQ(optimise["status"], 128 + SIGINT) << optimise.dump();
    EXPECT_TRUE(optimise["echoes"].get<bool>());
}

}  // namespace
}  // namespace tamsel::test
