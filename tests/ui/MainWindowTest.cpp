/*
 * Drives the main window through the WindowTest fixture and checks what the user sees: the
 * caption, the text pane, the Run button and menu item, message boxes, the progress window, the
 * file dialogs, the stored settings and the fonts. Each test opens or drops files, or runs to a
 * chosen output, and compares a WindowState or the pane lines with values built by small helpers
 * such as LoadedPane and FailedPane. The reason shown for a refused file is taken from the
 * command-line tool, so the window and tamsel-cli must word it alike. Several tests hook the first
 * valueChanged of the progress bar to act in the middle of a run. Others restart the windows with
 * StartWindows to see what the settings file kept.
 */
#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <utility>

#include "ShellLinkBuilder.h"
#include "WindowFixture.h"
#include "optimiser/TamselReport.h"
#include "platform/Exceptions.h"
#include "support/ChildProcess.h"
#include "support/PdfOracle.h"
#include "ui/Application.h"
#include "ui/MemoLines.h"
#include "ui/OpenRefusal.h"

namespace tamsel::test {
namespace {

namespace fs = std::filesystem;

// Frames the failure and encryption blocks in the pane. FailedPane and kEncryptedPane put it
// before and after their message lines, so changing it changes every expected failure pane.
const std::string kSeparator = "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=";

// Expected pane after a successful load: an empty first line, the loaded line with the name
// exactly as passed in, then the hint to use the Run menu. Callers pass the bare file name, the
// same one the caption shows, not a path.
std::vector<std::string> LoadedPane(const std::string& name) {
    return {"", "% " + name + " の読み込みが完了しました。",
            "% 最適化するにはメニューの「実行」を選択してください。"};
}
// Expected pane for a refused file: a blank line, the separator, a fixed sentence, a line built
// from reason, and the separator again. Unlike kEncryptedPane it has no trailing blank line.
std::vector<std::string> FailedPane(const std::string& reason) {
    return {"", kSeparator, " このファイルは破損しているか対応できない形式です。",
            " 理由 : " + reason, kSeparator};
}

// The reason tamsel-cli gives for refusing the file: the "error" of its JSON line.
std::string CliReason(const std::string& path, const std::string& scratch) {
    ChildOptions options;
    // Sets a Japanese locale, so the command line gives its reason in the language the window
    // shows.
    options.environment = {{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}};
    // Only the JSON text printed by the command is searched afterwards. Whether scratch gets
    // written plays no part in the result.
    const ChildResult run =
        RunChild({TAMSEL_CLI, "optimise", path, "-o", scratch, "--json", "--force"}, options);
    const std::string key = "\"error\":\"";
    // If the command succeeded there is no error key, and the returned text makes the comparison
    // fail with the whole output in the failure message.
    const size_t start = run.output.find(key);
    if (start == std::string::npos) return "no error in " + run.output;
    // The reason runs to the next double quote, found by plain search and not by JSON parsing. If
    // there is none, substr below takes the rest of the output.
    const size_t end = run.output.find('"', start + key.size());
    // The key is 9 characters long. For output {"error":"abc"}, start is 1, the reason begins at
    // 10, end is 13, and the length 13 - 1 - 9 = 3 gives "abc".
    std::string reason = run.output.substr(start + key.size(), end - start - key.size());
    // The command line's advice for a damaged file names its option; the window asks instead.
    const size_t advice = reason.find(" (ファイルが壊れています。");
    // With the advice marker present, only the text before it is kept, so the tool and the window
    // compare equal.
    return advice == std::string::npos ? reason : reason.substr(0, advice);
}
// Expected pane for an encrypted file. Unlike FailedPane it has no reason line and ends with a
// blank line.
const std::vector<std::string> kEncryptedPane = {
    "", kSeparator, "  暗号化されているファイルには対応していません。", kSeparator, ""};
// The whole pane after a stopped run. The loaded lines are gone because the pane is cleared when a
// run starts (see WhileRunningTheWindowIsDisabledAndThePaneCleared).
const std::vector<std::string> kCancelledPane = {"", "% キャンセルされました。m(_ _)m"};

// What a test compares before and after something that should change nothing.
struct WindowState {
    // Window title as shown, including the page count and version once a file has loaded.
    std::string caption;
    // Pane lines, compared whole and in order.
    std::vector<std::string> pane;
    // The tool bar's Run button and the menu item are recorded separately, so that one of them
    // cannot drift from the other unnoticed.
    bool runButton;
    bool runItem;
    // The defaulted comparison checks every field, so EXPECT_EQ on whole states fails when any
    // single one differs.
    bool operator==(const WindowState&) const = default;
};

// Adds only State to WindowTest. The window, dir, boxes, answer and the open and run helpers all
// come from the fixture.
class MainWindow : public WindowTest {
  protected:
    // Reads the live window on each call. A stored result is a snapshot and does not follow later
    // changes.
    WindowState State() const { return {Caption(), Pane(), RunButtonEnabled(), RunItemEnabled()}; }
};

TEST_F(MainWindow, StartsEmpty) {
    // A fresh window shows the bare caption, an empty pane and nothing to run.
    EXPECT_EQ(State(), (WindowState{"Tamsel v1.20", {}, false, false}));
}

TEST_F(MainWindow, EveryOutcomeOfOpeningAFile) {
    PdfBuilder cutInTrailer = LoadedDocument();
    // Cuts the file just before its last /Root, so the trailer loses its root entry.
    cutInTrailer.MutableData().resize(cutInTrailer.Data().rfind("/Root"));
    // Each case gives the name written in dir, its bytes and the expected state. An empty pane
    // marks a refused file, whose reason is filled in from CliReason below.
    const struct {
        const char* name;
        std::string bytes;
        WindowState state;
    } cases[] = {
        {"a.pdf",
         LoadedDocument().Data(),
         {"Tamsel v1.20 - a.pdf ( 総ページ数 : 1ページ PDFのバージョン : 1.4 )",
          LoadedPane("a.pdf"), true, true}},
        {"secret.pdf",
         EncryptedDocument().Data(),
         {"Tamsel v1.20 - secret.pdf ( 総ページ数 : 1ページ PDFのバージョン : 1.3 )",
          kEncryptedPane, false, false}},
        {"damaged.pdf",
         "%PDF-1.4\nthis is not what it claims to be\n",
         {"Tamsel v1.20 - damaged.pdf", {}, false, false}},
        {"cut.pdf", cutInTrailer.Data(), {"Tamsel v1.20 - cut.pdf", {}, false, false}},
        {"UPPER.PDF",
         LoadedDocument().Data(),
         {"Tamsel v1.20 - UPPER.PDF ( 総ページ数 : 1ページ PDFのバージョン : 1.4 )",
          LoadedPane("UPPER.PDF"), true, true}},
    };
    answer = QMessageBox::No;  // the damaged files stay unrepaired
    // One window opens every case in turn, so each case also checks that a new open replaces what
    // the previous one left.
    for (const auto& c : cases) {
        WriteFile(dir.File(c.name), c.bytes);
        Open(dir.File(c.name));
        WindowState expected = c.state;
        // A refused file shows the reason that tamsel-cli gives for it.
        if (expected.pane.empty()) {
            // Takes the reason from tamsel-cli for the same file, so the window must give the same
            // wording as the command line.
            expected.pane = FailedPane(CliReason(dir.File(c.name), dir.File("scratch.pdf")));
        }
        // The streamed name tells which case failed.
        EXPECT_EQ(State(), expected) << c.name;
    }
}

TEST_F(MainWindow, ADamagedFileIsRepairedWhenTheUserSaysYes) {
    PdfBuilder noEnd = LoadedDocument();
    // Truncates at the last %%EOF, dropping the marker and everything after it.
    noEnd.MutableData().resize(noEnd.Data().rfind("%%EOF"));
    const std::string damaged = Save("damaged.pdf", noEnd);
    const QString question =
        QStringLiteral("このファイルは壊れています。\n%%EOFがありません。\n\n修復して開きますか？");

    // First answer No: the question is asked once with Yes as its default, the pane shows the
    // failure and Run stays off.
    answer = QMessageBox::No;
    Open(damaged);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, question);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes[0].defaultButton, QMessageBox::Yes);
    EXPECT_EQ(Pane(), FailedPane("%%EOFがありません。"));
    EXPECT_FALSE(RunButtonEnabled());

