// Every message of tamsel-cli in its two languages: Japanese under a ja locale, English under
// every other (C here). One row per message: how to make the program say it, and the line it
// must then print in each language. Paths in the rows stand as {in}, {out} and {dir}.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "UpdatedDocument.h"
#include "support/ChildProcess.h"
#include "support/Locales.h"
#include "support/PdfBuilder.h"
#include "support/SignedDocument.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// One message to check: `prepare` runs in a fresh directory that already holds in.pdf, `args`
// follow the program's path, and one output line must equal the expected text.
struct Row {
    const char* name;
    std::function<void(const TempDir&)> prepare;  // files the trigger needs besides {in}
    // May hold {in}, {out} and {dir}, which `Filled` replaces with this run's paths.
    std::vector<std::string> args;
    // A whole line of stdout or stderr, after its placeholders too are filled.
    std::string japanese;
    std::string english;
};

// Each placeholder is replaced at every place it occurs, {in} first, then {out}, then {dir}; e.g.
// "{dir}/none" becomes the temporary directory's path followed by "/none".
std::string Filled(std::string text, const TempDir& dir) {
    const std::pair<std::string, std::string> names[] = {{"{in}", dir.File("in.pdf")},
                                                         {"{out}", dir.File("out.pdf")},
                                                         {"{dir}", dir.Path().string()}};
    for (const auto& [key, value] : names) {
        // The search restarts from the beginning after each replacement.
        for (size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), value);
    }
    return text;
}

// Splits on newlines only; a final newline adds no empty line and a carriage return would stay in
// its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void SaveUpdated(const TempDir& dir, const std::string& name) {
    test::UpdatedDocument().Save(dir.File(name));
}

// For rows whose message comes from the arguments alone.
void Nothing(const TempDir&) {}
// Any existing file at out.pdf makes a run without --force refuse and a run with --skip-existing
// skip.
void OutputExists(const TempDir& dir) {
    test::WriteFile(dir.File("out.pdf"), "old");
}
// A folder standing where the output file should go.
void OutputIsAFolder(const TempDir& dir) {
    fs::create_directory(dir.File("out.pdf"));
}
// A second input, so that -o is given two of them.
void SecondInput(const TempDir& dir) {
    SaveUpdated(dir, "two.pdf");
}
// sub/in.pdf has the same base name as in.pdf, so with --output-dir both would be written to
// outs/in.pdf.
void SameNameElsewhere(const TempDir& dir) {
    fs::create_directory(dir.File("sub"));
    fs::create_directory(dir.File("outs"));
    SaveUpdated(dir, "sub/in.pdf");
}
// The listed name climbs out of the working directory, so its output would fall outside outs.
void ListLeavingTheFolder(const TempDir& dir) {
    test::WriteFile(dir.File("list.txt"), "../in.pdf\n");
    fs::create_directory(dir.File("outs"));
}
// The link's path differs from the input's, yet it leads to the same file.
void LinkToInput(const TempDir& dir) {
    fs::create_symlink(dir.File("in.pdf"), dir.File("link.pdf"));
}
void SignedInput(const TempDir& dir) {
    test::SaveSignedDocument(dir, "signed.pdf");
}

// The input without its end marker: damaged, refused unless repaired.
void DamagedInput(const TempDir& dir) {
    // Everything from the last "%%EOF" to the end is cut, leaving the rest of the file as it was.
    std::string bytes = test::ReadFile(dir.File("in.pdf"));
    bytes.erase(bytes.rfind("%%EOF"));
    test::WriteFile(dir.File("damaged.pdf"), bytes);
}
// A PDF file of a fair size whose one object is no catalogue: nothing for repair to build on.
void BeyondRepair(const TempDir& dir) {
    // 128 copies of an 8-byte word, 1024 bytes of comment, so the file is not refused merely for
    // being tiny.
    std::string padding;
    for (int i = 0; i < 128; ++i) padding += "padding ";
    test::WriteFile(dir.File("hollow.pdf"),
                    "%PDF-1.4\n% " + padding + "\n1 0 obj\n<< /Type /Font >>\nendobj\n%%EOF\n");
}
// The input encrypted by qpdf with AES-256 and the user password "secret".
void EncryptedInput(const TempDir& dir) {
    // qpdf's --encrypt takes the user password, the owner password and the key length: here
    // "secret", "owner", 256.
    const test::ChildResult made =
        test::RunChild({"qpdf", "--encrypt", "secret", "owner", "256", "--", dir.File("in.pdf"),
                        dir.File("locked.pdf")});
    // An ASSERT in this void helper returns from the helper only; the row still runs and then
    // misses its expected line.
    ASSERT_EQ(made.exitCode, 0) << made.Describe();
}

