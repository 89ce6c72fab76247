// A whole session of the desktop program, driven from inside: it starts with the PDF file
// named first on its command line loaded, runs it into the file named second, prints the text
// pane and quits. The leak counter is linked in as in the program itself.
#include <QAction>
#include <QPlainTextEdit>
#include <QTimer>
#include <iostream>

#include "ui/Application.h"
#include "ui/MemoLines.h"
#include "ui/frm_Main.h"

int main(int argc, char* argv[]) {
    if (argc < 3) return 2;
    const QString output = QString::fromLocal8Bit(argv[2]);
    return tamsel::RunApplication(argc, argv, [output] {
        QTimer::singleShot(0, [output] {
            tamsel::TfrmMain& window = *tamsel::frmMain;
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
            window.findChild<QAction*>(QStringLiteral("Exit1"))->trigger();
        });
    });
}
