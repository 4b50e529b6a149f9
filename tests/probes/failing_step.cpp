// SPDX-License-Identifier: MIT
// A later step of an installation that fails: the test-only build of the
// example package runs it after the creator, so that the installation rolls
// back. Window-less, so that no console is made for it.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return 1;
}
