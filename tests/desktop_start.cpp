// Makes the Wine prefix of a test run start its desktop now, from the
// prefix's set-up, whose output goes nowhere. Otherwise the first program of
// the run that opens a window starts it, and the desktop process takes that
// program's Unix output with it: it then holds open the pipe from which its
// reader (ctest, or a test that runs a child) waits for the end, and that
// reader waits until the prefix stops.
#include <windows.h>

int main()
{
    return GetDesktopWindow() != nullptr ? 0 : 1;
}