// The input rewritten by qpdf with object streams and a cross-reference stream, which is its last
// object: the last `key` in it (one of that stream's) overwritten by `replacement`.
void ModernInputChanged(const TempDir& dir, const std::string& key,
                        const std::string& replacement) {
    const test::ChildResult made = test::RunChild(
        {"qpdf", "--object-streams=generate", dir.File("in.pdf"), dir.File("modern.pdf")});
    ASSERT_EQ(made.exitCode, 0) << made.Describe();
    std::string bytes = test::ReadFile(dir.File("modern.pdf"));
    // The last occurrence is sought because qpdf writes the cross-reference stream last, so that
    // occurrence belongs to its dictionary.
    const size_t at = bytes.rfind(key);
    ASSERT_NE(at, std::string::npos) << key;
    // Exactly as many bytes are overwritten as the replacement holds, so no later byte moves and
    // every offset in the file stays right.
    bytes.replace(at, replacement.size(), replacement);
    test::WriteFile(dir.File("changed.pdf"), bytes);
}
void CrossReferenceStreamTooWide(const TempDir& dir) {
    // The replacement gives the cross-reference stream fields 1, 1 and 9 bytes wide, which the
    // program refuses with the /W message for object 6.
    ModernInputChanged(dir, "/W [ ", "/W [ 1 1 9 ]");
}
void CrossReferenceStreamInJpeg(const TempDir& dir) {
    // The two trailing spaces bring "/DCTDecode" to the 12 bytes of "/FlateDecode", so the 20-byte
    // key is overwritten byte for byte.
    ModernInputChanged(dir, "/Filter /FlateDecode", "/Filter /DCTDecode  ");
}

const std::string kRunHelp = "Run with --help for more information.";

