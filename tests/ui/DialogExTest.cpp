#include "ui/DialogEx.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "support/PdfBuilder.h"

namespace tamsel {
namespace {

// Runs `inspect` on the file dialog as soon as it is shown, from inside its own event loop.
void WhenDialogShows(const std::function<void(QFileDialog&)>& inspect) {
    QTimer::singleShot(0, [inspect] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        inspect(*dialog);
    });
}

QPushButton* HelpButton(QFileDialog& dialog) {
    return dialog.findChild<QPushButton*>(QStringLiteral("HelpButton"));
}

TEST(DialogEx, StartsWithTheHelpCaptionAndDefaultOptions) {
    TOpenDialogEx dialog(nullptr);
    EXPECT_EQ(dialog.HelpText, QStringLiteral("ヘルプ(&H)"));
    EXPECT_EQ(dialog.Options, TOpenOptions(ofHideReadOnly | ofEnableSizing));
    EXPECT_FALSE(dialog.OnHelp);
    EXPECT_TRUE(dialog.FileName.isEmpty());
}

TEST(DialogEx, FilterBecomesNameFiltersThatIgnoreLetterCase) {
    EXPECT_EQ(NameFilters(QStringLiteral("PDF - Portable Document Format|*.pdf")),
              QStringList{QStringLiteral("PDF - Portable Document Format (*.[pP][dD][fF])")});
    EXPECT_EQ(NameFilters(QStringLiteral("Text|*.txt;*.md|All|*")),
              (QStringList{QStringLiteral("Text (*.[tT][xX][tT] *.[mM][dD])"),
                           QStringLiteral("All (*)")}));
    EXPECT_TRUE(NameFilters(QString()).isEmpty());
}

TEST(DialogEx, ChooserStandsInForTheDialog) {
    TSaveDialogEx dialog(nullptr);
    int asked = 0;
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
        help->click();
        shown.selectFile(QString::fromStdString(dir.File("a.pdf")));
        static_cast<QDialog&>(shown).accept();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(caption, QStringLiteral("使い方(&U)"));
    ASSERT_EQ(senders.size(), 1u);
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
        confirms = !shown.testOption(QFileDialog::DontConfirmOverwrite);
        shown.setDirectory(QString::fromStdString(dir.Path().string()));
        shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("out"));
        static_cast<QDialog&>(shown).accept();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(confirms);
    EXPECT_EQ(dialog.FileName, QString::fromStdString(dir.File("out.pdf")));
}

}  // namespace
}  // namespace tamsel
