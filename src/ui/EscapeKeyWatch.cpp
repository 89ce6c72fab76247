/*
 * While an instance lives, an application-wide event filter turns every Escape key press into
 * setting the shared cancel flag.
 */
#include "ui/EscapeKeyWatch.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace tamsel {

TEscapeKeyWatch::TEscapeKeyWatch(std::atomic<bool>& cancelFlag) : cancelFlag_(cancelFlag) {
    QCoreApplication::instance()->installEventFilter(this);
}

TEscapeKeyWatch::~TEscapeKeyWatch() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool TEscapeKeyWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelFlag_ = true;
        // Returning true swallows the key press, so no widget also acts on Escape.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tamsel
