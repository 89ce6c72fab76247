/*
 * Tests the open and save dialog wrappers by driving the real QFileDialog. WhenDialogShows queues
 * a zero-delay timer before Execute, so the check runs inside the dialog's modal loop; it reads or
 * types into Qt's named child widgets, then closes the dialog with accept or reject. The test then
 * checks Execute's result and FileName. AcceptAndReadTheQuestion nests a second timer the same way
 * for the message box that accepting can raise. The tests cover default options, filter
 * conversion, the Chooser hook, the help button, the default extension, the overwrite prompt,
 * Japanese texts, column widths, start folders and type detection.
 */
#include "ui/DialogEx.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "support/PdfBuilder.h"

namespace tamsel {
namespace {

// Runs `inspect` on the file dialog as soon as it is shown, from inside its own event loop.
void WhenDialogShows(const std::function<void(QFileDialog&)>& inspect) {
    // The timer is queued before Execute enters its modal loop and fires within that loop, when
    // the dialog is the active modal widget.
    QTimer::singleShot(0, [inspect] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        inspect(*dialog);
    });
}

// Returns nullptr when the dialog has no help button.
QPushButton* HelpButton(QFileDialog& dialog) {
    return dialog.findChild<QPushButton*>(QStringLiteral("HelpButton"));
}

TEST(DialogEx, StartsWithTheHelpCaptionAndDefaultOptions) {
    TOpenDialogEx dialog(nullptr);
    EXPECT_EQ(dialog.HelpText, QStringLiteral("ヘルプ(&H)"));
    // A fresh dialog has only these two options; the help button and the overwrite prompt must be
    // asked for.
    EXPECT_EQ(dialog.Options, TOpenOptions(ofHideReadOnly | ofEnableSizing));
    EXPECT_FALSE(dialog.OnHelp);
    EXPECT_TRUE(dialog.FileName.isEmpty());
}

TEST(DialogEx, FilterBecomesNameFiltersThatIgnoreLetterCase) {
    // Each letter of an extension becomes a bracketed pair of both cases, so "REPORT.PDF" matches
    // too. "*" has no letters and stays as it is.
    EXPECT_EQ(NameFilters(QStringLiteral("PDF - Portable Document Format|*.pdf")),
              QStringList{QStringLiteral("PDF - Portable Document Format (*.[pP][dD][fF])")});
    EXPECT_EQ(NameFilters(QStringLiteral("Text|*.txt;*.md|All|*")),
              (QStringList{QStringLiteral("Text (*.[tT][xX][tT] *.[mM][dD])"),
                           QStringLiteral("All (*)")}));
    // An empty filter gives no name filters at all.
    EXPECT_TRUE(NameFilters(QString()).isEmpty());
}

TEST(DialogEx, ChooserStandsInForTheDialog) {
    TSaveDialogEx dialog(nullptr);
    int asked = 0;
    // With a Chooser set, Execute shows no QFileDialog. It returns the chooser's answer and the
    // file name the chooser set, so no WhenDialogShows is needed.
    dialog.Chooser = [&](TOpenDialogEx& d) {
        ++asked;
        d.FileName = QStringLiteral("/tmp/chosen.pdf");
        return true;
    };
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/chosen.pdf"));
    EXPECT_EQ(asked, 1);
}

TEST(DialogEx, HelpButtonOnlyWithShowHelpAndItCallsOnHelpOnce) {
    test::TempDir dir;
    test::WriteFile(dir.File("a.pdf"), "%PDF-1.4\n");
    TOpenDialogEx dialog(nullptr);
    dialog.Filter = QStringLiteral("PDF - Portable Document Format|*.pdf");
    std::vector<QObject*> senders;
    dialog.OnHelp = [&](QObject* sender) { senders.push_back(sender); };

    // Starts true, so the test fails unless the inspector ran and found no button.
    bool sawHelp = true;
    WhenDialogShows([&](QFileDialog& shown) {
        sawHelp = HelpButton(shown) != nullptr;
        shown.reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_FALSE(sawHelp);

    dialog.Options |= ofShowHelp;
    dialog.HelpText = QStringLiteral("使い方(&U)");
    QString caption;
    WhenDialogShows([&](QFileDialog& shown) {
        QPushButton* help = HelpButton(shown);
        ASSERT_NE(help, nullptr);
        caption = help->text();
        // The click must reach OnHelp without closing the dialog, because the file is still
        // selected and accepted afterwards.
        help->click();
        shown.selectFile(QString::fromStdString(dir.File("a.pdf")));
        static_cast<QDialog&>(shown).accept();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(caption, QStringLiteral("使い方(&U)"));
    ASSERT_EQ(senders.size(), 1u);
    // OnHelp receives the wrapper as sender, not Qt's dialog.
    EXPECT_EQ(senders[0], &dialog);
    EXPECT_EQ(dialog.FileName, QString::fromStdString(dir.File("a.pdf")));
}

TEST(DialogEx, SaveDialogAddsTheDefaultExtensionAndAsksBeforeOverwriting) {
    test::TempDir dir;
    TSaveDialogEx dialog(nullptr);
    dialog.DefaultExt = QStringLiteral(".pdf");
    dialog.Options |= ofOverwritePrompt;
    bool confirms = false;
    WhenDialogShows([&](QFileDialog& shown) {
        EXPECT_EQ(shown.acceptMode(), QFileDialog::AcceptSave);
        // ofOverwritePrompt must clear Qt's DontConfirmOverwrite option.
        confirms = !shown.testOption(QFileDialog::DontConfirmOverwrite);
        shown.setDirectory(QString::fromStdString(dir.Path().string()));
        // "out" is typed without an extension. The expected "out.pdf" shows that DefaultExt is
        // appended, with its dot not doubled.
        shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("out"));
        static_cast<QDialog&>(shown).accept();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(confirms);
    EXPECT_EQ(dialog.FileName, QString::fromStdString(dir.File("out.pdf")));
}

// What a message box that the dialog shows says, and the captions of its buttons.
struct Question {
    QString text;
    QStringList buttons;
};

// Accepts the dialog with `typed` in its name box and answers the box it shows with Escape.
Question AcceptAndReadTheQuestion(QFileDialog& shown, const QString& typed) {
    Question asked;
    // Queued before accept(), so it fires inside the message box's own modal loop. The box has
    // been answered before accept() returns, which keeps the reference to asked alive for as long
    // as the timer uses it.
    QTimer::singleShot(0, [&asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        asked.text = box->text();
        for (QAbstractButton* button : box->buttons()) asked.buttons << button->text();
        // Rejecting the box declines it, so the file dialog stays open; the caller then closes it
        // with reject().
        box->reject();
    });
    shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
    static_cast<QDialog&>(shown).accept();
    return asked;
}

// Qt's own texts in its file dialog are Japanese, whatever the locale of the tests.
TEST(DialogEx, QtsOwnTextsAreJapanese) {
    test::TempDir dir;
    test::WriteFile(dir.File("old.pdf"), "%PDF-1.4\n");
    const QString folder = QString::fromStdString(dir.Path().string());

    TSaveDialogEx save(nullptr);
    save.Options |= ofOverwritePrompt;
    save.InitialDir = folder;
    QString saveCaption, cancelCaption, typeLabel;
    Question overwrite;
    WhenDialogShows([&](QFileDialog& shown) {
        auto* buttons = shown.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        saveCaption = buttons->button(QDialogButtonBox::Save)->text();
        cancelCaption = buttons->button(QDialogButtonBox::Cancel)->text();
        typeLabel = shown.findChild<QLabel*>(QStringLiteral("fileTypeLabel"))->text();
        overwrite = AcceptAndReadTheQuestion(shown, QStringLiteral("old.pdf"));
        shown.reject();
    });
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(saveCaption, QStringLiteral("保存(&S)"));
    EXPECT_EQ(cancelCaption, QStringLiteral("キャンセル"));
    EXPECT_EQ(typeLabel, QStringLiteral("ファイルの種類:"));
    // The box names only the typed file, not its folder.
    EXPECT_EQ(overwrite.text.toStdString(),
              std::string("old.pdf は既に存在します。\n置き換えますか?"));
    EXPECT_EQ(overwrite.buttons,
              (QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}));

    TOpenDialogEx open(nullptr);
    open.InitialDir = folder;
    Question notFound;
    WhenDialogShows([&](QFileDialog& shown) {
        notFound = AcceptAndReadTheQuestion(shown, QStringLiteral("none.pdf"));
        shown.reject();
    });
    EXPECT_FALSE(open.Execute());
    EXPECT_EQ(notFound.text.toStdString(),
              "none.pdf\n"
              "ファイルが見つかりません。\n"
              "正しいファイル名が入力されているかを確認してください。");
    // The dates in the dialogs' lists, which Qt formats by the system locale.
    EXPECT_EQ(QLocale::system().toString(QDate(2026, 12, 13), QLocale::ShortFormat),
              QStringLiteral("2026/12/13"));
}

// Japanese names, types ("PDF ドキュメント") and sizes ("97.7 KiB") are wider than the columns
// Qt sizes for English ones: every column of the detail view is as wide as its texts.
TEST(DialogEx, DetailColumnsFitTheirJapaneseTexts) {
    test::TempDir dir;
    // The long name widens the name column. 100,009 bytes give a size in KiB, and the folder adds
    // a second row with its own type text.
    test::WriteFile(dir.File("二〇二六年度の年次報告書（最終版）.pdf"),
                    "%PDF-1.4\n" + std::string(100000, ' '));
    std::filesystem::create_directory(dir.Path() / "フォルダー");
    TOpenDialogEx open(nullptr);
    open.Filter = QStringLiteral("PDF ファイル|*.pdf");
    open.InitialDir = QString::fromStdString(dir.Path().string());
    std::vector<std::pair<int, int>> widths;  // the column's width, its texts' width
    WhenDialogShows([&](QFileDialog& shown) {
        shown.setViewMode(QFileDialog::Detail);
        auto* view = shown.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 2; }));
        QTest::qWait(50);  // the sizes and types arrive after the names
        for (int column = 0; column < view->header()->count(); ++column) {
            if (view->header()->isSectionHidden(column)) continue;
            widths.emplace_back(
                view->header()->sectionSize(column),
                std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column),
                         view->header()->sectionSizeHint(column)));
        }
        shown.reject();
    });
    EXPECT_FALSE(open.Execute());
    // At least three columns must be visible, so name, size and type are all checked.
    ASSERT_GE(widths.size(), 3u);
    for (size_t column = 0; column < widths.size(); ++column) {
        EXPECT_GE(widths[column].first, widths[column].second) << "column " << column;
    }
}

