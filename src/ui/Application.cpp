#include "ui/Application.h"

#include <QMessageBox>
#include <QStringList>
#include <memory>

#include "platform/Version.h"
#include "ui/frm_Main.h"
#include "ui/frm_Prog.h"

namespace tamsel {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(kApplicationTitle));
    setApplicationVersion(QString::fromLatin1(kVersion));
    // Lets the desktop find the program's entry and icon for its windows.
    setDesktopFileName(QStringLiteral("tamsel"));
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
    QMessageBox::critical(QApplication::activeWindow(), QCoreApplication::applicationName(),
                          QString::fromUtf8(error.what()));
}

int RunApplication(int& argc, char** argv, const std::function<void()>& started) {
    TApplication application(argc, argv);
    std::unique_ptr<TfrmMain> mainForm;
    std::unique_ptr<TfrmProg> progressForm;
    try {
        mainForm = std::make_unique<TfrmMain>();
        progressForm = std::make_unique<TfrmProg>();
        mainForm->show();
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.size() > 1) mainForm->DropFiles(arguments.mid(1));
        if (started) started();
    } catch (const std::exception& error) {
        HandleException(error);
        return 1;
    }
    return QApplication::exec();
}

}  // namespace tamsel
