// SPDX-License-Identifier: MIT
// The yardstick of the benchmark: a GUI program that starts, shows nothing
// and exits, built like the two programs, so that a start of it costs what
// the platform charges any such program before it does any work.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return 0;
}
