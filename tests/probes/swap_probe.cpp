// SPDX-License-Identifier: MIT
// Replaces a file whole, again and again, with each of two versions in
// turn, as an installer that rewrites a settings file does: each version is
// written beside the file and moved over it in one step, until the named
// event is set.
//
//   swap_probe <file> <event> <version A file> <version B file>
//
// Prints "swaps=<n>" at the end.
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "files.h"
#include "processes.h"

int main()
{
    const std::vector<std::wstring> arguments = OwnArguments();
    if (arguments.size() != 5) {
        return 2;
    }
    const std::wstring& file = arguments[1];
    const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, arguments[2].c_str());
    if (event == nullptr) {
        return 2;
    }
    const std::string versions[] = {ReadFileBytes(arguments[3]), ReadFileBytes(arguments[4])};
    const std::wstring beside = file + L".swap";
    long swaps = 0;
    while (WaitForSingleObject(event, 0) == WAIT_TIMEOUT) {
        if (WriteFileBytes(beside, versions[swaps % 2]) &&
            MoveFileExW(beside.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            ++swaps;
        }
    }
    CloseHandle(event);
    printf("swaps=%ld\n", swaps);
    return 0;
}
