// Runs the window's tests inside the program's application object, on Qt's offscreen platform
// unless another is asked for, so that they need no display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/PdfBuilder.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt's file dialog keeps its history and places in the user's configuration folder, and the
    // session's program may keep its settings there: a folder of the run's own keeps the
    // user's files out of the tests and the tests out of the user's files.
    const tamsel::test::TempDir configuration;
    ::setenv("XDG_CONFIG_HOME", configuration.Path().c_str(), 1);
    tamsel::TApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