std::vector<Row> Rows() {
    // One trigger may serve several rows: "frobnicate" prints both the unknown command and the
    // advice, and one plain optimise run prints each report line checked here; the counts of 1
    // come from the updated document.
    return {
        {"unknown command",
         Nothing,
         {"frobnicate"},
         "tamsel-cli: 不明なコマンドです: frobnicate",
         "tamsel-cli: unknown command: frobnicate"},
        {"no command",
         Nothing,
         {},
         "tamsel-cli: コマンド (info または optimise) を指定してください",
         "tamsel-cli: name a command: info or optimise"},
        {"how to get help",
         Nothing,
         {"frobnicate"},
         "詳しくは --help を付けて実行してください。",
         kRunHelp},
        {"unknown option",
         Nothing,
         {"optimise", "--frob", "{in}"},
         "tamsel-cli: 不明なオプションです: --frob",
         "tamsel-cli: unknown option: --frob"},
        {"option without its value",
         Nothing,
         {"optimise", "{in}", "-o"},
         "tamsel-cli: --output には値が必要です",
         "tamsel-cli: --output needs a value"},
        {"option given twice",
         Nothing,
         {"optimise", "{in}", "-o", "{out}", "-o", "{out}"},
         "tamsel-cli: --output は1回だけ指定できます",
         "tamsel-cli: --output may be given once only"},
        {"value that is no number",
         Nothing,
         {"optimise", "--password-fd", "three", "{in}", "-o", "{out}"},
         "tamsel-cli: --password-fd: three は指定できる値ではありません",
         "tamsel-cli: --password-fd: three is not a value it takes"},
        {"unknown option before a missing file",
         Nothing,
         {"info", "--frob"},
         "tamsel-cli: 不明なオプションです: --frob",
         "tamsel-cli: unknown option: --frob"},
        {"no file to examine",
         Nothing,
         {"info"},
         "tamsel-cli: FILE を指定してください",
         "tamsel-cli: FILE is required"},
        {"no files at once",
         Nothing,
         {"optimise", "-j", "0", "{in}", "-o", "{out}"},
         "tamsel-cli: --jobs: 1 以上の整数を指定してください (0 は使えません)",
         "tamsel-cli: --jobs: needs a whole number from 1 up, not 0"},
        {"unknown object stream mode",
         Nothing,
         {"optimise", "--object-streams", "sometimes", "{in}", "-o", "{out}"},
         "tamsel-cli: --object-streams: sometimes は preserve, generate, disable のいずれでもありま"
         "せん",
         "tamsel-cli: --object-streams: sometimes is not one of preserve, generate, disable"},
        {"output folder missing",
         Nothing,
         {"optimise", "{in}", "--output-dir", "{dir}/none"},
         "tamsel-cli: --output-dir: {dir}/none は既存のフォルダーではありません",
         "tamsel-cli: --output-dir: {dir}/none is not an existing folder"},
        {"help's usage",
         Nothing,
         {"optimise", "--help"},
         "使い方: tamsel-cli optimise [オプション] [INPUT...]",
         "Usage: tamsel-cli optimise [OPTIONS] [INPUT...]"},
        {"help's description",
         Nothing,
         {"--help"},
         "Tamsel はPDFファイルの構造を書き直して小さくします。",
         "Tamsel makes PDF files smaller by rewriting their structure."},
        {"completed report",
         Nothing,
         {"optimise", "{in}", "-o", "{out}"},
         "% 最適化が完了しました。",
         "% Optimisation completed."},
        {"sections removed",
         Nothing,
         {"optimise", "{in}", "-o", "{out}"},
         " ・1個の相互参照テーブルを削除しました。",
         " - Cross-reference tables removed: 1."},
        {"unused objects removed",
         Nothing,
         {"optimise", "{in}", "-o", "{out}"},
         " ・1個の未使用オブジェクトを削除しました。",
         " - Unused objects removed: 1."},
        {"metadata removed",
         Nothing,
         {"optimise", "{in}", "-o", "{out}"},
         " ・文書メタデータを削除しました。",
         " - Removed the document metadata."},
        {"strongest run's streams",
         Nothing,
         {"optimise", "--max", "{in}", "-o", "{out}"},
         " ・0個のストリームを再圧縮しました (0 バイト減少)。",
         " - Streams recompressed: 0 (0 bytes less)."},
        {"existing output skipped",
         OutputExists,
         {"optimise", "--skip-existing", "{in}", "-o", "{out}"},
         "{out} は既にあります。スキップしました",
         "{out} exists; skipped"},
        {"existing output kept",
         OutputExists,
         {"optimise", "{in}", "-o", "{out}"},
         "{out}: 既にあります。置き換えるには --force を指定してください",
         "{out}: exists; use --force to replace it"},
        {"output is a folder",
         OutputIsAFolder,
         {"optimise", "{in}", "-o", "{out}"},
         "{out}: この名前はフォルダーなど、ファイルではないものに使われています。別名で保存してく"
         "ださい。",
         "{out}: This name belongs to a folder or something else that is not a file. Save under "
         "another name."},
        {"output is the input",
         Nothing,
         {"optimise", "--force", "{in}", "-o", "{in}"},
         "{in}: 出力先が入力ファイルと同じため、入力ファイルを上書きしてしまいます。別名で保存して"
         "ください。",
         "{in}: The output would overwrite the input. Save under another name."},
        {"output is the input through a link",
         LinkToInput,
         {"optimise", "{in}", "-o", "{dir}/link.pdf"},
         "{dir}/link.pdf: 出力先が入力ファイルと同じため、入力ファイルを上書きしてしまいます。別名"
         "で保存してください。",
         "{dir}/link.pdf: The output would overwrite the input. Save under another name."},
        {"output is the input spelt otherwise",
         Nothing,
         {"optimise", "--force", "in.pdf", "-o", "./in.pdf"},
         "./in.pdf: 出力先が入力ファイルと同じため、入力ファイルを上書きしてしまいます。別名で保存"
         "してください。",
         "./in.pdf: The output would overwrite the input. Save under another name."},
        {"output folder missing for -o",
         Nothing,
         {"optimise", "{in}", "-o", "{dir}/no/out.pdf"},
         "{dir}/no/out.pdf: 保存先のフォルダーがありません。別の場所に保存してください。",
         "{dir}/no/out.pdf: The destination folder does not exist. Save somewhere else."},
        {"one output for two inputs",
         SameNameElsewhere,
         {"optimise", "{in}", "{dir}/sub/in.pdf", "--output-dir", "{dir}/outs"},
         "{dir}/outs/in.pdf: 既に {in} の出力先です",
         "{dir}/outs/in.pdf: already the output of {in}"},
        {"missing input",
         Nothing,
         {"optimise", "{dir}/none.pdf", "-o", "{out}"},
         "{dir}/none.pdf: ファイル \"{dir}/none.pdf\" を開けません: "
         "そのようなファイルやディレクトリはありません",
         "{dir}/none.pdf: Cannot open file \"{dir}/none.pdf\": No such file or directory"},
        {"listed name outside the output folder",
         ListLeavingTheFolder,
         {"optimise", "--files-from", "{dir}/list.txt", "--output-dir", "{dir}/outs"},
         "../in.pdf: ../in.pdf は {dir}/outs の下に置けません",
         "../in.pdf: ../in.pdf has no place under {dir}/outs"},
        {"list that cannot be read",
         Nothing,
         {"optimise", "--files-from", "{dir}/none.txt", "--output-dir", "{dir}"},
         "tamsel-cli: 一覧 {dir}/none.txt を読み込めません",
         "tamsel-cli: cannot read the list {dir}/none.txt"},
        {"forcing and skipping",
         Nothing,
         {"optimise", "--force", "--skip-existing", "{in}", "-o", "{out}"},
         "tamsel-cli: --force か --skip-existing のどちらかを指定してください",
         "tamsel-cli: give either --force or --skip-existing"},
        {"-o for several inputs",
         SecondInput,
         {"optimise", "{in}", "{dir}/two.pdf", "-o", "{out}"},
         "tamsel-cli: -o には入力を1つだけ指定できます。複数のときは --output-dir を使ってください",
         "tamsel-cli: -o takes exactly one input; use --output-dir for several"},
        {"signed file refused",
         SignedInput,
         {"optimise", "{dir}/signed.pdf", "-o", "{out}"},
         "{dir}/signed.pdf: このファイルには電子署名があります。最適化すると署名が無効になるため、"
         "最適化しませんでした。",
         "{dir}/signed.pdf: This file is digitally signed. Optimising it would invalidate the "
         "signatures, so it was not optimised."},
        {"damaged file refused with the advice",
         DamagedInput,
         {"optimise", "{dir}/damaged.pdf", "-o", "{out}"},
         "{dir}/damaged.pdf: %%EOFがありません。 (ファイルが壊れています。--repair "
         "でオブジェクトの表"
         "を作り直せます)",
         "{dir}/damaged.pdf: %%EOF is missing. (the file is damaged; --repair rebuilds its table "
         "of "
         "objects)"},
        {"damaged file that repair cannot mend",
         BeyondRepair,
         {"optimise", "--repair", "{dir}/hollow.pdf", "-o", "{out}"},
         "{dir}/hollow.pdf: 修復できませんでした: ページツリーのある文書カタログが見つかりません。 "
         "(ファイルが --repair でも直せないほど壊れています)",
         "{dir}/hollow.pdf: Could not repair: no document catalogue with a page tree was found. "
         "(the file is damaged beyond what --repair mends)"},
        {"damaged file repaired",
         DamagedInput,
         {"optimise", "--repair", "{dir}/damaged.pdf", "-o", "{out}"},
         " ・壊れていたファイルを修復しました (%%EOFがありません。)。",
         " - Repaired the damaged file (%%EOF is missing.)."},
        {"damaged file examined after repair",
         DamagedInput,
         {"info", "--repair", "{dir}/damaged.pdf"},
         "  修復:                   %%EOFがありません。",
         "  repaired:            %%EOF is missing."},
        {"summary's labels",
         Nothing,
         {"info", "{in}"},
         "  総ページ数:             1",
         "  pages:               1"},
        {"summary's answers",
         Nothing,
         {"info", "{in}"},
         "  暗号化:                 いいえ",
         "  encrypted:           no"},
        {"cross-reference stream with fields too wide",
         CrossReferenceStreamTooWide,
         {"info", "{dir}/changed.pdf"},
         "{dir}/changed.pdf: 相互参照ストリーム (オブジェクト 6) の /W が不正です。 (ファイルが壊れ"
         "ています。--repair でオブジェクトの表を作り直せます)",
         "{dir}/changed.pdf: The /W of the cross-reference stream (object 6) is invalid. (the file "
         "is damaged; --repair rebuilds its table of objects)"},
        {"structure stream with a filter not supported",
         CrossReferenceStreamInJpeg,
         {"info", "{dir}/changed.pdf"},
         "{dir}/changed.pdf: オブジェクト 6 のストリームのフィルタには対応していません。 (ファイル"
         "が壊れています。--repair でオブジェクトの表を作り直せます)",
         "{dir}/changed.pdf: The stream of object 6 has a filter that is not supported. (the file "
         "is damaged; --repair rebuilds its table of objects)"},
        {"password needed",
         EncryptedInput,
         {"optimise", "{dir}/locked.pdf", "-o", "{out}"},
         "{dir}/locked.pdf: このファイルはパスワードで保護されています。パスワードを指定してくださ"
         "い。",
         "{dir}/locked.pdf: This file is protected by a password. Give the password."},
        {"wrong password",
         EncryptedInput,
         {"optimise", "--password", "guess", "{dir}/locked.pdf", "-o", "{out}"},
         "{dir}/locked.pdf: パスワードが正しくありません。",
         "{dir}/locked.pdf: The password is wrong."},
        {"password descriptor that cannot be read",
         Nothing,
         {"optimise", "--password-fd", "99", "{in}", "-o", "{out}"},
         "tamsel-cli: ファイル記述子からパスワードを読み込めません",
         "tamsel-cli: cannot read the password from its descriptor"},
        {"encryption kept",
         EncryptedInput,
         {"optimise", "--password", "secret", "{dir}/locked.pdf", "-o", "{out}"},
         " ・暗号化は入力ファイルのまま保持しました。",
         " - Kept the input's encryption."},
        {"strongest run's images",
         Nothing,
         {"optimise", "--max", "{in}", "-o", "{out}"},
         " ・うち0個の画像を再圧縮しました (0 バイト減少)。",
         " - Of these, images recompressed: 0 (0 bytes less)."},
        {"signatures voided",
         SignedInput,
         {"optimise", "--allow-signed", "{dir}/signed.pdf", "-o", "{out}"},
         " ・電子署名は無効になりました。",
         " - The file's digital signatures are no longer valid."},
    };
}

