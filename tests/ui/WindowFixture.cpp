#include "WindowFixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "ui/Icons.h"
#include "ui/MemoLines.h"

namespace tamsel::test {

namespace {

bool LinesFit(const QMessageBox& box) {
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr) return false;
    const QFontMetrics metrics(label->font());
    const QStringList lines = box.text().split(QLatin1Char('\n'));
    return std::all_of(lines.begin(), lines.end(), [&](const QString& line) {
        return metrics.horizontalAdvance(line) <= label->contentsRect().width();
    });
}

}  // namespace

void WindowTest::SetUp() {
    settingsFile = dir.File("tamsel.ini");
    // Message boxes run an event loop of their own; this closes them and keeps what they said,
    // so that an unexpected one fails a test instead of waiting for a user.
    boxCloser_.setInterval(20);
    QObject::connect(&boxCloser_, &QTimer::timeout, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QPushButton* byDefault = box->defaultButton();
            const QImage icon = box->windowIcon().pixmap(32).toImage();
            boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->parentWidget(),
                             !icon.isNull() && icon == WindowIcon().pixmap(32).toImage(),
                             byDefault ? box->standardButton(byDefault) : QMessageBox::NoButton,
                             LinesFit(*box)});
            if (box->buttons().size() < 2) {
                box->accept();
            } else if (QAbstractButton* chosen =
                           answer != QMessageBox::NoButton ? box->button(answer) : byDefault) {
                chosen->click();
            }
        }
    });
    boxCloser_.start();
    StartWindows();
}

void WindowTest::TearDown() {
    boxCloser_.stop();
    prog.reset();
    main.reset();
}

void WindowTest::StartWindows() {
    prog.reset();
    main.reset();
    main = std::make_unique<TfrmMain>(QString::fromStdString(settingsFile));
    prog = std::make_unique<TfrmProg>();
    main->show();
    // Shortcuts reach the active window only.
    main->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
}

std::vector<std::string> WindowTest::Pane() const {
    return Lines(*Child<QPlainTextEdit>("Memo1"));
}

bool WindowTest::RunItemEnabled() const {
    emit Child<QMenu>("R1")->aboutToShow();
    return Action("N2")->isEnabled();
}

std::string WindowTest::Save(const std::string& name, const PdfBuilder& pdf) const {
    std::string path = dir.File(name);
    pdf.Save(path);
    return path;
}

void WindowTest::Open(const std::string& path) {
    main->findChild<TOpenDialogEx*>(QStringLiteral("OpenDialog"))->Chooser =
        [path](TOpenDialogEx& dialog) {
            dialog.FileName = QString::fromStdString(path);
            return true;
        };
    Action("PDF1")->trigger();
}

void WindowTest::Drop(const std::vector<std::string>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    data.setUrls(urls);
    // A drop goes to the widget that accepted the drag when it entered.
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main.get(), &drop);
}

void WindowTest::ChooseOutput(const std::string& output) {
    main->findChild<TSaveDialogEx*>(QStringLiteral("SaveDialog"))->Chooser =
        [this, output](TOpenDialogEx& dialog) {
            ++saveDialogShown;
            dialog.FileName = QString::fromStdString(output);
            return !output.empty();
        };
}

void WindowTest::RunTo(const std::string& output) {
    ChooseOutput(output);
    Action("ToolButton2")->trigger();
}

PdfBuilder LoadedDocument() {
    return MinimalDocument("1.4");
}

PdfBuilder EncryptedDocument() {
    PdfBuilder pdf("1.3");
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
        .Object(4, "<< /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>")
        .XRef("/Root 1 0 R /Encrypt 4 0 R /ID [<01><01>]");
    return pdf;
}

PdfBuilder ThreeSectionDocument() {
    PdfBuilder pdf = MinimalDocument("1.4");
    pdf.Object(4, "<< /Length 8 >>\nstream\n1 1 m S \nendstream").XRef("/Root 1 0 R");
    pdf.Object(4, "<< /Length 8 >>\nstream\n2 2 m S \nendstream").XRef("/Root 1 0 R");
    return pdf;
}

PdfBuilder LargeDocument(int count) {
    PdfBuilder pdf("1.4");
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    for (int n = 4; n < count; ++n) pdf.Object(n, "(unused " + std::to_string(n) + ")");
    pdf.XRef("/Root 1 0 R");
    return pdf;
}

PdfBuilder LongStrongestRunDocument(int megabytes) {
    // Rectangles at places and in greys that a small generator varies: deflate finds matches,
    // but has to search for them, as in a real drawing.
    std::string content;
    const size_t size = static_cast<size_t>(megabytes) << 20;
    content.reserve(size + 64);
    uint32_t state = 12345;
    auto next = [&state](uint32_t range) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    while (content.size() < size) {
        content += "0." + std::to_string(next(10)) + " g " + std::to_string(next(600)) + ' ' +
                   std::to_string(next(800)) + ' ' + std::to_string(next(50)) + ' ' +
                   std::to_string(next(50)) + " re f\n";
    }
    constexpr int kSmallObjects = 300;
    std::string kids;
    for (int n = 5; n < 5 + kSmallObjects; ++n) kids += std::to_string(n) + " 0 R ";
    PdfBuilder pdf("1.4");
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /Extra [" + kids + "] >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .Stream(4, "", content);
    for (int n = 5; n < 5 + kSmallObjects; ++n) {
        pdf.Object(n, "<< /Index " + std::to_string(n) + " >>");
    }
    pdf.XRef("/Root 1 0 R");
    return pdf;
}

std::vector<std::string> TemporaryFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with('.') && name.ends_with(".tamsel-tmp")) names.push_back(name);
    }
    return names;
}

}  // namespace tamsel::test
