// SPDX-License-Identifier: MIT
#include <InstallSupport/process.h>

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <wchar.h>

#include "internal/buffers.h"

using installsupport::internal::CopyWide;
using installsupport::internal::UniqueHandle;
using installsupport::internal::WideBuffer;

namespace {

constexpr DWORD kPauseAfterQuery = 1000;  // ms
constexpr int kPollThatEnds = 30;
constexpr UINT kEndedExitCode = 0;
// PROCESS_ALL_ACCESS as the SDKs defined it before Vista: the rights that
// every supported system grants to a caller allowed all access.
constexpr DWORD kAllProcessAccess = STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFF;

// CreateProcessW may write into the command line while it looks for the
// program, so a caller's read-only text must never reach it. A null command
// line stays null: the program's name then serves as the command line. A
// copy that cannot be had is empty too, and must start nothing: the program
// would start without its arguments.
WideBuffer WritableCopy(const wchar_t* commandLine)
{
    return commandLine != nullptr ? CopyWide(commandLine) : WideBuffer();
}

STARTUPINFOW EmptyStartupInfo()
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return startup;
}

STARTUPINFOW HiddenStartupInfo()
{
    STARTUPINFOW startup = EmptyStartupInfo();
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    return startup;
}

// The pause comes after each query and before its answer is looked at, so a
// program that has ended still costs one pause, and the termination at the
// last poll comes a pause after a query whose answer is never read. A query
// that fails ends the wait at once: its handle could no more be waited on or
// ended than queried.
void WaitWithTimeLimit(HANDLE process)
{
    for (int poll = 1;; ++poll) {
        DWORD exitCode = 0;
        if (!GetExitCodeProcess(process, &exitCode)) {
            return;
        }
        Sleep(kPauseAfterQuery);
        if (poll >= kPollThatEnds) {
            TerminateProcess(process, kEndedExitCode);
            return;
        }
        if (exitCode != STILL_ACTIVE) {
            return;
        }
    }
}

// Without a program file or a command line nothing names a program, and
// the start fails as a start of a missing one would, without the platform,
// some implementations of which read the missing text.
bool NamesNoProgram(const wchar_t* application, const wchar_t* commandLine)
{
    return application == nullptr && commandLine == nullptr;
}

// The hidden starts hand the caller's inheritable handles down.
bool StartHidden(const wchar_t* commandLine, DWORD creationFlags, PROCESS_INFORMATION& started)
{
    if (NamesNoProgram(nullptr, commandLine)) {
        return false;
    }
    STARTUPINFOW startup = HiddenStartupInfo();
    WideBuffer writable = WritableCopy(commandLine);
    if (!writable) {
        return false;
    }
    return CreateProcessW(nullptr, writable.Get(), nullptr, nullptr, TRUE, creationFlags, nullptr,
                          nullptr, &startup, &started) != FALSE;
}

// The thread handle goes first; the result is that of closing the process.
int CloseThreadThenProcess(UniqueHandle& thread, UniqueHandle& process)
{
    thread.Reset();
    return CloseHandle(process.Release());
}

SHELLEXECUTEINFOW ShellRecord(const wchar_t* file, const wchar_t* parameters, unsigned short show)
{
    SHELLEXECUTEINFOW record{};
    record.cbSize = sizeof record;
    record.lpFile = file;
    record.lpParameters = parameters;
    record.nShow = static_cast<int>(show);
    return record;
}

}  // namespace

int RunWithTimeLimit(const wchar_t* application, const wchar_t* commandLine, unsigned short show,
                     int noWait)
{
    if (NamesNoProgram(application, commandLine)) {
        return 0;
    }
    STARTUPINFOW startup = EmptyStartupInfo();
    // An empty desktop name, not a null one: the platform then decides the
    // program's window station and desktop rather than handing the caller's
    // down.
    wchar_t noDesktop[] = L"";
    startup.lpDesktop = noDesktop;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show;
    WideBuffer writable = WritableCopy(commandLine);
    if (commandLine != nullptr && !writable) {
        return 0;
    }
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(application, writable.Get(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, &started)) {
        return 0;
    }
    // Declared in this order so that the process handle closes first.
    const UniqueHandle thread(started.hThread);
    const UniqueHandle process(started.hProcess);
    if (noWait != 1) {
        WaitWithTimeLimit(process.Get());
    }
    return 0;
}

int RunHiddenAndWait(const wchar_t* commandLine)
{
    PROCESS_INFORMATION started{};
    if (!StartHidden(commandLine, 0, started)) {
        return -1;
    }
    UniqueHandle thread(started.hThread);
    UniqueHandle process(started.hProcess);
    WaitForSingleObject(process.Get(), INFINITE);
    return CloseThreadThenProcess(thread, process);
}

int StartHiddenProcessGroup(const wchar_t* commandLine)
{
    PROCESS_INFORMATION started{};
    if (!StartHidden(commandLine, CREATE_NEW_PROCESS_GROUP, started)) {
        return -1;
    }
    UniqueHandle thread(started.hThread);
    UniqueHandle process(started.hProcess);
    return CloseThreadThenProcess(thread, process);
}

int ShellExecuteAndWait(const wchar_t* file, const wchar_t* parameters, unsigned short show)
{
    SHELLEXECUTEINFOW record = ShellRecord(file, parameters, show);
    record.fMask = SEE_MASK_NOCLOSEPROCESS;
    const BOOL executed = ShellExecuteExW(&record);
    if (!executed) {
        return 0;
    }
    // No handle when the shell handed the file to a program that was already
    // running, or carried the verb out without starting one.
    const UniqueHandle process(record.hProcess);
    if (process) {
        WaitForSingleObject(process.Get(), INFINITE);
    }
    return executed;
}

int ShellOpen(const wchar_t* file, const wchar_t* parameters, unsigned short show)
{
    SHELLEXECUTEINFOW record = ShellRecord(file, parameters, show);
    record.lpVerb = L"open";
    return ShellExecuteExW(&record);
}

int TerminateProcessesByName(const wchar_t* text)
{
    // The empty text occurs in every name: it would end every process of the
    // user that can be opened.
    if (text == nullptr || text[0] == L'\0') {
        return 1;
    }
    int result = 1;
    PROCESSENTRY32W entry{};
    const DWORD self = GetCurrentProcessId();
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return 0;
    }
    entry.dwSize = sizeof entry;
    for (BOOL listed = Process32FirstW(snapshot.Get(), &entry); listed;
         listed = Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == self || wcsstr(entry.szExeFile, text) == nullptr) {
            continue;
        }
        const UniqueHandle process(OpenProcess(kAllProcessAccess, FALSE, entry.th32ProcessID));
        if (!process) {
            continue;
        }
        // One failure makes the result 0 for good; the walk goes on so that
        // every match is tried.
        if (!TerminateProcess(process.Get(), kEndedExitCode)) {
            result = 0;
        }
    }
    // A walk ends with ERROR_NO_MORE_FILES once every process was listed.
    // Any other end left processes unlisted, a match among them perhaps
    // still running: the list could not be taken.
    if (GetLastError() != ERROR_NO_MORE_FILES) {
        return 0;
    }
    return result;
}