TEST(Messages, EveryMessageInBothLanguages) {
    // Without the Japanese locale half of every row could not be checked, so the whole test is
    // skipped.
    if (!test::LocaleExists(test::kJapaneseLocale)) {
        GTEST_SKIP() << "the locale ja_JP.UTF-8 is missing (scripts/deps makes it)";
    }
    // Each row runs once per language, each time in a fresh directory, so an out.pdf left by the
    // Japanese run cannot trigger "exists" in the English one.
    for (const Row& row : Rows()) {
        for (const auto& [locale, expected] :
             {std::pair{test::kJapaneseLocale, row.japanese}, std::pair{"C", row.english}}) {
            TempDir dir;
            // in.pdf is saved before `prepare`, since several preparations read or link it.
            SaveUpdated(dir, "in.pdf");
            row.prepare(dir);
            std::vector<std::string> argv = {TAMSEL_CLI_PATH};
            for (const std::string& arg : row.args) argv.push_back(Filled(arg, dir));
            test::ChildOptions options;
            // Running inside the directory lets relative arguments such as in.pdf and ./in.pdf in
            // "output is the input spelt otherwise" resolve to the saved input.
            options.workingDirectory = dir.Path().string();
            const test::ChildResult run = test::RunChild(argv, test::InLocale(locale, options));
            // Stdout and stderr lines are pooled, so a message counts on either stream and in any
            // position.
            std::vector<std::string> lines = Lines(run.output);
            const std::vector<std::string> errors = Lines(run.errors);
            lines.insert(lines.end(), errors.begin(), errors.end());
            // The expected line is filled too, since many messages quote the paths given.
            EXPECT_NE(std::find(lines.begin(), lines.end(), Filled(expected, dir)), lines.end())
                << row.name << " in " << locale << ": " << run.Describe();
        }
    }
}

