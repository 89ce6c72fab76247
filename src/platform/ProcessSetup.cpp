/*
 * Ignores SIGXFSZ with an empty signal mask and no previous action kept.
 */
#include "platform/ProcessSetup.h"

#include <csignal>

namespace tamsel {

void IgnoreFileSizeSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace tamsel
