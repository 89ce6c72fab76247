#include "ui/frm_Prog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "ui/Fonts.h"
#include "ui/FrameButtons.h"
#include "ui/Icons.h"
#include "ui/frm_Main.h"

namespace tamsel {

TfrmProg* frmProg = nullptr;

TfrmProg::TfrmProg()
    : ProgressBar1(new QProgressBar(this)),
      Button1(new QPushButton(QStringLiteral("中止(&N)"), this)),
      Label1(new QLabel(this)) {
    frmProg = this;
    setObjectName(QStringLiteral("frmProg"));
    setWindowTitle(QStringLiteral("PDF オブジェクトを作成中・・・"));
    setWindowIcon(WindowIcon());
    setFont(FormFont());
    setFixedSize(328, 76);

    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(16, 12, 297, 25);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(126, 46, 75, 23);
    connect(Button1, &QPushButton::clicked, this, &TfrmProg::Button1Click);

    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(267, 56);
    setTabOrder(ProgressBar1, Button1);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    FormCreate();
}

TfrmProg::~TfrmProg() {
    if (frmProg == this) frmProg = nullptr;
}

void TfrmProg::FormCreate() {
    // A dialog frame with a title and neither close, minimise nor maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void TfrmProg::Button1Click() {
    if (frmMain != nullptr) frmMain->Cancelled = true;
}

void TfrmProg::SetPhase(TRunPhase phase) {
    setWindowTitle(QString::fromUtf8(PhaseText(phase)));
}

void TfrmProg::ShowOver(QWidget* owner) {
    winId();  // the native window, so that it can be told whom it belongs to
    KeepOnlyTheCloseButton(*this);
    if (owner != nullptr) {
        if (windowHandle() != nullptr && owner->windowHandle() != nullptr) {
            windowHandle()->setTransientParent(owner->windowHandle());
        }
        const QSize frame = frameGeometry().size();
        move(owner->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    show();
}

void TfrmProg::closeEvent(QCloseEvent* event) {
    event->ignore();
    // A window manager that draws a close button whatever the window asks (openbox) makes it
    // the stop button rather than one that does nothing; the window stays until the run ends.
    Button1Click();
}

}  // namespace tamsel
