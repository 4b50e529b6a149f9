// SPDX-License-Identifier: MIT
// Starts the desktop of a test run's Wine prefix from the prefix's set-up,
// whose output goes nowhere, and with "hold" leaves a copy attached to it
// until the prefix's server stops. Otherwise the first program of the run
// that opens a window starts the desktop process, which takes that
// program's Unix output with it and holds open the pipe from which its
// reader (ctest, or a test that runs a child) waits for the end: that reader
// waits until the prefix stops. Wine ends the desktop process a while after
// the last program attached to it has gone, so one program stays.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "handles.h"

namespace {

// How long "hold" waits for its copy to be attached.
constexpr DWORD kAttachBound = 60000;

// "hold" returns only once the copy that stays is attached: the next start
// of the same prefix (ctest --repeat runs the set-up again at once) ends it
// with the server. A copy still on its way would find the server gone and
// the prefix removed, and make a prefix of its own where the next one is
// being laid.
int StartHoldingCopy()
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const KernelHandle attached(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (!attached || length == 0 || length >= MAX_PATH) {
        return 1;
    }
    wchar_t commandLine[MAX_PATH + 32];
    swprintf(commandLine, MAX_PATH + 32, L"\"%ls\" stay %lu", program,
             static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(attached.get())));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return 1;
    }
    const KernelHandle thread(process.hThread);
    const KernelHandle copy(process.hProcess);
    return WaitForSingleObject(attached.get(), kAttachBound) == WAIT_OBJECT_0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (GetDesktopWindow() == nullptr) {
        return 1;
    }
    if (argc > 1 && strcmp(argv[1], "hold") == 0) {
        return StartHoldingCopy();
    }
    if (argc > 2 && strcmp(argv[1], "stay") == 0) {
        SetEvent(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(strtoul(argv[2], nullptr, 10))));
        Sleep(INFINITE);
    }
    return 0;
}