    answer = QMessageBox::NoButton;  // the default, as Enter gives it
    Open(damaged);
    // boxes keeps earlier boxes, so the second open brings the count to two.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Pane(), LoadedPane("damaged.pdf"));
    const std::string output = dir.File("out.pdf");
    RunTo(output);
    ASSERT_TRUE(fs::exists(output));
    // The repaired output must pass QpdfCheck with exit code 0; its report is printed if it does
    // not.
    const QpdfCheckResult check = QpdfCheck(output);
    EXPECT_EQ(check.exitCode, 0) << check.report;
    const std::vector<std::string> pane = Pane();
    // The report names the repair with the same reason the question gave.
    EXPECT_NE(std::find(pane.begin(), pane.end(),
                        " ・壊れていたファイルを修復しました (%%EOFがありません。)。"),
              pane.end());
}

// The command line (and the menu entry, which passes the file there) never leaves the window
// empty: a missing file, a folder or a text file says why it was not opened.
TEST_F(MainWindow, AFileNamedOnTheCommandLineIsAnsweredWhateverItIs) {
    // Named like a PDF, so only the fact that it is a folder can cause the refusal.
    fs::create_directory(dir.Path() / "folder.pdf");
    WriteFile(dir.File("notes.txt"), "some notes\n");
    // The missing file uses the shared kMsgMissingFile. The text file's reason comes from the
    // command line and is pinned by the last check.
    const struct {
        const char* name;
        std::string reason;
    } cases[] = {
        {"missing.pdf", kMsgMissingFile},
        {"folder.pdf", "このファイルを開けません。"},
        {"notes.txt", CliReason(dir.File("notes.txt"), dir.File("scratch.pdf"))},
    };
    for (const auto& c : cases) {
        // Named files reach the window directly. Unlike a drop onto a loaded window, a refused
        // name here still shows in the caption together with the failure pane.
        main->OpenNamedFiles({QString::fromStdString(dir.File(c.name))});
        EXPECT_EQ(State(), (WindowState{std::string("Tamsel v1.20 - ") + c.name,
                                        FailedPane(c.reason), false, false}))
            << c.name;
    }
    // Pins the command line's own wording, since the loop compares only against whatever CliReason
    // returns.
    EXPECT_EQ(cases[2].reason, "このファイルはPDFファイルではありません。");
}

// A PDF file goes by its first bytes, as tamsel-cli -r takes it, not by its name.
TEST_F(MainWindow, APdfFileWithoutItsExtensionOpens) {
    // One copy has no extension and the other a foreign one. Both carry the same PDF bytes.
    const std::string named = Save("report", LoadedDocument());
    const std::string renamed = Save("scan.bin", LoadedDocument());
    for (const std::string& path : {named, renamed}) {
        Drop({path});
        // Caption and pane show the bare file name, not the path.
        const std::string name = fs::path(path).filename().string();
        EXPECT_EQ(State(), (WindowState{"Tamsel v1.20 - " + name +
                                            " ( 総ページ数 : 1ページ PDFのバージョン : 1.4 )",
                                        LoadedPane(name), true, true}))
            << path;
    }
    // The named-file route must accept the file without an extension too.
    main->OpenNamedFiles({QString::fromStdString(named)});
    EXPECT_EQ(Pane(), LoadedPane("report"));
}

