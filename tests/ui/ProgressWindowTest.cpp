/*
 * Checks the progress window that the fixture creates beside the main window. The tests cover its
 * fixed layout and how it refuses to close, how it centres over the main window, and how
 * ShowProgress drives it. They also cover how its stop button and SetPhase reach the main window's
 * Cancelled flag and its own title. Each test works through the fixture's prog and main.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cstdlib>

#include "WindowFixture.h"

namespace tamsel::test {
namespace {

using ProgressWindow = WindowTest;

TEST_F(ProgressWindow, AsDesigned) {
    EXPECT_FALSE(prog->isVisible());
    // The size and the geometry below are fixed values that the window keeps.
    EXPECT_EQ(prog->size(), QSize(328, 76));
    EXPECT_EQ(prog->windowTitle(), QStringLiteral("PDF オブジェクトを作成中・・・"));
    EXPECT_EQ(prog->Button1->text(), QStringLiteral("中止(&N)"));
    EXPECT_EQ(prog->ProgressBar1->geometry(), QRect(16, 12, 297, 25));
    EXPECT_EQ(prog->ProgressBar1->minimum(), 0);
    EXPECT_EQ(prog->ProgressBar1->maximum(), 100);
    EXPECT_TRUE(prog->Label1->text().isEmpty());
    // A title bar, but no close button, and no other way for the user to close it: a window
    // manager's close command stops the run instead.
    EXPECT_TRUE(prog->windowFlags() & Qt::WindowTitleHint);
    // These flags leave the window manager no close, minimise or maximise button to draw.
    EXPECT_FALSE(prog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(prog->windowFlags() & Qt::WindowMinMaxButtonsHint);
    prog->show();
    // Clearing the flag first shows that it is the refused close that sets it.
    main->Cancelled = false;
    // close() reports false because the close event is refused, and the window stays up.
    EXPECT_FALSE(prog->close());
    EXPECT_TRUE(prog->isVisible());
    EXPECT_TRUE(main->Cancelled);
}

TEST_F(ProgressWindow, OpensCentredOverTheMainWindowWherever) {
    // Two positions show that centring follows the main window rather than a fixed place.
    for (const QPoint at : {QPoint(20, 10), QPoint(250, 180)}) {
        main->move(at);
        prog->ShowOver(main.get());
        // Frame centres are compared, so title bars and borders of both windows count.
        const QPoint offset = prog->frameGeometry().center() - main->frameGeometry().center();
        // Centres of odd and even sizes differ by up to one pixel each way.
        EXPECT_LE(std::abs(offset.x()), 1) << offset.x();
        EXPECT_LE(std::abs(offset.y()), 1) << offset.y();
        prog->hide();
    }
}

TEST_F(ProgressWindow, ShowProgressDrivesBarAndLabelAndHidesAtTheEnd) {
    prog->show();
    // The second argument becomes the bar's maximum, and the third becomes its value and the
    // label's first number.
    ShowProgress(0, 100, 40, false);
    EXPECT_EQ(prog->ProgressBar1->value(), 40);
    EXPECT_EQ(prog->Label1->text(), QStringLiteral("40/100"));
    EXPECT_TRUE(prog->isVisible());
    // A new maximum takes effect on the next call, and the label follows it.
    ShowProgress(0, 200, 150, false);
    EXPECT_EQ(prog->ProgressBar1->maximum(), 200);
    EXPECT_EQ(prog->Label1->text(), QStringLiteral("150/200"));
    // The last flag ends the run: the window hides and the bar drops to 0, but the label keeps the
    // final count.
    ShowProgress(0, 100, 100, true);
    EXPECT_FALSE(prog->isVisible());
    EXPECT_EQ(prog->ProgressBar1->value(), 0);
    EXPECT_EQ(prog->Label1->text(), QStringLiteral("100/100"));
}

TEST_F(ProgressWindow, StopButtonSetsTheCancelFlag) {
    main->Cancelled = false;
    prog->Button1->click();
    EXPECT_TRUE(main->Cancelled);
    // A second click leaves the flag set; it does not toggle.
    prog->Button1->click();
    EXPECT_TRUE(main->Cancelled);
}

TEST_F(ProgressWindow, PhaseGoesIntoTheTitle) {
    // Each phase replaces the whole title, and the last call wins.
    prog->SetPhase(TRunPhase::Optimising);
    EXPECT_EQ(prog->windowTitle(), QStringLiteral("PDFファイルを最適化中・・・。"));
    prog->SetPhase(TRunPhase::Examining);
    EXPECT_EQ(prog->windowTitle(), QStringLiteral("PDFファイルを調査中・・・。"));
}

}  // namespace
}  // namespace tamsel::test
