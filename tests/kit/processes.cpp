// SPDX-License-Identifier: MIT
#include "processes.h"

#include <shellapi.h>
#include <stdlib.h>

#include "files.h"
#include "start_menu.h"

#include <utility>
#include <vector>

#include "handles.h"

KernelHandle CreateNonAdministratorToken()
{
    KernelHandle process;
    if (!OpenProcessToken(GetCurrentProcess(),
                          TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY |
                              TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID | TOKEN_IMPERSONATE,
                          process.out())) {
        return {};
    }
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
        return {};
    }
    SID_AND_ATTRIBUTES disable{};
    disable.Sid = administrators;
    KernelHandle restricted;
    const BOOL ok = CreateRestrictedToken(process.get(), 0, 1, &disable, 0, nullptr, 0, nullptr,
                                          restricted.out());
    FreeSid(administrators);
    return ok ? std::move(restricted) : KernelHandle();
}

namespace {
// With a job, the child starts in it, and so does every process it starts.
ChildResult RunCommandLine(const wchar_t* application, const std::wstring& commandLine,
                           HANDLE token, HANDLE job = nullptr)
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
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    // Held until it is in the job, so that nothing it starts escapes it.
    const DWORD flags = job != nullptr ? CREATE_SUSPENDED : 0;
    // A start refused once under a loaded run (seen in one full run, not
    // reproduced since) gets two more attempts; the last error is kept for
    // the test to print.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) {
            Sleep(200);
        }
        started = token != nullptr
                      ? CreateProcessAsUserW(token, application, writable.data(), nullptr, nullptr,
                                             TRUE, flags, nullptr, nullptr, &startup, &process)
                      : CreateProcessW(application, writable.data(), nullptr, nullptr, TRUE, flags,
                                       nullptr, nullptr, &startup, &process);
        if (!started) {
            result.startError = GetLastError();
        }
    }
    // Only the child may hold the write end now, or the reads below would
    // never see the end of its output.
    writeEnd.Reset();
    if (!started) {
        return result;
    }
    const KernelHandle processHandle(process.hProcess);
    const KernelHandle threadHandle(process.hThread);
    if (job != nullptr) {
        if (!AssignProcessToJobObject(job, processHandle.get())) {
            TerminateProcess(processHandle.get(), ERROR_ACCESS_DENIED);
            return result;
        }
        ResumeThread(threadHandle.get());
    }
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

std::wstring QuotedCommandLine(const std::wstring& program, const std::wstring& arguments)
{
    std::wstring commandLine = Quoted(program);
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    return commandLine;
}
}  // namespace

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

ChildResult RunChild(const std::wstring& program, const std::wstring& arguments, HANDLE token)
{
    return RunCommandLine(program.c_str(), QuotedCommandLine(program, arguments), token);
}

ChildResult RunChildTree(const std::wstring& program, const std::wstring& arguments, HANDLE token,
                         DWORD bound)
{
    // The job tells the port when the last of its processes has ended.
    const KernelHandle job(CreateJobObjectW(nullptr, nullptr));
    const KernelHandle port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{};
    association.CompletionKey = job.get();
    association.CompletionPort = port.get();
    if (!job || !port ||
        !SetInformationJobObject(job.get(), JobObjectAssociateCompletionPortInformation,
                                 &association, sizeof association)) {
        return ChildResult{};
    }
    ChildResult result =
        RunCommandLine(program.c_str(), QuotedCommandLine(program, arguments), token, job.get());
    const ULONGLONG deadline = GetTickCount64() + bound;
    while (result.started && !result.treeEnded) {
        const ULONGLONG now = GetTickCount64();
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED detail = nullptr;
        if (now >= deadline || !GetQueuedCompletionStatus(port.get(), &message, &key, &detail,
                                                          static_cast<DWORD>(deadline - now))) {
            break;
        }
        result.treeEnded = message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO;
    }
    return result;
}

namespace {
// The Unix path of a Windows path, from Wine's kernel32; empty elsewhere.
std::string UnixPath(const std::wstring& path)
{
    using Convert = char*(CDECL*)(const wchar_t*);
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) {
        return {};
    }
    char* unix = convert(path.c_str());
    if (unix == nullptr) {
        return {};
    }
    std::string converted = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return converted;
}

// A single-quoted shell string cannot contain a single quote, so each one closes the string, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The Wine loader that the test run names; empty when there is none, or
// when this is not Wine.
std::wstring WineLoader()
{
    wchar_t loader[MAX_PATH] = L"";
    const DWORD length = GetEnvironmentVariableW(L"INSTALLSUPPORT_WINE_LOADER", loader, MAX_PATH);
    if (!RunningOnWine() || length == 0 || length >= MAX_PATH) {
        return {};
    }
    return loader;
}

// How long a child through the loader may take before the test gives up on
// it: a start takes about a second, several at once under load a few.
constexpr ULONGLONG kLoaderChildBound = 60000;