TEST_F(MainWindow, ADropLoadsOnlyTheFirstFile) {
    const std::string first = Save("first.pdf", LoadedDocument());
    const std::string second = Save("second.pdf", LoadedDocument());
    // Two files in one drop: only the first loads, and the window is left enabled.
    Drop({first, second});
    EXPECT_EQ(Pane(), LoadedPane("first.pdf"));
    EXPECT_NE(Caption().find("first.pdf"), std::string::npos);
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(MainWindow, FilesThatAreNoPdfChangeNothing) {
    fs::create_directory(dir.Path() / "folder.pdf");
    WriteFile(dir.File("notes.txt"), "some notes\n");
    // A valid shortcut that leads to a text file, so following it still ends at something that is
    // not a PDF.
    ShellLinkContent toText;
    toText.relativePath = "notes.txt";
    WriteFile(dir.File("notes.lnk"), BuildShellLink(toText));
    // Named like a shortcut but not one.
    WriteFile(dir.File("broken.lnk"), "not a shortcut");
    ShellLinkContent toWindows;
    // Only a drive-letter base path and no relative path, so nothing in dir can be reached from
    // it.
    toWindows.localBasePath = "C:\\docs\\a.pdf";
    WriteFile(dir.File("windows.lnk"), BuildShellLink(toWindows));
    const std::vector<std::string> refused = {dir.File("folder.pdf"),  dir.File("notes.txt"),
                                              dir.File("notes.lnk"),   dir.File("broken.lnk"),
                                              dir.File("windows.lnk"), dir.File("missing.pdf")};

    // With no file loaded, each refused drop must leave the empty window exactly as it was.
    const WindowState empty = State();
    for (const std::string& path : refused) {
        Drop({path});
        EXPECT_EQ(State(), empty) << path;
    }
    // With a file loaded, neither a drop nor Open of a refused path may replace it. The named-file
    // route above does show the failure instead.
    Open(Save("a.pdf", LoadedDocument()));
    const WindowState loaded = State();
    for (const std::string& path : refused) {
        Drop({path});
        EXPECT_EQ(State(), loaded) << path;
        Open(path);
        EXPECT_EQ(State(), loaded) << path;
    }
}

TEST_F(MainWindow, AShortcutLoadsItsTargetUnderTheTargetsName) {
    Save("target.pdf", LoadedDocument());
    ShellLinkContent content;
    // The base path leads nowhere. The relative path beside the link finds target.pdf, and the
    // caption names the target, not the mixed-case .Lnk file.
    content.localBasePath = "C:\\nowhere\\target.pdf";
    content.relativePath = ".\\target.pdf";
    WriteFile(dir.File("Shortcut to it.Lnk"), BuildShellLink(content));
    Drop({dir.File("Shortcut to it.Lnk")});
    EXPECT_EQ(Caption(),
              "Tamsel v1.20 - target.pdf ( 総ページ数 : 1ページ PDFのバージョン : 1.4 )");
    EXPECT_EQ(Pane(), LoadedPane("target.pdf"));
}

TEST_F(MainWindow, CompletedRunReportsWhatWasRemoved) {
    const std::string input = Save("three.pdf", ThreeSectionDocument());
    const std::string output = dir.File("small.pdf");
    Open(input);
    RunTo(output);
    ASSERT_TRUE(fs::exists(output));
    // Casting each size before subtracting keeps a grown output negative rather than wrapping as
    // unsigned arithmetic.
    const int64_t decrease =
        static_cast<int64_t>(fs::file_size(input)) - static_cast<int64_t>(fs::file_size(output));
    // No unused objects, no metadata, two of the three sections gone.
    TCleanResult done{false, false, 0, decrease};
    // The last argument is the section count of ThreeSectionDocument.
    EXPECT_EQ(Pane(), CleanReportLines(done, input, output, 3));
    // A completed run raises no box.
    EXPECT_TRUE(boxes.empty());
    // The window is back, keeps its analyser and can run again.
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(prog->isVisible());
    // Progress goes back to zero after the run, so a following run starts empty.
    EXPECT_EQ(prog->ProgressBar1->value(), 0);
    EXPECT_TRUE(RunItemEnabled());
    // A second run from the same loaded file shows that the first run did not unload it.
    RunTo(dir.File("again.pdf"));
    EXPECT_TRUE(fs::exists(dir.File("again.pdf")));
}

TEST_F(MainWindow, OneSectionGivesNoCrossReferenceLine) {
    Open(Save("one.pdf", LargeDocument(30)));
    RunTo(dir.File("out.pdf"));
    const int64_t decrease = static_cast<int64_t>(fs::file_size(dir.File("one.pdf"))) -
                             static_cast<int64_t>(fs::file_size(dir.File("out.pdf")));
    // Only the third field differs from the three-section case, 26 here against 0 there. That
    // number is tied to what LargeDocument(30) builds.
    TCleanResult done{false, false, 26, decrease};
    EXPECT_EQ(Pane(), CleanReportLines(done, "one.pdf", "out.pdf", 1));
    // The progress label reads 100/100 once a run finishes.
    EXPECT_EQ(prog->Label1->text(), QStringLiteral("100/100"));
}

TEST_F(MainWindow, WhileRunningTheWindowIsDisabledAndThePaneCleared) {
    Open(Save("large.pdf", LargeDocument(60)));
    const std::string caption = Caption();
    // Holds the window's look at the first progress step. pane starts with a marker line, so if
    // the callback never runs, the empty-pane check fails.
    struct Seen {
        bool enabled = true;
        std::string caption;
        std::vector<std::string> pane = {"not seen"};
        bool progressVisible = false;
        QString phase;
    } seen;
    // The connection is read inside its own lambda. Disconnecting first keeps later progress steps
    // from overwriting the first snapshot.
    QMetaObject::Connection once =
        QObject::connect(prog->ProgressBar1, &QProgressBar::valueChanged, [&] {
            QObject::disconnect(once);
            seen = {main->isEnabled(), Caption(), Pane(), prog->isVisible(), prog->windowTitle()};
        });
    RunTo(dir.File("out.pdf"));
    EXPECT_FALSE(seen.enabled);
    EXPECT_EQ(seen.caption, caption);
    EXPECT_TRUE(seen.pane.empty());
    EXPECT_TRUE(seen.progressVisible);
    EXPECT_EQ(seen.phase, QStringLiteral("PDFファイルを調査中・・・。"));
    // Once RunTo returns, the window is enabled again.
    EXPECT_TRUE(main->isEnabled());
}

// The run goes on beside the window: the strongest run of a large stream lasts well beyond the
// moment the stop comes.
TEST_F(MainWindow, StopButtonCancelsTheRun) {
    // The strongest mode makes the run last past the click. A quick run could end before the stop
    // arrives.
    Action("MaxCompression1")->setChecked(true);
    Open(Save("large.pdf", LongStrongestRunDocument(2)));
    QMetaObject::Connection once =
        QObject::connect(prog->ProgressBar1, &QProgressBar::valueChanged, [&] {
            QObject::disconnect(once);
            prog->Button1->click();
            prog->Button1->click();  // a second press is the same as one
        });
    RunTo(dir.File("out.pdf"));
    // Only the cancel lines remain, and no output file is left behind.
    EXPECT_EQ(Pane(), kCancelledPane);
    EXPECT_FALSE(fs::exists(dir.File("out.pdf")));
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(prog->isVisible());
    // Run is available again for the same file.
    EXPECT_TRUE(RunButtonEnabled());
}

// Esc stops a run, however often it is pressed, and never closes the main window: neither a
// second press during the run nor one that arrives after the run has ended.
TEST_F(MainWindow, EscDuringARunCancelsItAndKeepsTheWindow) {
    // Once with a single Esc and once with two, each on a freshly opened file.
    for (const int presses : {1, 2}) {
        Action("MaxCompression1")->setChecked(true);
        Open(Save("large.pdf", LongStrongestRunDocument(2)));
        QMetaObject::Connection once =
            QObject::connect(prog->ProgressBar1, &QProgressBar::valueChanged, [&] {
                QObject::disconnect(once);
                // Esc goes to the progress window, not to the main one.
                for (int i = 0; i < presses; ++i) QTest::keyClick(prog.get(), Qt::Key_Escape);
            });
        RunTo(dir.File("out.pdf"));
        EXPECT_TRUE(main->Cancelled) << "Esc stops a run through the run's cancel flag";
        EXPECT_EQ(Pane(), kCancelledPane) << presses;
        EXPECT_TRUE(main->isVisible()) << presses;
        EXPECT_FALSE(prog->isVisible()) << presses;
        // Afterwards the main window has the keyboard again, and Esc still leaves it open.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main.get(); }));
        QTest::keyClick(Child<QPlainTextEdit>("Memo1"), Qt::Key_Escape);
        // Lets any close caused by that Esc be processed before visibility is checked.
        QApplication::processEvents();
        EXPECT_TRUE(main->isVisible()) << presses;
        EXPECT_FALSE(fs::exists(dir.File("out.pdf")));
    }
}

TEST_F(MainWindow, OutputNamedLikeTheInputIsRefused) {
    const std::string input = Save("a.pdf", LoadedDocument());
    Open(input);
    // Output is the input's own path, so the run is refused before anything is written.
    RunTo(input);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Tamsel"));
    EXPECT_EQ(
        boxes[0].text,
        QStringLiteral("出力先が入力ファイルと同じため、入力ファイルを上書きしてしまいます。\n"
                       "別名で保存してください。"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    // The box belongs to the main window and shows the program's icon.
    EXPECT_EQ(boxes[0].owner, main.get());
    EXPECT_TRUE(boxes[0].programIcon);
    std::vector<std::string> pane = LoadedPane("a.pdf");
    // The pane keeps the loaded lines and adds a blank line, then the error on one line without a
    // break between its sentences.
    pane.insert(pane.end(), {"",
                             "% エラー : "
                             "出力先が入力ファイルと同じため、入力ファイルを上書きしてしまいます。"
                             "別名で保存してください。"});
    EXPECT_EQ(Pane(), pane);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(prog->isVisible());
}

// Each cause that the super-user meets has its own message; permissions and a full disk, which
// the core says alike, are proven through tamsel-cli (CliFailureTest).
TEST_F(MainWindow, ErrorOfTheRunSaysWhyInABoxOverTheWindow) {
    const std::string input = Save("a.pdf", LoadedDocument());
    Open(input);
    WriteFile(dir.File("ro.pdf"), "old");
    // Mode 0444 makes the file read-only. Its content is checked once all cases have run.
    fs::permissions(dir.File("ro.pdf"), fs::perms(0444));
    // A folder under an output name.
    fs::create_directory(dir.File("folder.pdf"));
    // Each output path with the message expected for it. They are run in this order against the
    // same loaded file.
    const std::pair<std::string, std::string> cases[] = {
        {dir.File("no-such-folder/out.pdf"),
         "保存先のフォルダーがありません。別の場所に保存してください。"},
        {dir.File("ro.pdf"), "このファイルは読み込み専用です。別名で保存してください。"},
        {dir.File("folder.pdf"),
         "この名前はフォルダーなど、ファイルではないものに使われています。別名で保存してください"
         "。"},
        {"/proc/out.pdf", "保存先に書き込む権限がありません。別の場所に保存してください。"},
    };
    // The pane keeps what it showed and adds each error.
    std::vector<std::string> pane = LoadedPane("a.pdf");
    for (const auto& [output, message] : cases) {
        // Cleared each round, so boxes[0] is this run's box.
        boxes.clear();
        RunTo(output);
        ASSERT_EQ(boxes.size(), 1u) << output;
        EXPECT_EQ(boxes[0].title, QStringLiteral("Tamsel"));
        // One sentence a line, so that the box wraps none.
        QString sentences = QString::fromStdString(message);
        // Puts a line break where the first sentence's full stop meets the second sentence. Every
        // message in cases has that join exactly once.
        sentences.replace(QStringLiteral("。別"), QStringLiteral("。\n別"));
        EXPECT_EQ(boxes[0].text, sentences) << output;
        EXPECT_TRUE(boxes[0].linesFit) << output;
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].owner, main.get());
        EXPECT_TRUE(boxes[0].programIcon);
        // The pane grows by one blank line and one error line per case, and earlier errors stay.
        pane.insert(pane.end(), {"", "% エラー : " + message});
        EXPECT_EQ(Pane(), pane);
        EXPECT_TRUE(main->isEnabled());
        EXPECT_FALSE(prog->isVisible());
        EXPECT_TRUE(RunItemEnabled());
    }
    // The refused write left the read-only file untouched.
    EXPECT_EQ(ReadFile(dir.File("ro.pdf")), "old");
}

// Every message of a refused output, the full disk's the longest, in a box that breaks it
// between its sentences only.
TEST_F(MainWindow, ErrorBoxesBreakLinesBetweenSentences) {
    // Each pair is a message given to HandleException and the text its box must show. A message of
    // one sentence stays unbroken.
    const std::pair<std::string, QString> messages[] = {
        {"保存先のディスクかファイルサイズの上限がいっぱいです。空きを作るか、別の場所に保存してく"
         "ださい。",
         QStringLiteral("保存先のディスクかファイルサイズの上限がいっぱいです。\n空きを作るか、別の"
                        "場所に保存してください。")},
        {"この名前はフォルダーなど、ファイルではないものに使われています。別名で保存してください。",
         QStringLiteral("この名前はフォルダーなど、ファイルではないものに使われています。\n"
                        "別名で保存してください。")},
        {"このファイルを書き込めません。別の場所に保存してください。",
         QStringLiteral("このファイルを書き込めません。\n別の場所に保存してください。")},
        {"ひとつの文。", QStringLiteral("ひとつの文。")},
    };
    for (const auto& [message, shown] : messages) {
        boxes.clear();
        // Calls the handler directly, without a run, so messages no run here can produce, such as
        // the full disk's, are checked too.
        HandleException(Exception(message));
        ASSERT_EQ(boxes.size(), 1u) << message;
        EXPECT_EQ(boxes[0].text, shown);
        EXPECT_TRUE(boxes[0].linesFit) << message;
    }
}

TEST_F(MainWindow, ASignedFileIsOptimisedOnlyWhenTheUserSaysYesBeforeTheSaveDialog) {
    PdfBuilder signedFile = LoadedDocument();
    // Adds an AcroForm with a signature field to the catalog, and a further XRef naming object 1
    // as /Root.
    signedFile.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>")
        .Object(4, "<< /FT /Sig /T (s) /V << /Type /Sig /ByteRange [0 1 2 3] /Contents <00> >> >>")
        .XRef("/Root 1 0 R");
    Open(Save("signed.pdf", signedFile));
    const std::string output = dir.File("out.pdf");
    const QString question = QStringLiteral(
        "このファイルには電子署名があります。最適化すると署名が無効になります。\n"
        "それでも最適化しますか？");

    RunTo(output);  // the box's default answer, as Enter gives it
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Tamsel"));
    EXPECT_EQ(boxes[0].text, question);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Question);
    // The default is No, so Enter leaves the file as it is and the save dialog never opens.
    EXPECT_EQ(boxes[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(saveDialogShown, 0);
    EXPECT_FALSE(fs::exists(output));
    // Refusing changes nothing in the pane.
    EXPECT_EQ(Pane(), LoadedPane("signed.pdf"));

    // Yes lets the run go on to the save dialog, which is then shown once.
    answer = QMessageBox::Yes;
    RunTo(output);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, question);
    EXPECT_EQ(saveDialogShown, 1);
    ASSERT_TRUE(fs::exists(output));
    const int64_t decrease = static_cast<int64_t>(fs::file_size(dir.File("signed.pdf"))) -
                             static_cast<int64_t>(fs::file_size(output));
    // The report ends by saying that the signatures no longer hold.
    TCleanResult done{false, false, 0, decrease};
    // Adds the closing line about the signatures to the expected report.
    done.SignaturesVoided = true;
    EXPECT_EQ(Pane(), CleanReportLines(done, dir.File("signed.pdf"), output, 2));
}

TEST_F(MainWindow, CancelledSaveDialogChangesNothing) {
    Open(Save("a.pdf", LoadedDocument()));
    // An empty name given to RunTo: the save dialog counts as shown once, and the pane keeps the
    // loaded lines.
    RunTo("");
    EXPECT_EQ(saveDialogShown, 1);
    EXPECT_EQ(Pane(), LoadedPane("a.pdf"));
}

TEST_F(MainWindow, F9RunsOnlyWhenThereIsSomethingToRun) {
    QPlainTextEdit* memo = Child<QPlainTextEdit>("Memo1");
    memo->setFocus();
    // Readies an empty choice before any file is loaded, so reaching the dialog would be visible
    // in saveDialogShown.
    ChooseOutput("");
    QTest::keyClick(memo, Qt::Key_F9);
    EXPECT_EQ(saveDialogShown, 0);

    // A builder given only a version yields a file that does not load, and F9 must still do
    // nothing.
    Open(Save("bad.pdf", PdfBuilder("1.4")));
    QTest::keyClick(memo, Qt::Key_F9);
    EXPECT_EQ(saveDialogShown, 0);

    Open(Save("a.pdf", LoadedDocument()));
    ChooseOutput("");
    QTest::keyClick(memo, Qt::Key_F9);
    EXPECT_EQ(saveDialogShown, 1);
    // The menu item N2 reaches the same dialog as F9.
    Action("N2")->trigger();
    EXPECT_EQ(saveDialogShown, 2);
}

// The quit key is Ctrl+Q, from the text pane too; Esc there does nothing.
TEST_F(MainWindow, CtrlQClosesTheWindowAndEscDoesNot) {
    QPlainTextEdit* memo = Child<QPlainTextEdit>("Memo1");
    memo->setFocus();
    // Esc in the text pane leaves the window open; only Ctrl+Q closes it.
    QTest::keyClick(memo, Qt::Key_Escape);
    EXPECT_TRUE(main->isVisible());
    QTest::keyClick(memo, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(main->isVisible());
}

TEST_F(MainWindow, PositionIsKeptInTheSettingsFile) {
    EXPECT_FALSE(fs::exists(settingsFile));
    // With no settings file, the window starts at 50,50.
    EXPECT_EQ(main->pos(), QPoint(50, 50));
    main->move(130, 90);
    // Exit writes the position under frmMain. The values read back as text, "130" and "90".
    Action("Exit1")->trigger();
    EXPECT_FALSE(main->isVisible());
    QSettings written(QString::fromStdString(settingsFile), QSettings::IniFormat);
    EXPECT_EQ(written.value(QStringLiteral("frmMain/Left")).toString(), QStringLiteral("130"));
    EXPECT_EQ(written.value(QStringLiteral("frmMain/Top")).toString(), QStringLiteral("90"));

    // The restarted windows read the position back.
    StartWindows();
    EXPECT_EQ(main->pos(), QPoint(130, 90));
}

TEST_F(MainWindow, APositionOffEveryScreenIsBroughtInsideAndKeptSo) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Stored positions off to the right, below, and up and to the left of the screen.
    for (const QPoint stored : {QPoint(5000, 50), QPoint(50, 5000), QPoint(-3000, -40)}) {
        {
            // Scoped so that QSettings writes its values when it is destroyed, before the windows
            // start and read them.
            QSettings settings(QString::fromStdString(settingsFile), QSettings::IniFormat);
            settings.setValue(QStringLiteral("frmMain/Left"), stored.x());
            settings.setValue(QStringLiteral("frmMain/Top"), stored.y());
        }
        StartWindows();
        const QRect shown = main->frameGeometry();
        // The whole frame, not only its corner, must lie inside the available area.
        EXPECT_TRUE(area.contains(shown))
            << stored.x() << "," << stored.y() << " shown at " << shown.x() << "," << shown.y()
            << " " << shown.width() << "x" << shown.height();
        Action("Exit1")->trigger();
        QSettings written(QString::fromStdString(settingsFile), QSettings::IniFormat);
        // The corrected position is what exit writes back, so a bad value does not come back on
        // the next start.
        EXPECT_EQ(written.value(QStringLiteral("frmMain/Left")).toInt(), shown.x());
        EXPECT_EQ(written.value(QStringLiteral("frmMain/Top")).toInt(), shown.y());
    }
}

// The save dialog itself, not a name chosen in its place.
TEST_F(MainWindow, SaveDialogOpensBesideTheFileOnShowWithANameOfItsOwn) {
    fs::create_directory(dir.File("papers"));
    const std::string input = Save("papers/報告書.pdf", LoadedDocument());
    Open(input);
    // A failed save into /proc first: the next dialog must not start there.
    RunTo("/proc/out.pdf");
    ASSERT_EQ(boxes.size(), 1u);
    // With Chooser cleared, the real QFileDialog is expected to appear. The timer below inspects
    // it.
    auto* dialog = main->findChild<TSaveDialogEx*>(QStringLiteral("SaveDialog"));
    dialog->Chooser = nullptr;
    QString folder, name;
    // A zero-delay timer fires inside the modal dialog's event loop. It reads the folder and the
    // name field, then rejects the dialog so that trigger returns.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        folder = shown->directory().absolutePath();
        name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        shown->reject();
    });
    Action("ToolButton2")->trigger();
    // The input's folder, not /proc from the failed save.
    EXPECT_EQ(folder, QString::fromStdString(dir.File("papers")));
    // The suggested name is the input's base name with -optimised added.
    EXPECT_EQ(name, QStringLiteral("報告書-optimised.pdf"));
}