// The parser's own texts never show: no ranges of numbers, no tables of choices.
TEST(Messages, TheHelpIsOurs) {
    for (const char* locale : {test::kJapaneseLocale, "C"}) {
        const test::ChildResult run =
            test::RunChild({TAMSEL_CLI_PATH, "optimise", "--help"}, test::InLocale(locale));
        ASSERT_TRUE(run.Exited(0)) << run.Describe();
        // Each of these fragments appears only in the parser's own type and range annotations, so
        // none of them may reach the help.
        for (const char* foreign : {"ENUM", "->", "POSITIVE", "TEXT", "UINT", "[0 - "}) {
            EXPECT_EQ(run.output.find(foreign), std::string::npos) << foreign << "\n" << run.output;
        }
    }
}

// The terminal columns of a text of ASCII and Japanese: a character of three UTF-8 bytes (all
// of the help's Japanese) takes two columns.
size_t Columns(const std::string& text) {
    // A lead byte 1110xxxx starts a three-byte character counted as two columns; every other byte
    // counts as one. E.g. "使い方: " is 11 bytes and 8 columns.
    size_t columns = 0;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const bool wide = (lead & 0xF0) == 0xE0;
        columns += wide ? 2 : 1;
        at += wide ? 3 : 1;
    }
    return columns;
}

