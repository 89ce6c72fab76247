// The cancel key: the window's Esc key or the terminal's interrupt signal.
#pragma once

namespace tamsel {

// Records a press of the cancel key. Safe to call from a signal handler.
void SignalEscapeKey();

// True when the cancel key was pressed since the last call; reading clears the state.
bool GetAsyncEscapeKeyState();

}  // namespace tamsel
