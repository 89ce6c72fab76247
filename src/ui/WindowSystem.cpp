#include "ui/WindowSystem.h"

#include <unistd.h>

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tamsel {

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The handler that TWindowSystemStart replaced, for the messages that are no fatal error.
QtMessageHandler passOn = nullptr;

void DuringStart(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        // Nothing of the program's own exists yet that an exit would need to clean up.
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, kNoWindowSystem, std::strlen(kNoWindowSystem));
        ::_exit(1);
    }
    if (passOn != nullptr) {
        passOn(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

bool NoWindowSystemNamed(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-platform" || argument == "--platform" ||
            argument.starts_with("-platform=") || argument.starts_with("--platform=")) {
            return false;
        }
    }
    return !IsSet("QT_QPA_PLATFORM") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY");
}

TWindowSystemStart::TWindowSystemStart() : earlier_(qInstallMessageHandler(DuringStart)) {
    passOn = earlier_;
}

TWindowSystemStart::~TWindowSystemStart() {
    qInstallMessageHandler(earlier_);
    passOn = nullptr;
}

}  // namespace tamsel
