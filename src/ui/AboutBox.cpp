/*
 * Builds the about text around AppTitle and shows it in a modal box titled kApplicationTitle over
 * the given window.
 */
#include "ui/AboutBox.h"

#include <QMessageBox>

#include "ui/Application.h"
#include "ui/frm_Main.h"

namespace tamsel {

QString AboutText() {
    return QStringLiteral(
               "%1\n\n"
               "PDF ファイルを見た目を変えずに小さくします。\n\n"
               "Copyright 2026 The Tamsel developers\n"
               "Apache License 2.0 (Apache-2.0) のもとで配布しています。\n"
               "https://www.apache.org/licenses/LICENSE-2.0")
        .arg(QString::fromUtf8(AppTitle));
}

void ShowAboutBox(QWidget* owner) {
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(kApplicationTitle), AboutText(),
                    QMessageBox::Ok, owner);
    // With no owner the box gets an empty pixmap; otherwise it shows the owner's window icon at 64
    // by 64.
    box.setIconPixmap(owner != nullptr ? owner->windowIcon().pixmap(64, 64) : QPixmap());
    box.exec();
}

}  // namespace tamsel
