// Starts the desktop of a test run's Wine prefix from the prefix's set-up,
// whose output goes nowhere, and with "hold" stays attached to it until the
// prefix's server stops. Otherwise the first program of the run that opens a
// window starts the desktop process, which takes that program's Unix output
// with it and holds open the pipe from which its reader (ctest, or a test
// that runs a child) waits for the end: that reader waits until the prefix
// stops. Wine ends the desktop process a while after the last program
// attached to it has gone, so one program stays.
#include <windows.h>

#include <string.h>

int main(int argc, char** argv)
{
    if (GetDesktopWindow() == nullptr) {
        return 1;
    }
    if (argc > 1 && strcmp(argv[1], "hold") == 0) {
        Sleep(INFINITE);
    }
    return 0;
}
