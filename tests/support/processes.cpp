/*
 * Runs child programs with their output captured, and drops administrator rights for a child or
 * for the calling thread. The restricted token is a copy of this process's token; a caller can
 * pass it to RunChild and then closes it, while NonAdministratorThread puts a duplicate of it on
 * the current thread until destruction.
 */
#include "processes.h"

#include <vector>

namespace {
// Closes its token on each return path; null means nothing was opened.
struct TokenHandle {
    HANDLE value = nullptr;
    ~TokenHandle()
    {
        if (value != nullptr) {
            CloseHandle(value);
        }
    }
};
}  // namespace

HANDLE CreateNonAdministratorToken()
{
    TokenHandle process;
    if (!OpenProcessToken(GetCurrentProcess(),
                          TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT |
                              TOKEN_ADJUST_SESSIONID | TOKEN_IMPERSONATE,
                          &process.value)) {
        return nullptr;
    }
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
        return nullptr;
    }
    // A disabled SID stays in the token for deny entries only, so membership in Administrators no
    // longer grants access.
    SID_AND_ATTRIBUTES disable{};
    disable.Sid = administrators;
    HANDLE restricted = nullptr;
    const BOOL ok =
        CreateRestrictedToken(process.value, 0, 1, &disable, 0, nullptr, 0, nullptr, &restricted);
    FreeSid(administrators);
    return ok ? restricted : nullptr;
}

ChildResult RunChild(const std::wstring& program, const std::wstring& arguments, HANDLE token)
{
    ChildResult result;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        return result;
    }
    // Only the write end may reach the child; the read end stays private to this process.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    // CreateProcessW may modify the command line in place, so it needs a writable, null-terminated
    // buffer.
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    const BOOL started = token != nullptr
        ? CreateProcessAsUserW(token, program.c_str(), writable.data(), nullptr, nullptr, TRUE, 0,
                               nullptr, nullptr, &startup, &process)
        : CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         nullptr, &startup, &process);
    // The parent's copy must go before the loop, or ReadFile would never report the end of the
    // output.
    CloseHandle(writeEnd);
    if (started) {
        char chunk[4096];
        DWORD got = 0;
        // Drains the pipe before waiting: a child blocked on a full pipe would never exit.
        while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) {
            result.output.append(chunk, got);
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        result.started = true;
    }
    CloseHandle(readEnd);
    return result;
}

NonAdministratorThread::NonAdministratorThread()
{
    TokenHandle primary;
    primary.value = CreateNonAdministratorToken();
    if (primary.value == nullptr) {
        return;
    }
    // A thread accepts only an impersonation token, and the restricted one is primary. The thread
    // keeps its own reference, so both handles may close here.
    TokenHandle impersonation;
    if (!DuplicateToken(primary.value, SecurityImpersonation, &impersonation.value)) {
        return;
    }
    active_ = SetThreadToken(nullptr, impersonation.value) != FALSE;
}

NonAdministratorThread::~NonAdministratorThread()
{
    // Reverts the calling thread, so destruction must happen on the thread that constructed the
    // object.
    if (active_) {
        RevertToSelf();
    }
}
