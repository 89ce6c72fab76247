#include "ui/Application.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/Exceptions.h"
#include "platform/MessageTexts.h"
#include "platform/Version.h"
#include "ui/Icons.h"
#include "ui/QuitSignals.h"
#include "ui/WindowSystem.h"
#include "ui/frm_Main.h"
#include "ui/frm_Prog.h"

namespace tamsel {

namespace {
constexpr int kExitBySignal = 128;

// Qt reads the system locale's date formats from the environment once, when the application
// object is made: the dates in the file dialogs' lists follow the Japanese texts around them.
// Qt's own locale data serves, whether or not the system has generated the locale.
int& WithJapaneseDates(int& argc) {
    ::setenv("LC_TIME", "ja_JP.UTF-8", 1);
    return argc;
}

// Each sentence of a message on a line of its own: the box wraps a long line wherever its width
// ends, which leaves the last characters of a sentence alone on a line ("い。").
QString OneSentencePerLine(const QString& message) {
    const QString stop = QStringLiteral("。");
    QString text = message;
    for (qsizetype at = text.indexOf(stop); at >= 0 && at + 1 < text.size();
         at = text.indexOf(stop, at + 1)) {
        if (text[at + 1] != QLatin1Char('\n')) text.insert(at + 1, QLatin1Char('\n'));
    }
    return text;
}
// The box wraps its text at half the screen's width; a sentence wider than that keeps its line,
// as far as the screen allows.
void KeepLinesWhole(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr) return;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : box.text().split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    label->setMinimumWidth(widest);
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(WithJapaneseDates(argc), argv) {
    setApplicationName(QString::fromUtf8(kApplicationTitle));
    setApplicationVersion(QString::fromLatin1(kVersion));
    // Lets the desktop find the program's entry and icon for its windows.
    setDesktopFileName(QStringLiteral("tamsel"));
    // Every window without an icon of its own, Qt's file dialogs among them, shows the program's.
    setWindowIcon(WindowIcon());
    LoadJapaneseTranslation();
}

void TApplication::LoadJapaneseTranslation() {
    // Every text of the program is Japanese, so Qt's own texts (the file dialogs, their
    // questions and buttons) are too, whatever the user's locale says. Without the catalogue
    // they stay English, which is no reason to refuse to start.
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // Dates in the dialogs' lists and the file types' descriptions follow the default locale.
    QLocale::setDefault(japanese);
    if (qtTranslation_.load(japanese, QStringLiteral("qt"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(&qtTranslation_);
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        HandleException(error);
        return false;
    }
}

void HandleException(const std::exception& error) {
    // Over the main window, wherever the keyboard is (the progress window, nowhere at all).
    QWidget* owner = frmMain != nullptr ? frmMain : QApplication::activeWindow();
    const std::string text = JapaneseText(error);
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                    OneSentencePerLine(QString::fromStdString(text)), QMessageBox::Ok, owner);
    KeepLinesWhole(box);
    box.setWindowIcon(WindowIcon());
    box.exec();
}

int RunApplication(int& argc, char** argv, const std::function<void()>& started) {
    if (NoWindowSystemNamed(argc, argv)) {
        std::fputs(kNoWindowSystem, stderr);
        return 1;
    }
    std::optional<TWindowSystemStart> startingWindowSystem(std::in_place);
    TApplication application(argc, argv);
    startingWindowSystem.reset();
    // A request to end cancels a run as the stop button does and ends every event loop, the
    // dialogs' too; the exit status tells the signal, as a shell would.
    const TQuitSignals quitSignals([](int signal) {
        if (frmMain != nullptr) frmMain->Cancelled = true;
        QCoreApplication::exit(kExitBySignal + signal);
    });
    std::unique_ptr<TfrmMain> mainForm;
    std::unique_ptr<TfrmProg> progressForm;
    try {
        mainForm = std::make_unique<TfrmMain>();
        progressForm = std::make_unique<TfrmProg>();
        mainForm->show();
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.size() > 1) mainForm->OpenNamedFiles(arguments.mid(1));
        if (started) started();
    } catch (const std::exception& error) {
        HandleException(error);
        return 1;
    }
    const int status = QApplication::exec();
    // Closing keeps the window's position, also when a signal ended the program.
    if (mainForm->isVisible()) mainForm->close();
    return status;
}

}  // namespace tamsel
