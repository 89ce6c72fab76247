// The desktop program. The leak counter is linked in and counts from before main.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/ProcessSetup.h"
#include "platform/Version.h"
#include "ui/Application.h"

namespace {

// Japanese when the user's messages are, as tamsel-cli decides through gettext.
bool JapaneseMessages() {
    const char* locale = std::setlocale(LC_MESSAGES, "");
    return locale != nullptr && std::strncmp(locale, "ja", 2) == 0;
}

void PrintHelp() {
    if (JapaneseMessages()) {
        std::fputs(
            "使い方: tamsel [ファイル]\n"
            "PDFファイルを、見た目を変えずに小さくするウィンドウを開きます。\n"
            "コマンドラインからは tamsel-cli が同じことをします。\n"
            "\n"
            "  ファイル     起動時に開くPDFファイル\n"
            "  --help       このヘルプを表示して終了します\n"
            "  --version    バージョンを表示して終了します\n"
            "\n"
            "Qt のプログラムに共通のオプション (-platform offscreen など) も使えます。\n"
            "詳しくは man tamsel を参照してください。\n",
            stdout);
        return;
    }
    std::fputs(
        "Usage: tamsel [FILE]\n"
        "Opens the window that makes PDF files smaller without changing what they show.\n"
        "tamsel-cli does the same from the command line.\n"
        "\n"
        "  FILE         the PDF file to open at start\n"
        "  --help       print this help and exit\n"
        "  --version    print the version and exit\n"
        "\n"
        "The options of every Qt program (such as -platform offscreen) work too.\n"
        "See man tamsel.\n",
        stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Answered before the window system starts, so that they need no display; without this the
    // window would open a file named "--help" (a file of that name opens as ./--help).
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            PrintHelp();
            return 0;
        }
        if (argument == "--version") {
            std::printf("tamsel %s\n", tamsel::kVersion);
            return 0;
        }
    }
    tamsel::IgnoreFileSizeSignal();
    return tamsel::RunApplication(argc, argv);
}
