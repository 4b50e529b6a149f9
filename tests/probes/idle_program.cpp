// SPDX-License-Identifier: MIT
// A program that starts, does nothing and ends with 0: in a test's release
// tree, an uninstaller that runs and removes nothing.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return 0;
}