// The column where the help's descriptions begin on each of its lines that has one.
std::vector<size_t> DescriptionColumns(const std::string& help) {
    // Collects one column per described line, so the caller can demand they all match.
    std::vector<size_t> columns;
    for (const std::string& line : Lines(help)) {
        // Only lines indented by two spaces hold options or commands; headings and the usage line
        // are passed over.
        if (!line.starts_with("  ")) continue;
        const size_t text = line.find_first_not_of(' ');
        if (text == std::string::npos) continue;
        // A description under a long name, or a further line of a description.
        if (text > 2) {
            columns.push_back(text);
            continue;
        }
        // The first run of two spaces after the name ends the name; a name with single spaces
        // inside stays whole.
        const size_t gap = line.find("  ", text);
        if (gap == std::string::npos) continue;
        // The columns of everything before the description are counted, so a Japanese name counts
        // its width as shown; e.g. "  --force  置き換え" gives 11.
        columns.push_back(Columns(line.substr(0, line.find_first_not_of(' ', gap))));
    }
    return columns;
}

// CLI11 pads the names by bytes; a Japanese name took three bytes a character where the terminal
// shows two columns, and pushed its description out of line.
TEST(Messages, TheHelpsDescriptionsLineUpInBothLanguages) {
    // Both languages and all three help screens: the main one, info's and optimise's.
    for (const char* locale : {test::kJapaneseLocale, "C"}) {
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--help"}, {"info", "--help"}, {"optimise", "--help"}}) {
            std::vector<std::string> argv = {TAMSEL_CLI_PATH};
            argv.insert(argv.end(), args.begin(), args.end());
            const test::ChildResult run = test::RunChild(argv, test::InLocale(locale));
            ASSERT_TRUE(run.Exited(0)) << run.Describe();
            const std::vector<size_t> columns = DescriptionColumns(run.output);
            // At least two described lines are needed for the comparison to mean anything.
            ASSERT_GE(columns.size(), 2u) << run.output;
            for (size_t column : columns) {
                // Every description must start in the same column as the first one found.
                EXPECT_EQ(column, columns.front()) << locale << " " << args.front() << "\n"
                                                   << run.output;
            }
        }
    }
}

}  // namespace
}  // namespace tamsel
