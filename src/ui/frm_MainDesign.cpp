// The main window's controls as designed: menu, tool bar, text pane and status bar.
#include <QFontMetrics>
#include <QMenuBar>
#include <QToolButton>

#include "ui/AboutBox.h"
#include "ui/Application.h"
#include "ui/Fonts.h"
#include "ui/Icons.h"
#include "ui/frm_Main.h"

namespace tamsel {

namespace {

// Fixed width given to each icon button made by CreateToolBar's button helper; the MaxCompression1
// toggle and the image button do not get it.
constexpr int kToolButtonWidth = 24;
// Fixed on the tool bar and also added into the window height that CreateControls computes, so the
// two must stay equal.
constexpr int kToolBarHeight = 28;
// Fixed on the status bar and counted into the window height in CreateControls, like the tool
// bar's height.
constexpr int kStatusBarHeight = 20;
// Fixed width of StatusPanel0, the status bar's first panel, where the menu and tool bar hints are
// shown.
constexpr int kHintPanelWidth = 420;
// Only a minimum for StatusPanel1, so that panel can grow wider than this.
constexpr int kDatePanelWidth = 50;
constexpr int kClientWidth = 524;
// The designed client area (289 pixels) leaves the text pane 241 pixels: 16 lines of the
// designed 15-pixel face. The desktop's faces set their lines further apart, so the pane is
// made tall enough for as many lines, and the whole of a report fits in it.
constexpr int kPaneLines = 16;

// The hint becomes the action's status tip. An image of -1, the default, leaves the action without
// an icon, as for Exit1 and N2.
QAction* NewAction(QObject* parent, const char* name, const QString& caption,
                   const QString& hint = QString(), int image = -1) {
    auto* action = new QAction(caption, parent);
    action->setObjectName(QString::fromLatin1(name));
    action->setStatusTip(hint);
    if (image >= 0) action->setIcon(ImageList1(image));
    return action;
}

}  // namespace

// The menu must be built before the tool bar, because CreateToolBar puts MaxCompression1 and
// Images1 on the tool bar, and both are only made in CreateMenu.
void TfrmMain::CreateControls() {
    setObjectName(QStringLiteral("frmMain"));
    setFont(FormFont());
    setWindowIcon(WindowIcon());
    // Drops are taken by the window itself, so that dragEnterEvent and dropEvent receive the
    // files.
    setAcceptDrops(true);
    CreateMenu();
    CreateToolBar();

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(MemoFont());
    // A scroll bar only when the user makes the window too small for the text.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // QPlainTextEdit wraps long lines at the widget's width by default, so a horizontal bar is
    // never needed.
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Dropped files go to the window, not into the text.
    Memo1->setAcceptDrops(false);
    setCentralWidget(Memo1);

    CreateStatusBar();
    // With a line spacing of 17, a frame width of 1 and a document margin of 4, the pane is 16×17
    // + 2 + 8 = 282 pixels, so 16 lines fit whatever the face's spacing.
    const int paneHeight = kPaneLines * QFontMetrics(Memo1->font()).lineSpacing() +
                           2 * Memo1->frameWidth() +
                           2 * static_cast<int>(Memo1->document()->documentMargin());
    // The menu bar is not laid out yet, so its size hint gives its height. With a 22-pixel menu
    // bar: 22 + 28 + 282 + 20 = 352, at a width of 524.
    resize(kClientWidth,
           menuBar()->sizeHint().height() + kToolBarHeight + paneHeight + kStatusBarHeight);
}

void TfrmMain::CreateMenu() {
    QMenuBar* MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    File1 = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
    File1->setObjectName(QStringLiteral("File1"));
    PDF1 = NewAction(this, "PDF1", QStringLiteral("ファイルを開く"),
                     QStringLiteral("PDFファイルを開く"), imgOpen);
    PDF1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // Every handler in this file is called through Guarded, including the tool bar's.
    connect(PDF1, &QAction::triggered, this, [this] { Guarded([this] { ToolButton1Click(); }); });
    // Separators are actions as well, and get object names like the other items.
    N1 = new QAction(this);
    N1->setObjectName(QStringLiteral("N1"));
    N1->setSeparator(true);
    Exit1 = NewAction(this, "Exit1", QStringLiteral("アプリケーションの終了(&E)"),
                      QStringLiteral("アプリケーションの終了"));
    // Esc stops a run and nothing else: as the quit key, a second press during a run (or one a
    // moment too late) closed everything.
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(Exit1, &QAction::triggered, this, [this] { Guarded([this] { Exit1Click(); }); });
    File1->addActions({PDF1, N1, Exit1});

    R1 = MainMenu1->addMenu(QStringLiteral("実行(&R)"));
    R1->setObjectName(QStringLiteral("R1"));
    // R1Click runs each time the menu is about to open, so the Run item's state is set before the
    // user sees it. F9 pressed while the item is disabled is taken by keyPressEvent instead.
    connect(R1, &QMenu::aboutToShow, this, [this] { Guarded([this] { R1Click(); }); });
    N2 = NewAction(this, "N2", QStringLiteral("実行(&R)"), QStringLiteral("名前を付けて実行する"));
    N2->setShortcut(QKeySequence(Qt::Key_F9));
    // The menu item and F9 go through RunItemChosen, which checks the item's state first, while
    // the tool bar's run button calls N2Click directly.
    connect(N2, &QAction::triggered, this, [this] { Guarded([this] { RunItemChosen(); }); });
    R1->addAction(N2);
    MaxCompression1 = NewAction(this, "MaxCompression1", QStringLiteral("最大圧縮"),
                                QStringLiteral("時間をかけて最も小さなファイルを作る"));
    MaxCompression1->setCheckable(true);
    // The tool tip matters because this same action also sits on the tool bar.
    MaxCompression1->setToolTip(MaxCompression1->statusTip());
    // toggled, unlike triggered, is also emitted when setChecked changes the state from code, so
    // the handler sees every change of the check.
    connect(MaxCompression1, &QAction::toggled, this,
            [this](bool on) { Guarded([this, on] { MaxCompression1Toggled(on); }); });
    R1->addAction(MaxCompression1);
    // 画像: one of four, lossless unless the user picks a lossy preset.
    Images1 = R1->addMenu(QStringLiteral("画像"));
    Images1->setObjectName(QStringLiteral("Images1"));
    ImageChoices = new QActionGroup(this);
    // In an exclusive group, checking one choice unchecks the others, so at most one of the four
    // images items is checked.
    ImageChoices->setExclusive(true);
    // Each row's action field holds the address of the member pointer, and the loop stores the new
    // action through it.
    const struct {
        QAction** action;
        const char* name;
        const char* text;
        const char* hint;
        TImageMode mode;
    } choices[] = {
        {&ImagesLossless1, "ImagesLossless1", "劣化なし（既定）", "画像の画素をすべてそのまま保つ",
         TImageMode::Lossless},
        {&ImagesPrint1, "ImagesPrint1", "印刷向け",
         "450 ppi を超える画像を 300 ppi に縮小し、写真を JPEG (品質 90) で書き直す",
         TImageMode::Print},
        {&ImagesEbook1, "ImagesEbook1", "電子書籍向け",
         "225 ppi を超える画像を 150 ppi に縮小し、写真を JPEG (品質 80) で書き直す",
         TImageMode::Ebook},
        {&ImagesScreen1, "ImagesScreen1", "画面向け",
         "108 ppi を超える画像を 72 ppi に縮小し、写真を JPEG (品質 60) で書き直す",
         TImageMode::Screen},
    };
    for (const auto& choice : choices) {
        QAction* action = NewAction(this, choice.name, QString::fromUtf8(choice.text),
                                    QString::fromUtf8(choice.hint));
        action->setCheckable(true);
        // The mode travels with the action as its data, stored as an int.
        action->setData(static_cast<int>(choice.mode));
        ImageChoices->addAction(action);
        Images1->addAction(action);
        // The mode is copied because the choices table is local to CreateMenu and is gone once it
        // returns, so the lambda must not refer to the loop's row.
        const TImageMode mode = choice.mode;
        // triggered is emitted only when the user picks an item. It is not emitted for the
        // unchecking done by the group or for the setChecked call below.
        connect(action, &QAction::triggered, this,
                [this, mode] { Guarded([this, mode] { ImagesChosen(mode); }); });
        *choice.action = action;
    }
    // The lossless default is checked without emitting triggered, so ImagesChosen is not called
    // here.
    ImagesLossless1->setChecked(true);

    Help1 = MainMenu1->addMenu(QStringLiteral("ヘルプ(&H)"));
    Help1->setObjectName(QStringLiteral("Help1"));
    Contents1 = NewAction(this, "Contents1", QStringLiteral("使い方"),
                          QStringLiteral("ヘルプファイルを開く"));
    Contents1->setShortcut(QKeySequence(Qt::Key_F1));
    connect(Contents1, &QAction::triggered, this,
            [this] { Guarded([this] { Contents1Click(); }); });
    N3 = new QAction(this);
    N3->setObjectName(QStringLiteral("N3"));
    N3->setSeparator(true);
    GoHome = NewAction(this, "GoHome", QStringLiteral("最新版の入手"),
                       QStringLiteral("最新版を入手する"), imgHomePage);
    connect(GoHome, &QAction::triggered, this, [this] { Guarded([this] { GoHomeClick(); }); });
    N4 = new QAction(this);
    N4->setObjectName(QStringLiteral("N4"));
    N4->setSeparator(true);
    About1 = NewAction(this, "About1", QStringLiteral("バージョン情報(&A)"),
                       QStringLiteral("バージョンとライセンスを表示する"));
    connect(About1, &QAction::triggered, this, [this] { Guarded([this] { ShowAboutBox(this); }); });
    Help1->addActions({Contents1, N3, GoHome, N4, About1});
    // The separator is hidden together with the home-page item, so the menu does not show two
    // separators in a row.
    N3->setVisible(HasHomePage());
    GoHome->setVisible(HasHomePage());
}

void TfrmMain::CreateToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setFixedHeight(kToolBarHeight);
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar::separator { width: 8px; }"));
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // The caption stays empty, so only the icon shows, with the hint as both tool tip and status
    // tip. handler is a pointer to a member function and is called on this window.
    auto button = [this](const char* name, const QString& hint, int image, auto handler) {
        QAction* action = NewAction(this, name, QString(), hint, image);
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
        ToolBar1->addAction(action);
        // widgetForAction may return null, so the name and width are only set when a widget
        // exists.
        if (QWidget* widget = ToolBar1->widgetForAction(action)) {
            widget->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
            widget->setFixedWidth(kToolButtonWidth);
        }
        return action;
    };
    auto separator = [this](const char* name) {
        QAction* action = ToolBar1->addSeparator();
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    ToolButton1 = button("ToolButton1", QStringLiteral("ファイルを開く"), imgOpen,
                         &TfrmMain::ToolButton1Click);
    ToolButton11 = separator("ToolButton11");
    // The run button has no hint and starts disabled.
    ToolButton2 = button("ToolButton2", QString(), imgRun, &TfrmMain::N2Click);
    ToolButton2->setEnabled(false);
    // The same item as the Run menu's, as a toggle beside the run button.
    ToolBar1->addAction(MaxCompression1);
    if (QWidget* widget = ToolBar1->widgetForAction(MaxCompression1)) {
        widget->setObjectName(QStringLiteral("MaxCompression1Button"));
    }
    // The image choice beside it: a button that shows the choice and opens the same menu.
    ImagesButton = new QToolButton(ToolBar1);
    ImagesButton->setObjectName(QStringLiteral("ImagesButton"));
    ImagesButton->setMenu(Images1);
    ImagesButton->setPopupMode(QToolButton::InstantPopup);
    ImagesButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ImagesButton->setToolTip(QStringLiteral("画像の扱い"));
    ImagesButton->setText(QStringLiteral("画像: ") + ImagesLossless1->text());
    // addWidget returns an action that stands for the button on the tool bar, and that action gets
    // the button's tool tip.
    QAction* imagesOnToolBar = ToolBar1->addWidget(ImagesButton);
    imagesOnToolBar->setObjectName(QStringLiteral("ImagesOnToolBar"));
    imagesOnToolBar->setToolTip(ImagesButton->toolTip());
    ToolButton6 = separator("ToolButton6");
    ToolButton3 =
        button("ToolButton3", QStringLiteral("ヘルプ"), imgHelp, &TfrmMain::Contents1Click);
    ToolButton13 = separator("ToolButton13");
    ToolButton4 = button("ToolButton4", QStringLiteral("ホームページへ"), imgHomePage,
                         &TfrmMain::GoHomeClick);
    ToolButton5 = separator("ToolButton5");
    // The separator is hidden together with the home-page button.
    ToolButton13->setVisible(HasHomePage());
    ToolButton4->setVisible(HasHomePage());
}

void TfrmMain::CreateStatusBar() {
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(kStatusBarHeight);
    // No size grip is shown in the corner of the status bar.
    StatusBar1->setSizeGripEnabled(false);

    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setFixedWidth(kHintPanelWidth);
    StatusPanel0->setFrameShape(QFrame::NoFrame);
    StatusBar1->addWidget(StatusPanel0);

    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusPanel1->setMinimumWidth(kDatePanelWidth);
    StatusBar1->addWidget(StatusPanel1);
}

}  // namespace tamsel
