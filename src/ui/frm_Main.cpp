#include "ui/frm_Main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QStatusTipEvent>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "analysis/Damage.h"
#include "analysis/Security.h"
#include "optimiser/RunProgress.h"
#include "optimiser/Tamsel.h"
#include "optimiser/TamselReport.h"
#include "platform/Exceptions.h"
#include "platform/MessageTexts.h"
#include "ui/Application.h"
#include "ui/EscapeKeyWatch.h"
#include "ui/FileNames.h"
#include "ui/MemoLines.h"
#include "ui/OpenRefusal.h"
#include "ui/RunThread.h"
#include "ui/frm_Prog.h"
#include "ui/m_Link.h"

namespace tamsel {

TfrmMain* frmMain = nullptr;

namespace {

constexpr char kSettingsSection[] = "frmMain";
constexpr char kMaxKey[] = "MaxCompression";
constexpr char kImagesKey[] = "Images";  // 0 lossless, 1 print, 2 ebook, 3 screen
constexpr int kDefaultPosition = 50;

constexpr char kSeparator[] = "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=";
constexpr char kAskSigned[] =
    "このファイルには電子署名があります。最適化すると署名が無効になります。\n"
    "それでも最適化しますか？";
constexpr char kAskLossyPdfA[] =
    "このファイルは PDF/A です。画像を劣化ありで書き直します。\n"
    "画像を劣化ありで書き直しますか？ (「いいえ」では画像をそのまま保ちます)";

// The report of a file that cannot be opened, with the reason (as tamsel-cli gives it).
std::vector<std::string> FailureReport(const std::string& reason) {
    return {"", kSeparator, " このファイルは破損しているか対応できない形式です。",
            " 理由 : " + reason, kSeparator};
}

// A damaged file: the reason, and whether to rebuild its table of objects by scanning it. The
// repair only reads the file, so Yes is the default.
bool RepairWanted(QWidget* parent, const std::string& reason) {
    QMessageBox question(QMessageBox::Question, QString::fromUtf8(kApplicationTitle),
                         QStringLiteral("このファイルは壊れています。\n%1\n\n修復して開きますか？")
                             .arg(QString::fromStdString(reason)),
                         QMessageBox::Yes | QMessageBox::No, parent);
    question.setDefaultButton(QMessageBox::Yes);
    return question.exec() == QMessageBox::Yes;
}

std::vector<std::string> EncryptedReport() {
    return {"", kSeparator, "  暗号化されているファイルには対応していません。", kSeparator, ""};
}

std::vector<std::string> LoadedReport(const std::string& name) {
    return {"", "% " + name + " の読み込みが完了しました。",
            "% 最適化するにはメニューの「実行」を選択してください。"};
}

// The page count and version, also in the status bar: a long name pushes them out of the title.
QString DocumentFacts(const TPDFAnalyst& analyst) {
    return QStringLiteral(" ( 総ページ数 : %1ページ PDFのバージョン : %2 )")
        .arg(analyst.PageCount)
        .arg(QString::fromStdString(analyst.Version));
}

std::string LocalPath(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

QString QtPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QString DisplayName(const std::string& path) {
    return QtPath(ExtractFileName(path));
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Where a window stored at `stored` opens: inside the available area (without panels and docks)
// of the screen that holds its top left corner, or of the primary screen when no screen does, as
// far as the window fits.
QPoint InsideTheScreen(const QRect& stored) {
    const QScreen* screen = QGuiApplication::screenAt(stored.topLeft());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return stored.topLeft();
    const QRect area = screen->availableGeometry();
    const int x = std::max(area.left(), std::min(stored.left(), area.right() + 1 - stored.width()));
    const int y = std::max(area.top(), std::min(stored.top(), area.bottom() + 1 - stored.height()));
    return {x, y};
}

// Disables the main window for a run and brings everything back however the run ends.
class TRunScope {
  public:
    TRunScope(TfrmMain& window, bool& running) : window_(window), running_(running) {
        window_.setEnabled(false);
        running_ = true;
    }
    ~TRunScope() {
        running_ = false;
        window_.setEnabled(true);
        if (frmProg != nullptr) frmProg->hide();
        // The keyboard comes back from the progress window, for Esc and F9.
        window_.activateWindow();
    }
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

  private:
    TfrmMain& window_;
    bool& running_;
};

}  // namespace

TfrmMain::TfrmMain(const QString& SettingsFile) : settingsFile_(SettingsFile) {
    frmMain = this;
    CreateControls();
    FormCreate();
}

TfrmMain::~TfrmMain() {
    FormDestroy();
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::FormCreate() {
    setWindowTitle(QString::fromUtf8(AppTitle));
    StatusPanel1->setText(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));

    const QString filter = QStringLiteral("PDF ファイル|*.pdf");
    OpenDialog = std::make_unique<TOpenDialogEx>(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->Filter = filter;
    SaveDialog = std::make_unique<TSaveDialogEx>(this);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->Filter = filter;
    SaveDialog->DefaultExt = QStringLiteral(".pdf");
    SaveDialog->Options |= ofOverwritePrompt;

    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.beginGroup(QString::fromLatin1(kSettingsSection));
    const int left = settings.value(QStringLiteral("Left"), kDefaultPosition).toInt();
    const int top = settings.value(QStringLiteral("Top"), kDefaultPosition).toInt();
    move(InsideTheScreen(QRect(QPoint(left, top), frameGeometry().size())));
    MaxCompression1->setChecked(settings.value(QString::fromLatin1(kMaxKey), false).toBool());
    const int images = settings.value(QString::fromLatin1(kImagesKey), 0).toInt();
    for (QAction* choice : ImageChoices->actions()) {
        if (choice->data().toInt() == images) {
            choice->setChecked(true);
            ImagesButton->setText(QStringLiteral("画像: ") + choice->text());
        }
    }
}

void TfrmMain::ImagesChosen(TImageMode mode) {
    if (QAction* chosen = ImageChoices->checkedAction()) {
        ImagesButton->setText(QStringLiteral("画像: ") + chosen->text());
    }
    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.beginGroup(QString::fromLatin1(kSettingsSection));
    settings.setValue(QString::fromLatin1(kImagesKey), static_cast<int>(mode));
    settings.sync();
}

TImageMode TfrmMain::ChosenImageMode() const {
    const QAction* chosen = ImageChoices->checkedAction();
    return chosen ? static_cast<TImageMode>(chosen->data().toInt()) : TImageMode::Lossless;
}

bool TfrmMain::LossyImagesAllowed() {
    // A signed file's question has been asked already: its signature goes in any case.
    if (Analyst->PdfA.empty()) return true;
    QMessageBox question(QMessageBox::Question, QString::fromUtf8(kApplicationTitle),
                         QString::fromUtf8(kAskLossyPdfA), QMessageBox::Yes | QMessageBox::No,
                         this);
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

void TfrmMain::MaxCompression1Toggled(bool on) {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.beginGroup(QString::fromLatin1(kSettingsSection));
    settings.setValue(QString::fromLatin1(kMaxKey), on ? 1 : 0);
    settings.sync();
}

void TfrmMain::FormClose() {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.beginGroup(QString::fromLatin1(kSettingsSection));
    settings.setValue(QStringLiteral("Left"), QString::number(x()));
    settings.setValue(QStringLiteral("Top"), QString::number(y()));
    settings.sync();
}

void TfrmMain::FormDestroy() {
    OpenDialog.reset();
    SaveDialog.reset();
    Analyst.reset();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (running_) {
        Cancelled = true;
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    // A disabled window is busy opening a file, which must end first, as on every desktop where
    // a disabled window cannot be closed.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (placed_) return;
    placed_ = true;
    move(InsideTheScreen(frameGeometry()));
}

void TfrmMain::ToolButton1Click() {
    if (running_) return;
    // Beside the file on show, as the save dialog.
    if (Analyst != nullptr) {
        OpenDialog->InitialDir = QFileInfo(QtPath(Analyst->FileName)).absolutePath();
    }
    if (OpenDialog->Execute()) LoadFile(OpenDialog->FileName);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!running_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) paths << url.toLocalFile();
    event->acceptProposedAction();
    Guarded([&] { DropFiles(paths); });
}

void TfrmMain::DropFiles(const QStringList& paths) {
    OpenFiles(paths, false);
}

void TfrmMain::OpenNamedFiles(const QStringList& paths) {
    OpenFiles(paths, true);
}

void TfrmMain::OpenFiles(const QStringList& paths, bool named) {
    if (paths.isEmpty() || running_) return;
    setEnabled(false);
    struct Enable {
        TfrmMain& window;
        ~Enable() { window.setEnabled(true); }
    } enableAgain{*this};
    LoadFile(paths.first(), named);
}

void TfrmMain::LoadFile(const QString& FileName, bool named) {
    // The analyser on show belongs to the run until it ends.
    if (running_) return;
    const std::string given = LocalPath(FileName);
    const std::string path = SameText(ExtractFileExt(given), ".lnk") ? ResolveLink(given) : given;
    // A dropped thing that is no file, or no PDF by its name or its first bytes, changes
    // nothing; a file that the user named (on the command line, through the menu entry) gets
    // the analyser's answer, whatever it is, so that the window never stays silent.
    if (!named &&
        (!FileExists(path) || (!SameText(ExtractFileExt(path), ".pdf") && !StartsAsPdf(path)))) {
        return;
    }

    // A password dialog that the user cancels leaves the file on show as it was.
    const QString shownTitle = windowTitle();
    const QString shownFacts = documentFacts_;
    const QString shownStatus = StatusPanel0->text();
    const bool shownRunnable = ToolButton2->isEnabled();
    std::unique_ptr<TPDFAnalyst> shown = std::move(Analyst);
    setWindowTitle(QString::fromUtf8(AppTitle) + QStringLiteral(" - ") + DisplayName(path));
    Analyst = std::make_unique<TPDFAnalyst>();
    ToolButton2->setEnabled(false);
    documentFacts_.clear();
    StatusPanel0->clear();
    try {
        try {
            LoadAskingPassword(path, false);
        } catch (const EDamagedFile& damage) {
            if (!RepairWanted(this, JapaneseText(damage))) throw;
            Analyst = std::make_unique<TPDFAnalyst>();
            LoadAskingPassword(path, true);
        }
        documentFacts_ = DocumentFacts(*Analyst);
        setWindowTitle(windowTitle() + documentFacts_);
        StatusPanel0->setText(documentFacts_);
    } catch (const EPasswordError&) {
        Analyst = std::move(shown);
        setWindowTitle(shownTitle);
        documentFacts_ = shownFacts;
        StatusPanel0->setText(shownStatus);
        ToolButton2->setEnabled(shownRunnable);
        return;
    } catch (const std::exception& error) {
        // Every error of the analysis alike, the platform's read errors included: the file is
        // damaged or of a kind the analyser cannot handle; the reason says which.
        Analyst->Failed = true;
        ClearLines(*Memo1);
        AddLines(*Memo1, FailureReport(OpenRefusalReason(error)));
        return;
    }
    ClearLines(*Memo1);
    // Only encryption that no handler here opens is refused.
    if (Analyst->Encrypted && !Analyst->Security) {
        AddLines(*Memo1, EncryptedReport());
        return;
    }
    AddLines(*Memo1, LoadedReport(ExtractFileName(path)));
    ToolButton2->setEnabled(true);
}

void TfrmMain::LoadAskingPassword(const std::string& path, bool repair) {
    TLoadOptions options;
    options.Repair = repair;
    for (;;) {
        try {
            Analyst->LoadFromFile(path, options);
            return;
        } catch (const EPasswordError& error) {
            bool given = false;
            const QString password = QInputDialog::getText(
                this, QString::fromUtf8(AppTitle), QString::fromStdString(JapaneseText(error)),
                QLineEdit::Password, QString(), &given);
            if (!given) throw;
            options.Password = password.toStdString();
        }
    }
}

void TfrmMain::R1Click() {
    N2->setEnabled(!running_ && Analyst != nullptr && !Analyst->Failed &&
                   !(Analyst->Encrypted && !Analyst->Security));
}

void TfrmMain::RunItemChosen() {
    R1Click();
    if (N2->isEnabled()) N2Click();
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    // A disabled Run item takes no shortcut, so F9 arrives here: its state may have changed
    // since the Run menu last opened.
    if (event->key() == Qt::Key_F9 && event->modifiers() == Qt::NoModifier) {
        Guarded([this] { RunItemChosen(); });
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TfrmMain::SignatureMayBreak() {
    QMessageBox question(QMessageBox::Question, QString::fromUtf8(kApplicationTitle),
                         QString::fromUtf8(kAskSigned), QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

void TfrmMain::N2Click() {
    if (running_) return;
    // An error leaves the pane as it was, with the error added, for the box goes away.
    const std::vector<std::string> shown = Lines(*Memo1);
    try {
        RunChosen();
    } catch (const std::exception& error) {
        ClearLines(*Memo1);
        AddLines(*Memo1, shown);
        AddLines(*Memo1, {"", "% エラー : " + JapaneseText(error)});
        throw;
    }
}

void TfrmMain::RunChosen() {
    // Asked before the name, so that a user who keeps the signature chooses nothing in vain.
    if (Analyst->Signed && !SignatureMayBreak()) return;
    // Beside the file on show, whatever folder the last save went to or failed in.
    SaveDialog->InitialDir = QFileInfo(QtPath(Analyst->FileName)).absolutePath();
    SaveDialog->FileName = QtPath(ProposedOutputName(Analyst->FileName));
    if (!SaveDialog->Execute()) return;
    const std::string outputName = LocalPath(SaveDialog->FileName);
    if (outputName == Analyst->FileName) throw Exception(kMsgOverwritesInput);

    TTamsel optimiser;
    optimiser.MaxCompression = MaxCompression1->isChecked();
    if (optimiser.MaxCompression) {
        if (!compressionPool_) compressionPool_ = std::make_shared<TCompressionPool>();
        optimiser.CompressionPool = compressionPool_;
    }
    optimiser.AllowSigned = Analyst->Signed;  // the user has agreed
    if (ChosenImageMode() != TImageMode::Lossless && LossyImagesAllowed()) {
        optimiser.Images = LossySettingsOf(ChosenImageMode());
        if (!compressionPool_) compressionPool_ = std::make_shared<TCompressionPool>();
        optimiser.CompressionPool = compressionPool_;
    }
    // × during the run closes the window once the run has ended, however it ended.
    struct CloseWhenAsked {
        TfrmMain& window;
        ~CloseWhenAsked() {
            if (!window.closeAfterRun_) return;
            window.closeAfterRun_ = false;
            window.close();
        }
    } closeWhenAsked{*this};
    TCleanResult cleanResult;
    {
        TRunScope running(*this, running_);
        Cancelled = false;
        TEscapeKeyWatch escapeKey(Cancelled);
        ClearLines(*Memo1);
        frmProg->ShowOver(this);
        cleanResult = RunInBackground(optimiser, outputName);
    }
    AddLines(*Memo1, CleanReportLines(cleanResult, *Analyst, outputName));
}

TCleanResult TfrmMain::RunInBackground(TTamsel& optimiser, const std::string& outputName) {
    TRunProgress bar(optimiser.MaxCompression);
    TRunPhase phase = TRunPhase::Examining;
    TRunThread run(optimiser, *Analyst, outputName, Cancelled);
    // The run's reports wait in this thread's queue until Wait runs its events, so connecting
    // after the start loses none of them.
    connect(&run, &TRunThread::PhaseChanged, this, [&phase](TRunPhase now) {
        phase = now;
        frmProg->SetPhase(now);
    });
    connect(&run, &TRunThread::Progressed, this, [&](int32_t position, bool finished) {
        ShowProgress(0, 100, bar.Value(phase, position), finished);
    });
    return run.Wait();
}

void TfrmMain::Contents1Click() {
    const QString help = HelpFileName(QCoreApplication::applicationDirPath());
    if (!help.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

void TfrmMain::GoHomeClick() {
    if (HasHomePage()) QDesktopServices::openUrl(QUrl(QStringLiteral(TAMSEL_HOMEPAGE_URL)));
}

bool HasHomePage() {
    return !QStringLiteral(TAMSEL_HOMEPAGE_URL).isEmpty();
}

void TfrmMain::Exit1Click() {
    close();
}

void TfrmMain::PlaceFrameInsideTheScreen() {
    // The window manager frames the window after it is shown: only then does the frame's size
    // (title bar, borders) tell where the window must stand for all of it to be seen.
    if (!placed_ || frameFitted_ || frameGeometry() == geometry()) return;
    frameFitted_ = true;
    const QPoint inside = InsideTheScreen(frameGeometry());
    if (inside != frameGeometry().topLeft()) move(inside);
}

bool TfrmMain::event(QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        PlaceFrameInsideTheScreen();
    }
    if (event->type() == QEvent::StatusTip) {
        // Without a hint, the panel shows the facts of the file on show again.
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        StatusPanel0->setText(tip.isEmpty() ? documentFacts_ : tip);
        return true;
    }
    return QMainWindow::event(event);
}

void ShowProgress(int32_t Min, int32_t Max, int32_t Position, bool Finished) {
    frmProg->ProgressBar1->setMinimum(Min);
    frmProg->ProgressBar1->setMaximum(Max);
    frmProg->ProgressBar1->setValue(Position);
    frmProg->Label1->setText(QStringLiteral("%1/%2").arg(Position).arg(Max));
    frmProg->Label1->adjustSize();
    if (Finished) {
        frmProg->hide();
        frmProg->ProgressBar1->setValue(0);
    }
}

}  // namespace tamsel
