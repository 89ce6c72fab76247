// A main window and a progress window as the program creates them, with helpers that open
// files, drop them, choose names in the dialogs and read what the window shows.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "support/PdfBuilder.h"
#include "ui/frm_Main.h"
#include "ui/frm_Prog.h"

namespace tamsel::test {

// A message box that the window showed, closed again by the fixture.
struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    const QWidget* owner;  // the window it was shown over
    bool programIcon;      // its title bar shows the program's icon
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Every line of the text fits the box's width, so that none is wrapped.
    bool linesFit = false;
};

// Takes the URLs that the window asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    std::vector<QUrl> urls;
  public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the windows anew, as another start of the program would.
    void StartWindows();

    template <typename T>
    T* Child(const char* name) const {
        T* child = main->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QAction* Action(const char* name) const { return Child<QAction>(name); }

    std::string Caption() const { return main->windowTitle().toStdString(); }
    std::vector<std::string> Pane() const;
    bool RunButtonEnabled() const { return Action("ToolButton2")->isEnabled(); }
    // N2's state when the Run menu opens.
    bool RunItemEnabled() const;

    std::string Save(const std::string& name, const PdfBuilder& pdf) const;
    void Open(const std::string& path);
    void Drop(const std::vector<std::string>& paths);
    // Chooses `output` in the save dialog, if it is shown, counting how often it is.
    void ChooseOutput(const std::string& output);
    // Runs through the tool button into `output`.
    void RunTo(const std::string& output);

    TempDir dir;
    std::string settingsFile;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TfrmProg> prog;
    std::vector<ShownBox> boxes;
    // The button that closes a box with several; NoButton presses its default, as Enter does.
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    int saveDialogShown = 0;

  private:
    QTimer boxCloser_;
};

// Documents for the tests.
PdfBuilder LoadedDocument();
PdfBuilder EncryptedDocument();
PdfBuilder ThreeSectionDocument();
// A document with `count` objects, most of them unused, so that a run reports progress.
PdfBuilder LargeDocument(int count);
// A page whose content stream holds `megabytes` MB of drawing operators, uncompressed, so that
// the strongest run spends a noticeable time compressing that one stream, and 300 small
// objects that the catalogue reaches, so that the run reports progress around it.
PdfBuilder LongStrongestRunDocument(int megabytes);
// The names in `folder` of the hidden temporary files that runs write (".NAME.*.tamsel-tmp").
std::vector<std::string> TemporaryFiles(const std::string& folder);

}  // namespace tamsel::test
