// SPDX-License-Identifier: MIT
// Real child processes for the tests, as an administrator or not, and the
// command line and the environment variables of the running program.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "handles.h"

// The text in double quotes, as a command line takes a path with blanks.
std::wstring Quoted(const std::wstring& text);

struct ChildResult {
    bool started = false;
    DWORD startError = 0;  // the last error of a start that failed
    DWORD exitCode = 0;
    std::string output;  // what the child wrote to its standard output
    // RunChildTree only: every process that the child started, directly or
    // not, ended within the bound.
    bool treeEnded = false;
};

// A primary token of the current process with BUILTIN\Administrators set to
// deny-only: the token of an administrator who runs without elevation.
// Empty on failure.
KernelHandle CreateNonAdministratorToken();

// Starts `program` with `arguments` (the command line gets the quoted program
// path in front), waits for it and collects its standard output. With a
// token, the child runs under it (CreateProcessAsUserW).
ChildResult RunChild(const std::wstring& program, const std::wstring& arguments = L"",
                     HANDLE token = nullptr);

// RunChild that also waits for every process the child starts and for
// theirs (they share a job object), for at most `bound` milliseconds after
// the child itself ends: for a program that hands its work to a copy of
// itself and exits, as an NSIS uninstaller does.
ChildResult RunChildTree(const std::wstring& program, const std::wstring& arguments = L"",
                         HANDLE token = nullptr, DWORD bound = 60000);

// Who runs a child: this process's own (administrator) token, or that token
// with BUILTIN\Administrators deny-only, as an administrator who runs
// without elevation.
enum class Account { Administrator, NonAdministrator };

// RunChild as `account`; `started` stays false when the token cannot be made,
// so that a child never runs elevated in place of a non-administrator.
ChildResult RunChildAs(Account account, const std::wstring& program,
                       const std::wstring& arguments = L"");

// RunChild for a program whose path may pass what CreateProcessW takes on
// Wine (MAX_PATH): there it is started through the Wine loader that the test
// run names in INSTALLSUPPORT_WINE_LOADER. Runs as the current user; through
// the loader, `output` holds what the child and Wine wrote to both the
// standard output and the standard error.
ChildResult RunChildAtAnyPathLength(const std::wstring& program,
                                    const std::vector<std::wstring>& arguments = {});

// A variable of a Unix process's environment.
struct UnixVariable {
    std::string name;
    std::string value;
};

// Starts `program` through the Wine loader as a Unix process whose
// environment also holds `variables`, and waits for it: the way to give a
// child what Wine takes from the Unix side, such as the user's locale, which
// follows LC_ALL, or WINEDEBUG, which makes Wine report a crash that the
// exit status hides. Only on Wine (elsewhere `started` stays false); runs as
// the current user, and `output` holds what the child and Wine wrote to both
// the standard output and the standard error.
ChildResult RunChildWithUnixVariables(const std::wstring& program,
                                      const std::vector<std::wstring>& arguments,
                                      const std::vector<UnixVariable>& variables);

// The Unix path of a Windows path, on Wine; empty elsewhere.
std::string UnixPathOf(const std::wstring& path);

// Runs a Unix program (its path and arguments as Unix words) and waits for
// it: for a tool of the build machine that checks what a test made. Only
// on Wine (elsewhere `started` stays false); `output` holds what it wrote
// to both the standard output and the standard error.
ChildResult RunUnixProgram(const std::vector<std::string>& words);

// The running program's command line split into its words (the program
// first), as CommandLineToArgvW splits it.
std::vector<std::wstring> OwnArguments();

// A variable of this process's environment block at any length; none when
// the block has no such name (an empty value is a value).
std::optional<std::wstring> ProcessVariable(const wchar_t* name);

// Sets a variable of this process's environment block (or removes it, with
// a null value) for the lifetime of the object, and then puts back what was
// there before. Children started meanwhile inherit it.
class ScopedVariable {
public:
    ScopedVariable(std::wstring name, const wchar_t* value);
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable();
    // The platform took the value (or the removal).
    bool set() const { return set_; }

private:
    std::wstring name_;
    std::wstring previous_;
    bool hadValue_ = false;
    bool set_ = false;
};

// What a probe reports, key to value.
using ProbeReport = std::map<std::string, std::string>;

// The "name=value" lines a probe printed or wrote, by name (a line end of
// either form; a line without "=" is passed over): the one reader of every
// probe's report.
ProbeReport ParseReportLines(const std::string& output);

// Runs the calling thread under a non-administrator impersonation token for
// the lifetime of the object.
class NonAdministratorThread {
public:
    NonAdministratorThread();
    NonAdministratorThread(const NonAdministratorThread&) = delete;
    NonAdministratorThread& operator=(const NonAdministratorThread&) = delete;
    ~NonAdministratorThread();
    bool active() const { return active_; }

private:
    bool active_ = false;
};