TEST(DialogEx, StartsInTheInitialFolderAndNeverOnAPseudoFileSystem) {
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    const QString home = QDir::homePath();
    struct Case {
        QString initialDir, fileName, folder, name;
    };
    // A pseudo file system or a missing folder falls back to the home folder. The file name is
    // still taken from FileName, and an empty FileName leaves the name box empty.
    const Case cases[] = {
        {folder, folder + QStringLiteral("/in-optimised.pdf"), folder,
         QStringLiteral("in-optimised.pdf")},
        // Without a folder of its own the dialog starts in the name's.
        {QString(), folder + QStringLiteral("/last.pdf"), folder, QStringLiteral("last.pdf")},
        // A failed save into /proc must not take the next dialog there.
        {QStringLiteral("/proc"), QStringLiteral("/proc/out.pdf"), home, QStringLiteral("out.pdf")},
        {QStringLiteral("/sys/kernel"), QString(), home, QString()},
        {folder + QStringLiteral("/gone"), QString(), home, QString()},
    };
    for (const Case& c : cases) {
        TSaveDialogEx dialog(nullptr);
        dialog.InitialDir = c.initialDir;
        dialog.FileName = c.fileName;
        QString shownFolder, shownName;
        WhenDialogShows([&](QFileDialog& shown) {
            shownFolder = shown.directory().absolutePath();
            shownName = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            shown.reject();
        });
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(shownFolder, c.folder) << c.initialDir.toStdString();
        EXPECT_EQ(shownName, c.name) << c.initialDir.toStdString();
    }
    // Both roots count as pseudo file systems, and the /sys/kernel case shows that folders below
    // them do too.
    EXPECT_TRUE(IsPseudoFileSystem(QStringLiteral("/proc")));
    EXPECT_TRUE(IsPseudoFileSystem(QStringLiteral("/sys")));
    EXPECT_FALSE(IsPseudoFileSystem(folder));
}

// Qt's own provider reads a file whose name has no known extension to tell its type; the
// dialog's must not, as /proc/kmsg would block it for good.
TEST(DialogEx, TellsTypesWithoutReadingFiles) {
    test::TempDir dir;
    // The name has no extension, so only the file's contents could reveal that it holds a PDF
    // header.
    test::WriteFile(dir.File("kmsg"), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    const QFileInfo unnamed(QString::fromStdString(dir.File("kmsg")));
    const QString pdf =
        QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf")).comment();
    // Checks the premise: Qt's own provider does read contents. Without that, the final check
    // would prove nothing.
    ASSERT_EQ(QFileIconProvider().type(unnamed), pdf) << "Qt no longer reads files to type them";

    TOpenDialogEx dialog(nullptr);
    dialog.InitialDir = QString::fromStdString(dir.Path().string());
    QString type;
    WhenDialogShows([&](QFileDialog& shown) {
        // The provider that the dialog installed must still give some type, just not one read from
        // the contents.
        type = shown.iconProvider()->type(unnamed);
        shown.reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_FALSE(type.isEmpty());
    EXPECT_NE(type, pdf);
}

}  // namespace
}  // namespace tamsel
