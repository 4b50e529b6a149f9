// SPDX-License-Identifier: MIT
// One of the two programs, its own main.cpp compiled in, run once with the
// k-th counted platform call of its WinMain failed (k is the only argument;
// 0 fails none). A console program: the runtime calls main, which calls the
// program's WinMain as the platform's start-up would. It prints
// "calls=<counted calls>", "failed=<the call failed>" (empty when the
// program ended before the k-th call) and "written_past=<heap blocks of the
// counted allocations written past their end>" and exits with WinMain's
// result. A
// crash prints the same lines and "crash=<exception code> at +<offset into
// the executable>" and ends the process with that code, so that the test
// can name the call behind it.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "fault_injection.h"

namespace {

// The injection whose run a crash reports; its counters outlive the frame
// that the crash unwinds from.
const InjectedFaults* reported = nullptr;
// Taken before the table is patched: the program's calls are the ones to
// count.
HINSTANCE instance = nullptr;

void Report(const FaultRun& run)
{
    printf("calls=%d\nfailed=%s\nwritten_past=%d\n", run.calls,
           run.failed != nullptr ? run.failed : "", run.writtenPast);
    fflush(stdout);
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception)
{
    if (reported != nullptr) {
        Report(reported->run());
    }
    // The address as an offset into this executable, for its symbol table.
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const auto offset = reinterpret_cast<ULONG_PTR>(record.ExceptionAddress) -
                        reinterpret_cast<ULONG_PTR>(instance);
    printf("crash=0x%08lX at +0x%llx\n", static_cast<unsigned long>(record.ExceptionCode),
           static_cast<unsigned long long>(offset));
    fflush(stdout);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv)
{
    const int failAt = argc > 1 ? atoi(argv[1]) : 0;
    instance = GetModuleHandleW(nullptr);
    SetUnhandledExceptionFilter(ReportCrash);
    char commandLine[] = "";
    int exitCode = 0;
    FaultRun run;
    {
        const InjectedFaults faults(failAt);
        if (!faults.patched()) {
            puts("patched=0");
            return 1;
        }
        reported = &faults;
        exitCode = WinMain(instance, nullptr, commandLine, SW_SHOWNORMAL);
        run = faults.run();
        reported = nullptr;
    }
    Report(run);
    return exitCode;
}