// Starts `program` through the loader as a Unix process, with `variables`
// in front of its command in the shell, and waits for it, at most
// kLoaderChildBound.
ChildResult RunThroughLoader(const std::wstring& loader, const std::wstring& program,
                             const std::vector<std::wstring>& arguments,
                             const std::vector<UnixVariable>& variables)
{
    // Wine hands a Unix program to the Unix side and does not see it end, so
    // a shell runs the loader and leaves its exit status in a file when done.
    ChildResult result;
    TemporaryFolder exchange(L"loader");
    const std::wstring script = exchange.path() + L"\\run.sh";
    const std::wstring status = exchange.path() + L"\\status";
    std::string command;
    for (const UnixVariable& variable : variables) {
        command += variable.name + "=" + ShellQuoted(variable.value) + " ";
    }
    command += ShellQuoted(Utf8(loader)) + " " + ShellQuoted(Utf8(program));
    for (const std::wstring& argument : arguments) {
        command += " " + ShellQuoted(Utf8(argument));
    }
    const std::wstring output = exchange.path() + L"\\output";
    const std::string unixStatus = UnixPath(status);
    const std::string unixOutput = UnixPath(output);
    // Wine gives a Unix child its own standard error, the test runner's
    // output pipe, whatever the start asks: the shell lets it go first, so
    // that neither the shell nor what it starts can hold the pipe open after
    // the test has ended.
    if (unixStatus.empty() || unixOutput.empty() ||
        !WriteFileBytes(script, "exec </dev/null >" + ShellQuoted(unixOutput) + " 2>&1\n" +
                                    command + "\necho $? > " + ShellQuoted(unixStatus + ".part") +
                                    " && mv " + ShellQuoted(unixStatus + ".part") + " " +
                                    ShellQuoted(unixStatus) + "\n")) {
        return result;
    }
    // Wine splits this command line by the Windows rules: double quotes.
    std::wstring commandLine = L"/bin/sh \"" + Wide(UnixPath(script)) + L"\"";
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    // The shell's first line lets go of the standard handles that Wine
    // hands it. Standard handles given as invalid here instead made Wine's
    // start of the shell fail or stall now and then on a loaded machine.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        result.startError = GetLastError();
        return result;
    }
    // Wine sees nothing of a Unix child: these handles tell nothing.
    const KernelHandle threadHandle(process.hThread);
    const KernelHandle processHandle(process.hProcess);
    const ULONGLONG deadline = GetTickCount64() + kLoaderChildBound;
    while (!FileExists(status) && GetTickCount64() < deadline) {
        Sleep(20);
    }
    if (!FileExists(status)) {
        result.output = "no exit status after " + std::to_string(kLoaderChildBound / 1000) +
                        " s from: " + command + "\n" + ReadFileBytes(output);
        return result;
    }
    result.started = true;
    result.exitCode = static_cast<DWORD>(strtoul(ReadFileBytes(status).c_str(), nullptr, 10));
    result.output = ReadFileBytes(output);
    return result;
}
}  // namespace

std::string UnixPathOf(const std::wstring& path)
{
    return UnixPath(path);
}

ChildResult RunUnixProgram(const std::vector<std::string>& words)
{
    if (!RunningOnWine() || words.empty()) {
        return {};
    }
    // env in the loader's place runs the program by its Unix name.
    std::vector<std::wstring> arguments;
    for (size_t i = 1; i < words.size(); ++i) {
        arguments.push_back(Wide(words[i]));
    }
    return RunThroughLoader(L"/usr/bin/env", Wide(words[0]), arguments, {});
}

ChildResult RunChildAtAnyPathLength(const std::wstring& program,
                                    const std::vector<std::wstring>& arguments)
{
    const std::wstring loader = WineLoader();
    if (loader.empty()) {
        std::wstring line;
        for (const std::wstring& argument : arguments) {
            line += (line.empty() ? L"" : L" ") + argument;
        }
        return RunChild(program, line);
    }
    return RunThroughLoader(loader, program, arguments, {});
}

ChildResult RunChildWithUnixVariables(const std::wstring& program,
                                      const std::vector<std::wstring>& arguments,
                                      const std::vector<UnixVariable>& variables)
{
    const std::wstring loader = WineLoader();
    // The variables are set by the shell that runs the loader, so without a loader nothing is
    // started.
    if (loader.empty()) {
        return {};
    }
    return RunThroughLoader(loader, program, arguments, variables);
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

std::optional<std::wstring> ProcessVariable(const wchar_t* name)
{
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return std::nullopt;
        }
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
}

ScopedVariable::ScopedVariable(std::wstring name, const wchar_t* value) : name_(std::move(name))
{
    const std::optional<std::wstring> previous = ProcessVariable(name_.c_str());
    hadValue_ = previous.has_value();
    previous_ = previous.value_or(L"");
    set_ = SetEnvironmentVariableW(name_.c_str(), value) != FALSE;
}

ScopedVariable::~ScopedVariable()
{
    SetEnvironmentVariableW(name_.c_str(), hadValue_ ? previous_.c_str() : nullptr);
}

NonAdministratorThread::NonAdministratorThread()
{
    const KernelHandle primary = CreateNonAdministratorToken();
    if (!primary) {
        return;
    }
    KernelHandle impersonation;
    if (!DuplicateToken(primary.get(), SecurityImpersonation, impersonation.out())) {
        return;
    }
    active_ = SetThreadToken(nullptr, impersonation.get()) != FALSE;
}

// RevertToSelf acts on the calling thread, so the object must be destroyed on the thread that
// created it.
NonAdministratorThread::~NonAdministratorThread()
{
    if (active_) {
        RevertToSelf();
    }
}

ProbeReport ParseReportLines(const std::string& output)
{
    ProbeReport fields;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            fields[line.substr(0, equals)] = line.substr(equals + 1);
        }
        start = end + 1;
    }
    return fields;
}

ChildResult RunChildAs(Account account, const std::wstring& program, const std::wstring& arguments)
{
    if (account == Account::Administrator) {
        return RunChild(program, arguments);
    }
    const KernelHandle token = CreateNonAdministratorToken();
    if (!token) {
        return ChildResult{};
    }
    return RunChild(program, arguments, token.get());
}