TEST_F(MainWindow, OpenDialogOpensInTheFolderOfTheFileOnShow) {
    fs::create_directory(dir.File("papers"));
    Open(Save("papers/報告書.pdf", LoadedDocument()));
    auto* dialog = main->findChild<TOpenDialogEx*>(QStringLiteral("OpenDialog"));
    // As with the save dialog, clearing Chooser lets the real dialog show, and the timer reads its
    // folder.
    dialog->Chooser = nullptr;
    QString folder;
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        folder = shown->directory().absolutePath();
        shown->reject();
    });
    Action("PDF1")->trigger();
    EXPECT_EQ(folder, QString::fromStdString(dir.File("papers")));
}

TEST_F(MainWindow, MaxCompressionIsOffByDefaultRememberedAndRunsTheStrongest) {
    QAction* item = Action("MaxCompression1");
    EXPECT_EQ(item->text(), QStringLiteral("最大圧縮"));
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    // Checking the item writes the setting at once, before any exit.
    item->setChecked(true);
    QSettings written(QString::fromStdString(settingsFile), QSettings::IniFormat);
    EXPECT_EQ(written.value(QStringLiteral("frmMain/MaxCompression")).toInt(), 1);

    const std::string output = dir.File("smallest.pdf");
    Open(Save("three.pdf", ThreeSectionDocument()));
    RunTo(output);
    ASSERT_TRUE(fs::exists(output));
    const std::vector<std::string> pane = Pane();
    auto shows = [&](const std::string& text) {
        return std::any_of(pane.begin(), pane.end(), [&](const std::string& line) {
            // rfind from position 0 matches only a line that starts with the bullet prefix.
            return line.rfind(" ・", 0) == 0 && line.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(shows("個のストリームを再圧縮しました ("));
    EXPECT_TRUE(shows("個の重複オブジェクトを統合しました ("));
    // The strongest run writes object streams for every file.
    EXPECT_NE(test::ReadFile(output).find("/Type/ObjStm"), std::string::npos);

    // Closed and restarted, the window comes back with the item checked.
    main->close();
    StartWindows();
    EXPECT_TRUE(Action("MaxCompression1")->isChecked());
}

// The tool bar's toggle is the Run menu's item: pressing it switches both, and it is kept.
TEST_F(MainWindow, MaxCompressionIsAToggleOnTheToolBar) {
    auto* button = Child<QToolButton>("MaxCompression1Button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->defaultAction(), Action("MaxCompression1"));
    EXPECT_TRUE(button->isCheckable());
    EXPECT_EQ(button->toolTip(), QStringLiteral("時間をかけて最も小さなファイルを作る"));
    EXPECT_EQ(button->text(), QStringLiteral("最大圧縮"));
    EXPECT_TRUE(button->isVisible());
    // Three clicks give on, off, on. Each is written to the settings at once, and the last one
    // leaves it on for the restart.
    for (const bool on : {true, false, true}) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(button->isChecked(), on);
        EXPECT_EQ(Action("MaxCompression1")->isChecked(), on);
        QSettings written(QString::fromStdString(settingsFile), QSettings::IniFormat);
        EXPECT_EQ(written.value(QStringLiteral("frmMain/MaxCompression")).toInt(), on ? 1 : 0);
    }
    main->close();
    StartWindows();
    EXPECT_TRUE(Child<QToolButton>("MaxCompression1Button")->isChecked());
}

TEST_F(MainWindow, SettingsInAFolderThatDoesNotExistYet) {
    // Two folder levels under dir that do not exist yet. The position must still be saved and read
    // back.
    settingsFile = dir.File("config/tamsel/tamsel.ini");
    StartWindows();
    main->move(70, 60);
    main->close();
    StartWindows();
    EXPECT_EQ(main->pos(), QPoint(70, 60));
}

TEST_F(MainWindow, HelpAndHomePageOpenTheirAddresses) {
    // The recorder's Open slot receives the file and https URLs, so the test can see which
    // addresses were asked for.
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "Open");
    // Help from the menu and from the tool bar, then the home page from both, in this order.
    Action("Contents1")->trigger();
    Action("ToolButton3")->trigger();
    Action("GoHome")->trigger();
    Action("ToolButton4")->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    const QUrl readme =
        QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/readme.txt"));
    const QString homePage = QStringLiteral(TAMSEL_HOMEPAGE_URL);
    // Without a home page of the project's own the build names none, and the commands are gone.
    std::vector<QUrl> expected{readme, readme};
    if (!homePage.isEmpty()) expected.insert(expected.end(), {QUrl(homePage), QUrl(homePage)});
    EXPECT_EQ(recorder.urls, expected);
    // These four actions are visible only when the build names a home page.
    for (const char* name : {"GoHome", "N3", "ToolButton4", "ToolButton13"}) {
        EXPECT_EQ(Action(name)->isVisible(), !homePage.isEmpty()) << name;
    }
    EXPECT_NE(homePage, QStringLiteral("https://tamsel.example.org/"));
}

TEST_F(MainWindow, AboutBoxNamesTheVersionAndTheLicence) {
    Action("About1")->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, main.get());
    // The box text starts with the caption's name and version on its own line.
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Tamsel v1.20\n")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Apache License 2.0")));
}

