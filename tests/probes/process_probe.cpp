// SPDX-License-Identifier: MIT
// A program for the process tests to start, end and question. A window-less
// GUI program, so that no console is made for it wherever it is started. It
// carries out the steps of its command line from left to right:
//   report FILE      writes what it was started with to FILE (see Report)
//   signal HANDLE    sets the event of that (decimal) handle value, which it
//                    can only hold when the handle was handed down
//   until NAME       waits until the named event is set
//   sleep MS         sleeps
//   exit CODE        ends now with that exit code (259 included)
//   forever          runs until it is ended
//   locked           takes all access but waiting and querying from everyone
//   guard PID        from now on, OpenProcess in this program opens the
//                    process PID alone and refuses every other, counting
//                    each call
//   terminate TEXT   ends with 10 + TerminateProcessesByName(TEXT), so that
//                    the exit code 0 of an ended program tells apart, + 20
//                    when a guard counted any call
//   terminate-null   the same with a null text
//   note WORD        nothing; the word shows in the reported command line
// With no step left it ends with exit code 0. A step that fails ends it at
// once: unknown 2, a named event that cannot be opened 3, a lock 5, a report
// 6, a guard 7. Waits give up after five minutes ("forever" then ends with
// 4), so a failed test leaves nothing running for long.
#include <windows.h>
#include <aclapi.h>
#include <winternl.h>

#include <stdint.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include <InstallSupport/process.h>

#include "files.h"
#include "import_table.h"
#include "processes.h"

namespace {

constexpr DWORD kLongestWait = 5 * 60 * 1000;

// Nothing documented tells a program that it heads a process group of its
// own. CreateProcessW marks such a group's Ctrl+C as off in the process
// parameters, in the field that follows the console handle.
ULONG ConsoleFlags()
{
    PROCESS_BASIC_INFORMATION basic{};
    if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &basic,
                                  sizeof basic, nullptr) != 0) {
        return 0;
    }
    const RTL_USER_PROCESS_PARAMETERS* parameters = basic.PebBaseAddress->ProcessParameters;
    ULONG flags = 0;
    memcpy(&flags, &parameters->Reserved2[1], sizeof flags);
    return flags;
}

// One "key=value" line each: pid, flags (STARTUPINFO.dwFlags), show
// (wShowWindow), desktop ("null" or the text in brackets), group (1 when
// the program heads a new process group), line (the command line). Written
// under another name first, so that the file is whole once it exists.
bool Report(const std::wstring& file)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    std::string text = "pid=" + std::to_string(GetCurrentProcessId()) + "\n";
    text += "flags=" + std::to_string(startup.dwFlags) + "\n";
    text += "show=" + std::to_string(startup.wShowWindow) + "\n";
    const std::string desktop =
        startup.lpDesktop == nullptr ? std::string("null") : "[" + Utf8(startup.lpDesktop) + "]";
    text += "desktop=" + desktop + "\n";
    text += "group=" + std::to_string(ConsoleFlags() & 1) + "\n";
    text += "line=" + Utf8(GetCommandLineW()) + "\n";
    const std::wstring part = file + L".part";
    return WriteFileBytes(part, text) &&
           MoveFileExW(part.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// The guard: this program's calls of OpenProcess go through its import
// table, also those of the library linked into it. Filled in by Guard.
struct OpenProcessGuard {
    decltype(&OpenProcess) original = nullptr;
    DWORD admitted = 0;
    LONG calls = 0;
};
OpenProcessGuard guard;

HANDLE WINAPI GuardedOpenProcess(DWORD access, BOOL inherit, DWORD processId)
{
    InterlockedIncrement(&guard.calls);
    if (processId != guard.admitted) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return guard.original(access, inherit, processId);
}

// Points this program's import of OpenProcess at the guard, for the rest of
// the run.
bool Guard(DWORD admitted)
{
    guard.admitted = admitted;
    static const RedirectedImport redirected("OpenProcess",
                                             reinterpret_cast<ULONG_PTR>(&GuardedOpenProcess));
    guard.original = reinterpret_cast<decltype(&OpenProcess)>(redirected.original());
    return redirected.active();
}

int TerminateResult(const wchar_t* text)
{
    const int result = TerminateProcessesByName(text);
    return 10 + result + (guard.calls > 0 ? 20 : 0);
}

bool Signal(const std::wstring& value)
{
    const auto number = static_cast<uintptr_t>(wcstoull(value.c_str(), nullptr, 10));
    const auto handle = reinterpret_cast<HANDLE>(number);
    return SetEvent(handle) != FALSE;
}

bool WaitUntilSet(const std::wstring& name)
{
    const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
    if (event == nullptr) {
        return false;
    }
    WaitForSingleObject(event, kLongestWait);
    CloseHandle(event);
    return true;
}

// Everyone may still wait for the program and ask for its exit code; no one
// but the owner, who keeps the right to change this list, may do more.
bool Lock()
{
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof everyone;
    if (!CreateWellKnownSid(WinWorldSid, nullptr, everyone, &sidSize)) {
        return false;
    }
    BYTE aclSpace[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    auto* acl = reinterpret_cast<ACL*>(aclSpace);
    return InitializeAcl(acl, sizeof aclSpace, ACL_REVISION) &&
           AddAccessAllowedAce(acl, ACL_REVISION, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                               everyone) &&
           SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                           nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const std::vector<std::wstring> arguments = OwnArguments();
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& step = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (step == L"forever") {
            Sleep(kLongestWait);
            return 4;
        }
        if (step == L"locked") {
            if (!Lock()) {
                return 5;
            }
            continue;
        }
        if (step == L"terminate-null") {
            return TerminateResult(nullptr);
        }
        if (!hasValue) {
            return 2;
        }
        const std::wstring& value = arguments[++i];
        if (step == L"report") {
            if (!Report(value)) {
                return 6;
            }
        } else if (step == L"signal") {
            Signal(value);
        } else if (step == L"until") {
            if (!WaitUntilSet(value)) {
                return 3;
            }
        } else if (step == L"sleep") {
            Sleep(static_cast<DWORD>(wcstoul(value.c_str(), nullptr, 10)));
        } else if (step == L"exit") {
            return static_cast<int>(wcstoul(value.c_str(), nullptr, 10));
        } else if (step == L"guard") {
            if (!Guard(static_cast<DWORD>(wcstoul(value.c_str(), nullptr, 10)))) {
                return 7;
            }
        } else if (step == L"terminate") {
            return TerminateResult(value.c_str());
        } else if (step != L"note") {
            return 2;
        }
    }
    return 0;
}
