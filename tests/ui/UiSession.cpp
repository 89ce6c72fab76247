// A whole session of the desktop program, driven from inside: it starts with the PDF file
// named first on its command line loaded, runs it into the file named second, prints the text
// pane and quits. The leak counter is linked in as in the program itself.
// With a signal number third, the program sends itself that signal once the run has begun,
// after printing the names of the temporary files in the output's folder ("temporary: name").
// With "max" fourth, the run is the strongest (without changing the saved settings).
#include <unistd.h>

#include <QAction>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string_view>

#include "ui/Application.h"
#include "ui/MemoLines.h"
#include "ui/frm_Main.h"
#include "ui/frm_Prog.h"

namespace {

void PrintTemporaryFiles(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".tamsel-tmp")) std::cout << "temporary: " << name << '\n';
    }
}

// Sends `signal` to this program when the progress bar first moves.
void SignalOnceRunning(int signal, const std::filesystem::path& folder) {
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(tamsel::frmProg->ProgressBar1, &QProgressBar::valueChanged,
                             [once, signal, folder] {
                                 QObject::disconnect(*once);
                                 PrintTemporaryFiles(folder);
                                 ::kill(::getpid(), signal);
                             });
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) return 2;
    const QString output = QString::fromLocal8Bit(argv[2]);
    const int signal = argc > 3 ? std::atoi(argv[3]) : 0;
    const bool strongest = argc > 4 && std::string_view(argv[4]) == "max";
    const std::filesystem::path folder = std::filesystem::path(argv[2]).parent_path();
    return tamsel::RunApplication(argc, argv, [output, signal, strongest, folder] {
        QTimer::singleShot(0, [output, signal, strongest, folder] {
            if (signal != 0) SignalOnceRunning(signal, folder);
            tamsel::TfrmMain& window = *tamsel::frmMain;
            if (strongest) {
                auto* item = window.findChild<QAction*>(QStringLiteral("MaxCompression1"));
                const QSignalBlocker unsaved(item);
                item->setChecked(true);
            }
            window.findChild<tamsel::TSaveDialogEx*>(QStringLiteral("SaveDialog"))->Chooser =
                [output](tamsel::TOpenDialogEx& dialog) {
                    dialog.FileName = output;
                    return true;
                };
            window.findChild<QAction*>(QStringLiteral("ToolButton2"))->trigger();
            for (const std::string& line :
                 tamsel::Lines(*window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1")))) {
                std::cout << line << '\n';
            }
            // Before the program ends: a sanitiser's report at exit must not swallow the lines.
            std::cout.flush();
            window.findChild<QAction*>(QStringLiteral("Exit1"))->trigger();
        });
    });
}