TEST_F(MainWindow, MenuAndToolBarAsDesigned) {
    const struct {
        const char* name;
        const char* caption;
        const char* hint;
        QKeySequence shortcut;
        bool image;
    } items[] = {
        {"PDF1", "ファイルを開く", "PDFファイルを開く", QKeySequence(Qt::CTRL | Qt::Key_O), true},
        {"Exit1", "アプリケーションの終了(&E)", "アプリケーションの終了",
         QKeySequence(Qt::CTRL | Qt::Key_Q), false},
        {"N2", "実行(&R)", "名前を付けて実行する", QKeySequence(Qt::Key_F9), false},
        {"Contents1", "使い方", "ヘルプファイルを開く", QKeySequence(Qt::Key_F1), false},
        {"GoHome", "最新版の入手", "最新版を入手する", QKeySequence(), true},
        {"About1", "バージョン情報(&A)", "バージョンとライセンスを表示する", QKeySequence(), false},
    };
    for (const auto& item : items) {
        QAction* action = Action(item.name);
        EXPECT_EQ(action->text(), QString::fromUtf8(item.caption)) << item.name;
        EXPECT_EQ(action->statusTip(), QString::fromUtf8(item.hint)) << item.name;
        EXPECT_EQ(action->shortcut(), item.shortcut) << item.name;
        // Whether the action carries an icon at 16 by 16 must match image.
        EXPECT_EQ(!action->icon().pixmap(16, 16).isNull(), item.image) << item.name;
    }
    EXPECT_EQ(Child<QMenu>("File1")->title(), QStringLiteral("ファイル(&F)"));
    EXPECT_EQ(Child<QMenu>("R1")->title(), QStringLiteral("実行(&R)"));
    EXPECT_EQ(Child<QMenu>("Help1")->title(), QStringLiteral("ヘルプ(&H)"));

    QStringList names, hints;
    // Lists the tool bar in order, writing each separator's hint as a dash.
    for (QAction* action : Child<QToolBar>("ToolBar1")->actions()) {
        names << action->objectName();
        hints << (action->isSeparator() ? QStringLiteral("-") : action->toolTip());
        // These two are shown as text buttons, so they are left out of the icon check.
        const bool textOnly = action->objectName() == QStringLiteral("MaxCompression1") ||
                              action->objectName() == QStringLiteral("ImagesOnToolBar");
        if (!action->isSeparator() && !textOnly) {
            EXPECT_FALSE(action->icon().pixmap(16, 16).isNull());
        }
    }
    EXPECT_EQ(names, (QStringList{"ToolButton1", "ToolButton11", "ToolButton2", "MaxCompression1",
                                  "ImagesOnToolBar", "ToolButton6", "ToolButton3", "ToolButton13",
                                  "ToolButton4", "ToolButton5"}));
    // ToolButton2, the third entry, has an empty tooltip.
    EXPECT_EQ(hints, (QStringList{"ファイルを開く", "-", "", "時間をかけて最も小さなファイルを作る",
                                  "画像の扱い", "-", "ヘルプ", "-", "ホームページへ", "-"}));
    EXPECT_FALSE(main->windowIcon().isNull());
}

