// The desktop program. The leak counter is linked in and counts from before main.
#include "ui/Application.h"

int main(int argc, char* argv[]) {
    return tamsel::RunApplication(argc, argv);
}
