#include "processes.h"

#include <shellapi.h>

#include <vector>

#include "handles.h"

HANDLE CreateNonAdministratorToken()
{
    KernelHandle process;
    if (!OpenProcessToken(GetCurrentProcess(),
                          TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT |
                              TOKEN_ADJUST_SESSIONID | TOKEN_IMPERSONATE,
                          process.out())) {
        return nullptr;
    }
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
        return nullptr;
    }
    SID_AND_ATTRIBUTES disable{};
    disable.Sid = administrators;
    HANDLE restricted = nullptr;
    const BOOL ok =
        CreateRestrictedToken(process.get(), 0, 1, &disable, 0, nullptr, 0, nullptr, &restricted);
    FreeSid(administrators);
    return ok ? restricted : nullptr;
}

ChildResult RunChild(const std::wstring& program, const std::wstring& arguments, HANDLE token)
{
    ChildResult result;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    KernelHandle readEnd;
    KernelHandle writeEnd;
    if (!CreatePipe(readEnd.out(), writeEnd.out(), &inheritable, 0)) {
        return result;
    }
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    const BOOL started = token != nullptr
        ? CreateProcessAsUserW(token, program.c_str(), writable.data(), nullptr, nullptr, TRUE, 0,
                               nullptr, nullptr, &startup, &process)
        : CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         nullptr, &startup, &process);
    // Only the child may hold the write end now, or the reads below would
    // never see the end of its output.
    writeEnd.Reset();
    if (!started) {
        return result;
    }
    const KernelHandle processHandle(process.hProcess);
    const KernelHandle threadHandle(process.hThread);
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
        result.output.append(chunk, got);
    }
    WaitForSingleObject(processHandle.get(), INFINITE);
    GetExitCodeProcess(processHandle.get(), &result.exitCode);
    result.started = true;
    return result;
}

std::vector<std::wstring> OwnArguments()
{
    std::vector<std::wstring> arguments;
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (split == nullptr) {
        return arguments;
    }
    arguments.assign(split, split + count);
    LocalFree(split);
    return arguments;
}

NonAdministratorThread::NonAdministratorThread()
{
    const KernelHandle primary(CreateNonAdministratorToken());
    if (!primary) {
        return;
    }
    KernelHandle impersonation;
    if (!DuplicateToken(primary.get(), SecurityImpersonation, impersonation.out())) {
        return;
    }
    active_ = SetThreadToken(nullptr, impersonation.get()) != FALSE;
}

NonAdministratorThread::~NonAdministratorThread()
{
    if (active_) {
        RevertToSelf();
    }
}
