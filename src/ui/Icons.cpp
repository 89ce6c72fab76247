/*
 * Maps each TImageIndex to an SVG in the Qt resources; indexes 1 and 4, and any other number, fall
 * to default and get an empty icon.
 */
#include "ui/Icons.h"

#include <QString>

namespace tamsel {

QIcon ImageList1(int index) {
    switch (index) {
        case imgOpen:
            return QIcon(QStringLiteral(":/icons/open.svg"));
        case imgHelp:
            return QIcon(QStringLiteral(":/icons/help.svg"));
        case imgHomePage:
            return QIcon(QStringLiteral(":/icons/home.svg"));
        case imgRun:
            return QIcon(QStringLiteral(":/icons/run.svg"));
        default:
            return QIcon();
    }
}

QIcon WindowIcon() {
    return QIcon(QStringLiteral(":/icons/tamsel.svg"));
}

}  // namespace tamsel
