// Starting without a window system. Qt ends a program that cannot reach one with an abort and a
// long English text; the program says so in one line on standard error and exits with status 1,
// as its manual page says. The line is English, as every text of the command line is; the
// window's texts are Japanese, but there is no window.
#pragma once

#include <QtGlobal>

namespace tamsel {

// The line that the program prints when it cannot open a window.
inline constexpr char kNoWindowSystem[] =
    "tamsel: cannot open a window: no display can be reached (DISPLAY, WAYLAND_DISPLAY); "
    "tamsel-cli works without one\n";

// True when no window system can be reached, known before Qt starts: no platform chosen (by
// QT_QPA_PLATFORM or the -platform option) and neither DISPLAY nor WAYLAND_DISPLAY set. A
// display that is named but cannot be reached is left to TWindowSystemStart.
bool NoWindowSystemNamed(int argc, const char* const* argv);

// While it exists, Qt's fatal error (no platform plugin could start: a display that does not
// answer, a platform that does not exist) ends the program with kNoWindowSystem and status 1.
// Qt's other messages pass on as before.
class TWindowSystemStart {
  public:
    TWindowSystemStart();
    ~TWindowSystemStart();
    TWindowSystemStart(const TWindowSystemStart&) = delete;
    TWindowSystemStart& operator=(const TWindowSystemStart&) = delete;

  private:
    QtMessageHandler earlier_;
};

}  // namespace tamsel