TEST_F(MainWindow, StatusBarShowsHintsAndTheDate) {
    // The day may change while the window starts; the date of either end will do.
    const QString format = QStringLiteral("yyyy/MM/dd");
    const QString before = QDate::currentDate().toString(format);
    StartWindows();
    const QString after = QDate::currentDate().toString(format);
    const QString shown = Child<QLabel>("StatusPanel1")->text();
    // A date read before or after the start is accepted, so a run across midnight still passes.
    EXPECT_TRUE(shown == before || shown == after) << shown.toStdString();
    QLabel* hintPanel = Child<QLabel>("StatusPanel0");
    // The hint panel has a fixed width of 420.
    EXPECT_EQ(hintPanel->width(), 420);
    QWidget* openButton = Child<QWidget>("ToolButton1Button");
    // The action's status tip is sent through its tool bar button, as hovering over it would send
    // it.
    QStatusTipEvent tip(Action("ToolButton1")->statusTip());
    QApplication::sendEvent(openButton, &tip);
    EXPECT_EQ(hintPanel->text(), QStringLiteral("ファイルを開く"));
}

// A long name pushes the page count and version out of the title; the status bar shows them
// whenever it shows no hint.
TEST_F(MainWindow, StatusBarShowsThePageCountAndVersionOfTheFileOnShow) {
    QLabel* panel = Child<QLabel>("StatusPanel0");
    const QString facts = QStringLiteral(" ( 総ページ数 : 1ページ PDFのバージョン : 1.4 )");
    Open(Save("annual report of the year with a long name.pdf", LoadedDocument()));
    EXPECT_EQ(panel->text(), facts);
    EXPECT_TRUE(main->windowTitle().endsWith(facts));
    QWidget* openButton = Child<QWidget>("ToolButton1Button");
    QStatusTipEvent hint(QStringLiteral("ファイルを開く"));
    QApplication::sendEvent(openButton, &hint);
    EXPECT_EQ(panel->text(), QStringLiteral("ファイルを開く"));
    // An empty tip, as when the pointer leaves, brings the page count and version back.
    QStatusTipEvent noHint{QString()};
    QApplication::sendEvent(openButton, &noHint);
    EXPECT_EQ(panel->text(), facts);
    // The facts must fit the panel's width in the panel's own font.
    EXPECT_LE(QFontMetrics(panel->font()).horizontalAdvance(facts), panel->width());

    WriteFile(dir.File("damaged.pdf"), "%PDF-1.4\nnothing\n");
    Open(dir.File("damaged.pdf"));
    // A damaged file has no facts, so the panel stays empty, even after a hint clears.
    EXPECT_EQ(panel->text(), QString());
    QApplication::sendEvent(openButton, &noHint);
    EXPECT_EQ(panel->text(), QString());
}

TEST_F(MainWindow, FontsAreTheJapaneseFacesAtTheDesignedSizes) {
    const QString form = QStringLiteral("Noto Sans CJK JP");
    const QString mono = QStringLiteral("Noto Sans Mono CJK JP");
    // The requested sizes and families are checked on every machine.
    EXPECT_EQ(main->font().pixelSize(), 12);
    EXPECT_EQ(main->font().families().value(0), form);
    QFont memo = Child<QPlainTextEdit>("Memo1")->font();
    EXPECT_EQ(memo.pixelSize(), 15);
    EXPECT_EQ(memo.families().value(0), mono);
    // Which face the window gets depends on the fonts installed on the machine.
    for (const QString& family : {form, mono}) {
        if (!QFontDatabase::hasFamily(family)) {
            GTEST_SKIP() << family.toStdString()
                         << " is not installed (Debian: fonts-noto-cjk), so the face the window "
                            "gets cannot be checked";
        }
    }
    // QFontInfo reports the face that was actually matched, not the one requested.
    EXPECT_EQ(QFontInfo(main->font()).family(), form);
    EXPECT_EQ(QFontInfo(memo).family(), mono);
}

}  // namespace
}  // namespace tamsel::test
