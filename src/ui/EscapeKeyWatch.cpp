#include "ui/EscapeKeyWatch.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "platform/KeyState.h"

namespace tamsel {

TEscapeKeyWatch::TEscapeKeyWatch() {
    QCoreApplication::instance()->installEventFilter(this);
}

TEscapeKeyWatch::~TEscapeKeyWatch() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool TEscapeKeyWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        SignalEscapeKey();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tamsel
