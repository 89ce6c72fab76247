// The application object and the program's start-up.
#pragma once

#include <QApplication>
#include <QTranslator>
#include <exception>
#include <functional>

namespace tamsel {

// The title of the application: the task bar's text and the error boxes' title.
inline constexpr char kApplicationTitle[] = "Tamsel";

class TApplication : public QApplication {
    Q_OBJECT
  public:
    TApplication(int& argc, char** argv);
    // Passes an error that leaves an event handler to HandleException.
    bool notify(QObject* receiver, QEvent* event) override;

  private:
    void LoadJapaneseTranslation();

    QTranslator qtTranslation_;
};

// The top-level error handler: shows the error's message in a box titled with the application
// title, with the error icon and an OK button.
void HandleException(const std::exception& error);

// Runs one command handler; an error that leaves it goes to the top-level error handler, so
// that it never travels through the window system's own code.
template <typename Handler>
void Guarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        HandleException(error);
    }
}

// The program: the application object, its title, the main window, the hidden progress window
// and the event loop until the main window closes. A file named on the command line (the
// desktop's "open with") is opened as if it had been dropped on the window. `started`, when
// given, runs once the windows exist.
int RunApplication(int& argc, char** argv, const std::function<void()>& started = {});

}  // namespace tamsel
