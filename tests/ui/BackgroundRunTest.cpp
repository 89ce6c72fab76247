// A run on its own thread: the window's events keep flowing through every phase, the one bar
// goes from start to end once, and Esc, the stop button and × are answered in the middle of the
// strongest run's compression of one large stream.
#include <QAction>
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "WindowFixture.h"
#include "support/PdfOracle.h"
#include "ui/MemoLines.h"

namespace tamsel::test {
namespace {

namespace fs = std::filesystem;

const std::string kExamining = "PDFファイルを調査中・・・。";
const QString kOptimising = QStringLiteral("PDFファイルを最適化中・・・。");
const std::vector<std::string> kCancelledPane = {"", "% キャンセルされました。m(_ _)m"};

// Large enough that compressing the stream takes many timer ticks even on a fast machine.
constexpr int kLongRunMegabytes = 6;
constexpr int kTickMilliseconds = 10;
// Ticks of the writing phase after which the run is surely compressing the large stream: the
// 300 small objects before it take a few milliseconds, the stream a second or more.
constexpr int kTicksIntoCompression = 20;

// What a timer saw while a run went on: ticks counted by the title the progress window showed.
class RunWatch {
  public:
    explicit RunWatch(const TfrmMain& window, const TfrmProg& progress)
        : window_(window), progress_(progress) {
        timer_.setInterval(kTickMilliseconds);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        QObject::connect(progress.ProgressBar1, &QProgressBar::valueChanged, &timer_,
                         [this](int value) {
                             if (progress_.isVisible()) bar.push_back(value);
                         });
        QObject::connect(&progress, &QWidget::windowTitleChanged, &timer_,
                         [this](const QString& title) {
                             if (!window_.isEnabled()) phases.push_back(title.toStdString());
                         });
        timer_.start();
    }
    // Runs once, on the first tick of the writing phase after `ticks` ticks of it.
    void AfterWritingTicks(int ticks, std::function<void()> action) {
        actionAt_ = ticks;
        action_ = std::move(action);
    }
    bool ActionDone() const { return actionAt_ > 0 && !action_; }

    int writingTicks = 0;
    std::vector<int> bar;             // the bar's values while the progress window showed
    std::vector<std::string> phases;  // the progress window's titles during the run

  private:
    void Tick() {
        if (window_.isEnabled() || !progress_.isVisible()) return;  // no run going
        if (progress_.windowTitle() != kOptimising) return;
        ++writingTicks;
        if (action_ && writingTicks > actionAt_) std::exchange(action_, nullptr)();
    }

