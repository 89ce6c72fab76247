// A file whose user password is not empty: the window asks for the password in a dialog, asks
// again after a wrong one, opens the file with the right one and writes it encrypted as it was;
// cancelling the dialog leaves the window as it was. The files are encrypted by qpdf and the
// outputs judged by qpdf.
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <optional>
#include <utility>

#include "WindowFixture.h"
#include "support/ChildProcess.h"

namespace tamsel::test {
namespace {

const QString kAsked =
    QStringLiteral("このファイルはパスワードで保護されています。パスワードを指定してください。");
const QString kWrong = QStringLiteral("パスワードが正しくありません。");

// What a password dialog showed.
struct Asked {
    QString title;
    QString text;
    QLineEdit::EchoMode echo;
    bool operator==(const Asked&) const = default;
};

// Answers the password dialogs in turn, each with its password or, for nothing, Cancel, and
// keeps what each of them asked.
class PasswordTyping {
  public:
    explicit PasswordTyping(std::vector<std::optional<QString>> answers)
        : answers_(std::move(answers)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            asked.push_back({dialog->windowTitle(), dialog->labelText(), dialog->textEchoMode()});
            const std::optional<QString> answer =
                asked.size() <= answers_.size() ? answers_[asked.size() - 1] : std::nullopt;
            if (!answer) {
                dialog->reject();
                return;
            }
            dialog->setTextValue(*answer);
            dialog->accept();
        });
        timer_.start();
    }

    std::vector<Asked> asked;

  private:
    std::vector<std::optional<QString>> answers_;
    QTimer timer_;
};

std::string ShowEncryption(const std::string& pdf) {
    const ChildResult shown = RunChild({"qpdf", "--password=secret", "--show-encryption", pdf});
    EXPECT_EQ(shown.exitCode, 0) << shown.Describe();
    return shown.output;
}

class PasswordDialog : public WindowTest {
  protected:
    // The document encrypted by qpdf with AES-256, the user password "secret" and neither
    // printing nor changes allowed.
    std::string Locked() const {
        const std::string plain = Save("plain.pdf", LoadedDocument());
        std::string locked = dir.File("locked.pdf");
        const ChildResult made = RunChild({"qpdf", "--encrypt", "secret", "owner", "256",
                                           "--print=none", "--modify=none", "--", plain, locked});
        EXPECT_EQ(made.exitCode, 0) << made.Describe();
        return locked;
    }
};

TEST_F(PasswordDialog, AWrongPasswordIsRefusedAndTheRightOneOpensTheFileKeptEncrypted) {
    const std::string locked = Locked();
    PasswordTyping typing({QStringLiteral("guess"), QStringLiteral("secret")});
    Open(locked);

    const QString title = QString::fromUtf8(AppTitle);
    EXPECT_EQ(typing.asked, (std::vector<Asked>{{title, kAsked, QLineEdit::Password},
                                                {title, kWrong, QLineEdit::Password}}));
    EXPECT_TRUE(Caption().starts_with("Tamsel v1.20 - locked.pdf ( 総ページ数 : 1ページ"))
        << Caption();
    EXPECT_EQ(Pane(),
              (std::vector<std::string>{"", "% locked.pdf の読み込みが完了しました。",
                                        "% 最適化するにはメニューの「実行」を選択してください。"}));
    EXPECT_TRUE(RunButtonEnabled());

    const std::string output = dir.File("out.pdf");
    RunTo(output);
    const ChildResult check = RunChild({"qpdf", "--password=secret", "--check", output});
    EXPECT_EQ(check.exitCode, 0) << check.Describe();
    // The same handler, method, key length and permissions open and restrict the output.
    EXPECT_EQ(ShowEncryption(output), ShowEncryption(locked));
    // Without the password the output opens nothing.
    EXPECT_NE(RunChild({"qpdf", "--check", output}).exitCode, 0);
    EXPECT_EQ(typing.asked.size(), 2u) << "the run asks for no password";
}

TEST_F(PasswordDialog, CancellingLeavesTheWindowAsItWas) {
    const std::string locked = Locked();
    Open(dir.File("plain.pdf"));
    const std::string caption = Caption();
    const std::vector<std::string> pane = Pane();
    ASSERT_TRUE(RunButtonEnabled());

    for (const std::vector<std::optional<QString>>& answers :
         {std::vector<std::optional<QString>>{std::nullopt},
          std::vector<std::optional<QString>>{QStringLiteral("guess"), std::nullopt}}) {
        PasswordTyping typing(answers);
        Open(locked);
        EXPECT_EQ(typing.asked.size(), answers.size());
        EXPECT_EQ(Caption(), caption);
        EXPECT_EQ(Pane(), pane);
        EXPECT_TRUE(RunButtonEnabled());
        EXPECT_TRUE(RunItemEnabled());
    }

    // The file on show is still the one that runs.
    const std::string output = dir.File("out.pdf");
    RunTo(output);
    const ChildResult shown = RunChild({"qpdf", "--show-encryption", output});
    EXPECT_EQ(shown.exitCode, 0) << shown.Describe();
    EXPECT_NE(shown.output.find("File is not encrypted"), std::string::npos) << shown.output;
}

}  // namespace
}  // namespace tamsel::test
