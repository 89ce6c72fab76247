// TfrmMain: the program's main window. The user opens one PDF file in it, reads the analyser's
// verdict in its text pane, runs the optimisation under a new name and reads the result.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <cstdint>
#include <memory>

#include "analysis/PDFAnalyst.h"
#include "images/ImageMode.h"
#include "optimiser/CompressionPool.h"
#include "optimiser/Tamsel.h"
#include "platform/Version.h"
#include "ui/DialogEx.h"
#include "ui/ProgramFiles.h"

namespace tamsel {

// The window's title.
inline constexpr char AppTitle[] = "Tamsel v" TAMSEL_VERSION;

class TfrmMain : public QMainWindow {
    Q_OBJECT
  public:
    // Becomes frmMain. Its position is kept in `SettingsFile`.
    explicit TfrmMain(const QString& SettingsFile = DefaultSettingsFile());
    ~TfrmMain() override;

    // Opens the first of `paths` as if the files had been dropped on the window: what is no
    // file, or no PDF file by its name or its first bytes, changes nothing.
    void DropFiles(const QStringList& paths);
    // Opens the first of `paths`, named on the command line (the desktop's "open with"): a
    // file that is missing or cannot be read says so in the text pane.
    void OpenNamedFiles(const QStringList& paths);

    // The cancel request of the run in progress: set by the progress window's stop button and
    // by Esc, and read by the run through its address.
    std::atomic<bool> Cancelled{false};

  protected:
    // During a run, × cancels it as Esc does, and the window closes once the run has ended.
    void closeEvent(QCloseEvent* event) override;
    // The frame's size is known once the window is shown: the stored position is checked again.
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Shows the hints of the menu and the tool bar in the status bar's first panel.
    bool event(QEvent* event) override;
    // F9 while the Run item is disabled: see R1Click.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void CreateControls();
    void CreateMenu();
    void CreateToolBar();
    void CreateStatusBar();
    void PlaceFrameInsideTheScreen();

    void FormCreate();
    void FormClose();
    void FormDestroy();
    void ToolButton1Click();
    void R1Click();
    void N2Click();
    // The Run command's work; N2Click keeps the pane's text when it fails.
    void RunChosen();
    // Asks whether the signed file on show may be optimised; No is the default.
    bool SignatureMayBreak();
    void MaxCompression1Toggled(bool on);
    // The image choice (lossless by default), remembered like the strongest run.
    void ImagesChosen(TImageMode mode);
    TImageMode ChosenImageMode() const;
    // Asks whether a PDF/A or signed file on show may get lossy images; No is the default, and
    // keeps every image as it is.
    bool LossyImagesAllowed();
    void Contents1Click();
    void GoHomeClick();
    void Exit1Click();
    void OpenFiles(const QStringList& paths, bool named);
    void LoadFile(const QString& FileName, bool named = false);
    // Loads `path` into Analyst (with a repair when `repair`), asking for a password in a dialog
    // while the one tried opens nothing; raises EPasswordError when the user gives up.
    void LoadAskingPassword(const std::string& path, bool repair);
    // The Run item, through the menu or F9: its state first, then the command when allowed.
    void RunItemChosen();
    // Runs the optimiser on a thread of its own and waits for it with the events going on.
    TCleanResult RunInBackground(TTamsel& optimiser, const std::string& outputName);

    std::unique_ptr<TPDFAnalyst> Analyst;
    std::unique_ptr<TOpenDialogEx> OpenDialog;
    std::unique_ptr<TSaveDialogEx> SaveDialog;
    const QString settingsFile_;
    // The page count and version of the file on show, for the status bar; empty without one.
    QString documentFacts_;
    bool placed_ = false;
    // The stored position was checked again once the frame's size was known.
    bool frameFitted_ = false;
    // A run is going: the analyser belongs to it, and no other file or run may start.
    bool running_ = false;
    // × was pressed during the run.
    bool closeAfterRun_ = false;
    // The strongest runs' compression threads, made for the first and kept for the next: a
    // cancelled run then returns at once, and the stream still being compressed ends on its
    // own instead of holding the window's run until it is done.
    std::shared_ptr<TCompressionPool> compressionPool_;

    QToolBar* ToolBar1 = nullptr;
    QAction* ToolButton1 = nullptr;
    QAction* ToolButton11 = nullptr;
    QAction* ToolButton2 = nullptr;
    QAction* ToolButton6 = nullptr;
    QAction* ToolButton3 = nullptr;
    QAction* ToolButton13 = nullptr;
    QAction* ToolButton4 = nullptr;
    QAction* ToolButton5 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* PDF1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* R1 = nullptr;
    QAction* N2 = nullptr;
    QAction* MaxCompression1 = nullptr;  // the strongest run, off by default, remembered
    // 画像: the lossless default and the three lossy presets, one chosen; the tool bar's
    // button opens the same choice.
    QMenu* Images1 = nullptr;
    QActionGroup* ImageChoices = nullptr;
    QAction* ImagesLossless1 = nullptr;
    QAction* ImagesPrint1 = nullptr;
    QAction* ImagesEbook1 = nullptr;
    QAction* ImagesScreen1 = nullptr;
    QToolButton* ImagesButton = nullptr;
    QMenu* Help1 = nullptr;
    QAction* Contents1 = nullptr;
    QAction* N3 = nullptr;
    QAction* GoHome = nullptr;
    QAction* N4 = nullptr;
    QAction* About1 = nullptr;  // バージョン情報: the version and the licence
};

extern TfrmMain* frmMain;

// Whether the build names a home page; without one the home-page commands are hidden.
bool HasHomePage();

// Shows how far a run has got in frmProg's bar and label; the run's last call hides frmProg.
void ShowProgress(int32_t Min, int32_t Max, int32_t Position, bool Finished);

}  // namespace tamsel
