// A Qt generic plugin that the package test loads into the installed window
// (QT_QPA_GENERIC_PLUGINS): once the window is up it opens Help, toggles 最大圧縮 (which the
// window stores at once), closes the window and prints the address that Help opened. So the
// installed program is driven offscreen, from inside, as it is shipped.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QGenericPlugin>
#include <QMainWindow>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

class UrlRecorder : public QObject {
    Q_OBJECT
  public slots:
    void Open(const QUrl& url) {
        std::printf("help: %s\n", url.toLocalFile().toLocal8Bit().constData());
        std::fflush(stdout);
    }
};

QAction* FindAction(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QMainWindow*>(widget)) {
            if (auto* action = window->findChild<QAction*>(QString::fromLatin1(name))) {
                return action;
            }
        }
    }
    return nullptr;
}

void Drive(UrlRecorder* recorder) {
    QAction* help = FindAction("Contents1");
    QAction* max = FindAction("MaxCompression1");
    QAction* exit = FindAction("Exit1");
    if (help == nullptr || max == nullptr || exit == nullptr) {
        std::printf("probe: the window's actions were not found\n");
        QApplication::exit(3);
        return;
    }
    QDesktopServices::setUrlHandler(QStringLiteral("file"), recorder, "Open");
    help->trigger();
    max->trigger();
    exit->trigger();
}

}  // namespace

class InstalledWindowProbe : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "InstalledWindowProbe.json")
  public:
    QObject* create(const QString&, const QString&) override {
        auto* recorder = new UrlRecorder;
        // The windows exist once the event loop runs.
        QTimer::singleShot(0, recorder, [recorder] { Drive(recorder); });
        return recorder;
    }
};

#include "InstalledWindowProbe.moc"
