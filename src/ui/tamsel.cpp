// The desktop program. The leak counter is linked in and counts from before main.
#include <cstdio>
#include <string_view>

#include "platform/ProcessSetup.h"
#include "platform/Version.h"
#include "ui/Application.h"

int main(int argc, char* argv[]) {
    // Answered before the window system starts, so that it needs no display.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("tamsel %s\n", tamsel::kVersion);
        return 0;
    }
    tamsel::IgnoreFileSizeSignal();
    return tamsel::RunApplication(argc, argv);
}