    const TfrmMain& window_;
    const TfrmProg& progress_;
    QTimer timer_;
    int actionAt_ = 0;
    std::function<void()> action_;
};

class BackgroundRun : public WindowTest {
  protected:
    void OpenLongRun() {
        Action("MaxCompression1")->setChecked(true);
        Open(Save("long.pdf", LongStrongestRunDocument(kLongRunMegabytes)));
    }
};

TEST_F(BackgroundRun, EventsFlowAndTheOneBarGoesOnceFromStartToEndWithThePhaseNamed) {
    struct Case {
        const char* name;
        bool maxCompression;
        std::function<PdfBuilder()> document;
    };
    const Case cases[] = {
        {"plain run over many objects", false, [] { return LargeDocument(3000); }},
        {"strongest run of one large stream", true,
         [] { return LongStrongestRunDocument(kLongRunMegabytes); }},
    };
    for (const Case& c : cases) {
        Action("MaxCompression1")->setChecked(c.maxCompression);
        Open(Save("in.pdf", c.document()));
        const std::string output = dir.File("out.pdf");
        fs::remove(output);
        RunWatch watch(*main, *prog);
        RunTo(output);
        ASSERT_TRUE(fs::exists(output)) << c.name;
        EXPECT_EQ(QpdfCheck(output).exitCode, 0) << c.name << QpdfCheck(output).report;
        EXPECT_TRUE(std::is_sorted(watch.bar.begin(), watch.bar.end())) << c.name;
        ASSERT_FALSE(watch.bar.empty()) << c.name;
        EXPECT_EQ(watch.bar.back(), 100) << c.name;
        EXPECT_EQ(prog->Label1->text(), QStringLiteral("100/100")) << c.name;
        // The strongest run's merging is named as the writing is.
        EXPECT_EQ(watch.phases, (std::vector<std::string>{kExamining, kOptimising.toStdString()}))
            << c.name;
        if (!c.maxCompression) continue;
        // The window's own events went on while the stream was compressed, between two of the
        // core's progress reports; on the window's thread not one tick came through there.
        EXPECT_GE(watch.writingTicks, 10) << c.name;
    }
}

// Each way of stopping, pressed while the strongest run compresses its large stream, after the
// core's last progress report: the run ends cancelled, its temporary file is gone and no output
// exists.
TEST_F(BackgroundRun, EscAndTheStopButtonCancelWhileOneStreamIsCompressed) {
    struct Case {
        const char* name;
        std::function<void(TfrmMain&, TfrmProg&)> stop;
    };
    const Case cases[] = {
        {"Esc", [](TfrmMain&, TfrmProg& p) { QTest::keyClick(&p, Qt::Key_Escape); }},
        {"stop button", [](TfrmMain&, TfrmProg& p) { p.Button1->click(); }},
    };
    OpenLongRun();
    for (const Case& c : cases) {
        const std::string output = dir.File("out.pdf");
        RunWatch watch(*main, *prog);
        watch.AfterWritingTicks(kTicksIntoCompression, [&] { c.stop(*main, *prog); });
        RunTo(output);
        ASSERT_TRUE(watch.ActionDone()) << c.name;
        EXPECT_EQ(Pane(), kCancelledPane) << c.name;
        EXPECT_FALSE(fs::exists(output)) << c.name;
        EXPECT_EQ(TemporaryFiles(dir.Path().string()), std::vector<std::string>{}) << c.name;
        EXPECT_TRUE(main->isVisible()) << c.name;
        EXPECT_TRUE(main->isEnabled()) << c.name;
        EXPECT_FALSE(prog->isVisible()) << c.name;
    }
}

TEST_F(BackgroundRun, CloseDuringARunCancelsItAndClosesOnceItHasEnded) {
    OpenLongRun();
    const std::string output = dir.File("out.pdf");
    RunWatch watch(*main, *prog);
    struct Seen {
        bool accepted = true;
        bool visible = false;
        bool cancelled = false;
    } seen;
    watch.AfterWritingTicks(kTicksIntoCompression, [&] {
        seen.accepted = main->close();
        seen.visible = main->isVisible();
        seen.cancelled = main->Cancelled;
    });
    RunTo(output);
    ASSERT_TRUE(watch.ActionDone());
    // Not at once: the window stays until the run has removed its temporary file.
    EXPECT_FALSE(seen.accepted);
    EXPECT_TRUE(seen.visible);
    EXPECT_TRUE(seen.cancelled);
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(TemporaryFiles(dir.Path().string()), std::vector<std::string>{});
    // Closing kept the position, as it does without a run.
    const std::string settings = ReadFile(settingsFile);
    EXPECT_NE(settings.find("Left="), std::string::npos) << settings;
}

// While a run goes on, neither another file nor another run can start: the analyser belongs to
// the run.
TEST_F(BackgroundRun, NoOtherFileOrRunStartsWhileARunGoesOn) {
    OpenLongRun();
    const std::string caption = Caption();
    const std::string other = Save("other.pdf", LoadedDocument());
    RunWatch watch(*main, *prog);
    struct Seen {
        bool runItem = true;
        std::string caption;
        int saveDialogs = -1;
    } seen;
    watch.AfterWritingTicks(1, [&] {
        main->DropFiles({QString::fromStdString(other)});
        Open(other);
        const int before = saveDialogShown;
        Action("ToolButton2")->trigger();
        seen = {RunItemEnabled(), Caption(), saveDialogShown - before};
        prog->Button1->click();
    });
    RunTo(dir.File("out.pdf"));
    ASSERT_TRUE(watch.ActionDone());
    EXPECT_FALSE(seen.runItem);
    EXPECT_EQ(seen.caption, caption);
    EXPECT_EQ(seen.saveDialogs, 0);
    EXPECT_EQ(Pane(), kCancelledPane);
    // Afterwards both work again.
    Open(other);
    EXPECT_NE(Caption(), caption);
}

}  // namespace
}  // namespace tamsel::test
