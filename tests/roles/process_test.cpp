// SPDX-License-Identifier: MIT
// Starting and ending real processes: the probe program, started through
// each operation, reports what it was started with, waits for events the
// test sets, and runs as real copies under names of the test's own.
//
// The waits of RunWithTimeLimit cost a second and more each, so its cases
// run side by side in threads. The cases that take the full 30 polls live in
// process_time_limit_test.cpp.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <InstallSupport/process.h>

#include "files.h"
#include "probes.h"
#include "processes.h"
#include "registry.h"
#include "start_menu.h"
#include "unmanaged_windows.h"

namespace {

// The shell's error boxes come one after another (see MissingFilesGiveZero),
// and on Wine each would cost two seconds to close otherwise.
testing::Environment* const kUnmanagedWindows =
    testing::AddGlobalTestEnvironment(new UnmanagedWindowsOnWine);

constexpr DWORD kStartsWithin = 15000;  // ms, for a probe to reach a step
// A timer tick on either platform: a pause of 1000 ms may be measured short
// by this much.
constexpr long long kClockSlack = 20;

std::wstring Lower(std::wstring text)
{
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring ProbeLine(const std::wstring& steps)
{
    return Quoted(ProbePath()) + L" " + steps;
}

// ------------------------------------------------------ RunWithTimeLimit

TEST(RunWithTimeLimit, ReturnsAtOnceOrOnePauseAfterTheEnd)
{
    struct Case {
        const char* name;
        int noWait;
        unsigned short show;
        bool namesApplication;  // the program file passed apart from the command line
        // When the test lets the program end, in ms after the start; -1: it
        // ends by itself at once.
        long long endsAfter;
    };
    const Case cases[] = {
        {"noWait 1 returns while the program runs", 1, SW_SHOWNORMAL, false, 0},
        {"noWait 1, program file apart", 1, SW_SHOWMINIMIZED, true, 0},
        {"noWait 0 waits", 0, SW_SHOWMINNOACTIVE, false, 1500},
        {"noWait 2 waits", 2, SW_SHOWMAXIMIZED, true, 1500},
        {"noWait -1 waits", -1, SW_HIDE, false, 1500},
        {"a program that ends at once still costs a pause", 0, SW_SHOWNORMAL, false, -1},
    };
    constexpr size_t kCases = sizeof cases / sizeof cases[0];

    TemporaryFolder temp(L"time-limit");
    struct Outcome {
        int result = -7;
        long long returnedAfter = 0;
        long long endedAfter = 0;
        ProbeReport report;
        bool handedDown = false;
    };
    std::vector<Outcome> outcomes(kCases);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kCases; ++i) {
        threads.emplace_back([&temp, &c = cases[i], &outcome = outcomes[i], i] {
            const NamedEvent end;
            const HandedEvent handed;
            const std::wstring file = temp.path() + L"\\report" + std::to_wstring(i);
            std::wstring steps = L"report " + Quoted(file) + L" signal " + handed.value();
            steps += c.endsAfter < 0 ? L" exit 0" : L" until " + end.name();
            const std::wstring line = c.namesApplication ? L"probe " + steps : ProbeLine(steps);
            std::thread ender;
            const Stopwatch watch;
            if (c.endsAfter > 0) {
                ender = std::thread([&] {
                    Sleep(static_cast<DWORD>(c.endsAfter));
                    outcome.endedAfter = watch.Milliseconds();
                    end.Set();
                });
            }
            outcome.result = RunWithTimeLimit(c.namesApplication ? ProbePath().c_str() : nullptr,
                                              line.c_str(), c.show, c.noWait);
            outcome.returnedAfter = watch.Milliseconds();
            if (ender.joinable()) {
                ender.join();
            }
            outcome.report = WaitForReport(file);
            outcome.handedDown = handed.WaitUntilSet(200);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    for (size_t i = 0; i < kCases; ++i) {
        const Case& c = cases[i];
        const Outcome& outcome = outcomes[i];
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(Describe(outcome.report));
        EXPECT_EQ(0, outcome.result);
        EXPECT_EQ("1", Value(outcome.report, "flags")) << "STARTF_USESHOWWINDOW alone";
        EXPECT_EQ(std::to_string(c.show), Value(outcome.report, "show"));
        EXPECT_FALSE(outcome.handedDown) << "no handle is handed down";
        if (c.noWait == 1) {
            // The program could not end before the test let it, after the
            // return; nor was there a pause.
            EXPECT_LT(outcome.returnedAfter, 1000 - kClockSlack);
        } else if (c.endsAfter > 0) {
            // The query after the end comes within a pause, and one pause
            // follows it; then the operation returns.
            EXPECT_GE(outcome.returnedAfter, outcome.endedAfter + 1000 - kClockSlack);
            EXPECT_LE(outcome.returnedAfter, outcome.endedAfter + 3000);
        } else {
            // Never without a pause. On Wine such a program usually still
            // runs at the first query, so its end is seen a pause later.
            EXPECT_GE(outcome.returnedAfter, 1000 - kClockSlack);
            EXPECT_LE(outcome.returnedAfter, 3000);
        }
    }
}

TEST(RunWithTimeLimit, ProgramThatCannotStartReturnsAtOnce)
{
    TemporaryFolder temp(L"no-start");
    const std::wstring missing = temp.path() + L"\\missing.exe";
    struct Case {
        const char* name;
        const wchar_t* application;
        std::wstring commandLine;
        bool nullCommandLine;
    };
    const Case cases[] = {
        {"missing program", nullptr, Quoted(missing), false},
        {"missing program file", missing.c_str(), L"x", false},
        {"a folder", nullptr, Quoted(temp.path()), false},
        {"a folder as program file", temp.path().c_str(), L"x", false},
        {"climbing out of a folder", nullptr, Quoted(temp.path() + L"\\..\\..\\missing.exe"),
         false},
        {"device name", nullptr, L"NUL", false},
        {"device name with extension", nullptr, L"con.exe", false},
        {"empty command line", nullptr, L"", false},
        {"no program and no command line", nullptr, L"", true},
        {"missing program file, no command line", missing.c_str(), L"", true},
        {"not a program", nullptr, Quoted(temp.path() + L"\\text.exe"), false},
    };
    ASSERT_TRUE(WriteFileBytes(temp.path() + L"\\text.exe", "plain text, not a program"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stopwatch watch;
        const wchar_t* line = c.nullCommandLine ? nullptr : c.commandLine.c_str();
        EXPECT_EQ(0, RunWithTimeLimit(c.application, line, SW_SHOWNORMAL, 0));
        EXPECT_LT(watch.Milliseconds(), 1000 - kClockSlack) << "no pause";
    }
}

// ------------------------------------- RunHiddenAndWait, StartHiddenProcessGroup

TEST(HiddenStart, RunHiddenAndWaitReturnsOnlyAfterTheProgramEnds)
{
    TemporaryFolder temp(L"hidden-wait");
    const NamedEvent end;
    const HandedEvent handed;
    const std::wstring file = temp.path() + L"\\report";
    const std::wstring line = ProbeLine(L"signal " + handed.value() + L" until " + end.name() +
                                        L" report " + Quoted(file));
    std::atomic<bool> returned{false};
    int result = -7;
    std::thread waiter([&] {
        result = RunHiddenAndWait(line.c_str());
        returned = true;
    });
    EXPECT_TRUE(handed.WaitUntilSet(kStartsWithin)) << "the marked handle was handed down";
    Sleep(300);
    EXPECT_FALSE(returned) << "returned while the program waited";
    end.Set();
    waiter.join();
    EXPECT_NE(0, result);
    // Written just before the program ended, so there at the return.
    ASSERT_TRUE(FileExists(file));
    const ProbeReport report = WaitForReport(file);
    SCOPED_TRACE(Describe(report));
    EXPECT_EQ("1", Value(report, "flags"));
    EXPECT_EQ("0", Value(report, "show")) << "SW_HIDE";
    EXPECT_EQ("0", Value(report, "group")) << "the caller's process group";
}

TEST(HiddenStart, StartHiddenProcessGroupReturnsWhileTheProgramRuns)
{
    TemporaryFolder temp(L"hidden-group");
    const NamedEvent end;
    const HandedEvent handed;
    const std::wstring file = temp.path() + L"\\report";
    const std::wstring line = ProbeLine(L"signal " + handed.value() + L" until " + end.name() +
                                        L" report " + Quoted(file));
    EXPECT_NE(0, StartHiddenProcessGroup(line.c_str()));
    // The program cannot get past its wait before the test lets it.
    EXPECT_FALSE(FileExists(file));
    EXPECT_TRUE(handed.WaitUntilSet(kStartsWithin)) << "the marked handle was handed down";
    end.Set();
    const ProbeReport report = WaitForReport(file);
    SCOPED_TRACE(Describe(report));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ("1", Value(report, "flags"));
    EXPECT_EQ("0", Value(report, "show")) << "SW_HIDE";
    EXPECT_EQ("1", Value(report, "group")) << "the root of a new process group";
}

TEST(HiddenStart, ProgramThatCannotStartGivesMinusOne)
{
    TemporaryFolder temp(L"hidden-no-start");
    ASSERT_TRUE(WriteFileBytes(temp.path() + L"\\text.exe", "plain text, not a program"));
    struct Case {
        const char* name;
        std::wstring commandLine;
        bool null;
    };
    const Case cases[] = {
        {"missing program", Quoted(temp.path() + L"\\missing.exe"), false},
        {"a folder", Quoted(temp.path()), false},
        {"climbing out of a folder", Quoted(temp.path() + L"\\..\\..\\missing.exe"), false},
        {"device name", L"NUL", false},
        {"device name with extension", L"con.exe", false},
        {"not a program", Quoted(temp.path() + L"\\text.exe"), false},
        {"empty command line", L"", false},
        {"null command line", L"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wchar_t* line = c.null ? nullptr : c.commandLine.c_str();
        EXPECT_EQ(-1, RunHiddenAndWait(line));
        EXPECT_EQ(-1, StartHiddenProcessGroup(line));
    }
}

// ------------------------------------------------------- the command line

// A page that faults on every write, like the string literal a caller may
// pass: CreateProcessW on Windows writes into its command line when it has
// to find where an unquoted program path with blanks ends. Wine's leaves the
// text alone, so there the test shows only that the copy loses nothing.
class ReadOnlyText {
public:
    explicit ReadOnlyText(const std::wstring& text)
    {
        const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        page_ = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (page_ != nullptr) {
            memcpy(page_, text.c_str(), bytes);
            DWORD previous = 0;
            VirtualProtect(page_, bytes, PAGE_READONLY, &previous);
        }
    }
    ReadOnlyText(const ReadOnlyText&) = delete;
    ReadOnlyText& operator=(const ReadOnlyText&) = delete;
    ~ReadOnlyText() { VirtualFree(page_, 0, MEM_RELEASE); }
    const wchar_t* text() const { return static_cast<const wchar_t*>(page_); }

private:
    void* page_ = nullptr;
};

TEST(CommandLine, ReadOnlyTextReachesTheProgramUnchanged)
{
    TemporaryFolder temp(L"read-only");
    const std::wstring folder = temp.path() + L"\\with blanks";
    ASSERT_TRUE(MakeDirectories(folder));
    const std::wstring probe = CopyProbe(folder, L"probe copy.exe");
    ASSERT_FALSE(probe.empty());

    struct Case {
        const char* name;
        int (*start)(const wchar_t* commandLine);
    };
    const Case cases[] = {
        {"RunWithTimeLimit",
         [](const wchar_t* line) {
             return RunWithTimeLimit(nullptr, line, SW_SHOWNORMAL, 1) == 0 ? 1 : 0;
         }},
        {"RunHiddenAndWait", RunHiddenAndWait},
        {"StartHiddenProcessGroup", StartHiddenProcessGroup},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = temp.path() + L"\\report" + std::to_wstring(index++);
        // Unquoted, so that the platform has to try where the path ends.
        const std::wstring arguments = L" report " + Quoted(file);
        const std::wstring line = probe + arguments;
        const ReadOnlyText readOnly(line);
        ASSERT_NE(nullptr, readOnly.text());
        EXPECT_NE(0, c.start(readOnly.text()));
        EXPECT_EQ(line, std::wstring(readOnly.text()));
        const ProbeReport report = WaitForReport(file);
        ASSERT_FALSE(report.empty());
        // Platform difference: Wine hands the program its path in quotes
        // once it has found where the path ends.
        EXPECT_EQ(Utf8(RunningOnWine() ? Quoted(probe) + arguments : line), Value(report, "line"));
    }
}

TEST(CommandLine, LongCommandLinesArriveWhole)
{
    TemporaryFolder temp(L"long-line");
    const std::wstring file = temp.path() + L"\\report";
    const std::wstring start = ProbeLine(L"report " + Quoted(file) + L" note ");
    // 260 and 520 where fixed path buffers would cut; 32766 characters is the
    // longest command line the platform takes.
    for (const size_t length : {size_t{260}, size_t{520}, size_t{32766}}) {
        SCOPED_TRACE(length);
        ASSERT_LT(start.size(), length);
        const std::wstring line = start + std::wstring(length - start.size(), L'x');
        DeleteFileW(file.c_str());
        EXPECT_NE(0, RunHiddenAndWait(line.c_str()));
        const ProbeReport report = WaitForReport(file);
        ASSERT_FALSE(report.empty());
        EXPECT_EQ(Utf8(line), Value(report, "line"));
    }
}

// ----------------------------------------------------------- shell

// Closes the shell's error boxes of this process while it lives: with a
// display, the shell reports a file it cannot find in a box of its own,
// and the operation returns once that box is closed.
class ErrorBoxCloser {
public:
    ErrorBoxCloser()
        : thread_([this] {
              while (!stop_) {
                  EnumWindows(CloseIfOwnBox, 0);
                  Sleep(50);
              }
          })
    {
    }
    ErrorBoxCloser(const ErrorBoxCloser&) = delete;
    ErrorBoxCloser& operator=(const ErrorBoxCloser&) = delete;
    ~ErrorBoxCloser()
    {
        stop_ = true;
        thread_.join();
    }

private:
    static BOOL CALLBACK CloseIfOwnBox(HWND window, LPARAM)
    {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t className[16] = L"";
        GetClassNameW(window, className, 16);
        if (owner == GetCurrentProcessId() && wcscmp(className, L"#32770") == 0) {
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        return TRUE;
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(Shell, ShellExecuteAndWaitWaitsForTheProgram)
{
    TemporaryFolder temp(L"shell-wait");
    const NamedEvent end;
    const std::wstring running = temp.path() + L"\\running";
    const std::wstring ended = temp.path() + L"\\ended";
    const std::wstring parameters =
        L"report " + Quoted(running) + L" until " + end.name() + L" report " + Quoted(ended);
    std::atomic<bool> returned{false};
    int result = 0;
    std::thread waiter([&] {
        result = ShellExecuteAndWait(ProbePath().c_str(), parameters.c_str(), SW_SHOWMINNOACTIVE);
        returned = true;
    });
    const ProbeReport report = WaitForReport(running);
    Sleep(300);
    EXPECT_FALSE(returned) << "returned while the program waited";
    end.Set();
    waiter.join();
    EXPECT_NE(0, result);
    EXPECT_TRUE(FileExists(ended));
    SCOPED_TRACE(Describe(report));
    ASSERT_FALSE(report.empty());
    EXPECT_NE(std::string::npos, Value(report, "line").find(Utf8(parameters)));
    EXPECT_EQ("1", Value(report, "flags"));
    EXPECT_EQ(std::to_string(SW_SHOWMINNOACTIVE), Value(report, "show"));
}

TEST(Shell, ShellOpenReturnsWhileTheProgramRuns)
{
    TemporaryFolder temp(L"shell-open");
    const NamedEvent end;
    const std::wstring running = temp.path() + L"\\running";
    const std::wstring ended = temp.path() + L"\\ended";
    const std::wstring parameters =
        L"report " + Quoted(running) + L" until " + end.name() + L" report " + Quoted(ended);
    EXPECT_NE(0, ShellOpen(ProbePath().c_str(), parameters.c_str(), SW_SHOWMAXIMIZED));
    const ProbeReport report = WaitForReport(running);
    EXPECT_FALSE(FileExists(ended)) << "the program cannot end before the test lets it";
    end.Set();
    EXPECT_FALSE(WaitForReport(ended).empty());
    SCOPED_TRACE(Describe(report));
    ASSERT_FALSE(report.empty());
    EXPECT_NE(std::string::npos, Value(report, "line").find(Utf8(parameters)));
    EXPECT_EQ("1", Value(report, "flags"));
    EXPECT_EQ(std::to_string(SW_SHOWMAXIMIZED), Value(report, "show"));
}

// A document type of the test's own, opened by the probe, which writes its
// report next to the document: "<document>.report". Registered in
// HKEY_CLASSES_ROOT: Wine's shell reads no classes of the user's own
// (HKCU\Software\Classes); on Windows an administrator's keys land in the
// machine's classes.
class ProbeDocumentType {
public:
    ProbeDocumentType()
        : extension_(HKEY_CLASSES_ROOT, L"." + UniqueText(L"isdoc")),
          progId_(HKEY_CLASSES_ROOT, UniqueText(L"IsProbe.Doc"))
    {
        const std::wstring command = Quoted(ProbePath()) + L" report \"%1.report\"";
        ok_ = extension_.SetString(nullptr, nullptr, progId_.path()) &&
              progId_.SetString(L"shell\\open\\command", nullptr, command);
    }
    bool ok() const { return ok_; }
    const std::wstring& extension() const { return extension_.path(); }

private:
    ScratchKey extension_;
    ScratchKey progId_;
    bool ok_ = false;
};

TEST(Shell, DocumentsOpenInTheirProgram)
{
    const ProbeDocumentType type;
    ASSERT_TRUE(type.ok());
    TemporaryFolder temp(L"shell-document");
    struct Case {
        const char* name;
        int (*operation)(const wchar_t*, const wchar_t*, unsigned short);
        bool waits;
    };
    const Case cases[] = {
        {"ShellExecuteAndWait", ShellExecuteAndWait, true},
        {"ShellOpen", ShellOpen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring document = temp.path() + L"\\" + Wide(c.name) + type.extension();
        ASSERT_TRUE(WriteFileBytes(document, "a document"));
        EXPECT_NE(0, c.operation(document.c_str(), nullptr, SW_SHOWNORMAL));
        if (c.waits) {
            EXPECT_TRUE(FileExists(document + L".report")) << "the program had ended";
        }
        const ProbeReport report = WaitForReport(document + L".report");
        SCOPED_TRACE(Describe(report));
        ASSERT_FALSE(report.empty());
        EXPECT_EQ(std::to_string(SW_SHOWNORMAL), Value(report, "show"));
    }
}

TEST(Shell, MissingFilesGiveZero)
{
    const ErrorBoxCloser closer;
    TemporaryFolder temp(L"shell-missing");
    const std::wstring missing[] = {
        temp.path() + L"\\missing.exe",
        temp.path() + L"\\missing folder\\",
        temp.path() + L"\\missing.txt",
        temp.path() + L"\\..\\..\\missing.exe",
        L"missing-" + UniqueText(L"program") + L".exe",
    };
    // One call at a time. Platform difference: Wine corrupts the process
    // heap now and then when several threads have the shell report missing
    // files at once; a thread that then faults inside a window callback goes
    // on without releasing the heap's lock, and every other thread, the
    // closer's too, waits on it for good, no box ever closed.
    for (const std::wstring& file : missing) {
        SCOPED_TRACE(Utf8(file));
        EXPECT_EQ(0, ShellExecuteAndWait(file.c_str(), nullptr, SW_SHOWNORMAL))
            << "ShellExecuteAndWait";
        EXPECT_EQ(0, ShellOpen(file.c_str(), L"-x", SW_SHOWNORMAL)) << "ShellOpen";
    }
}

// ----------------------------------------------- TerminateProcessesByName

TEST(TerminateProcessesByName, EndsOnlyProcessesWhoseNameHoldsTheText)
{
    TemporaryFolder temp(L"terminate");
    const std::wstring tag = UniqueText(L"IsEnd");
    const std::wstring names[] = {tag + L"Alpha.exe", tag + L"Beta.exe"};
    for (const std::wstring& name : names) {
        ASSERT_FALSE(CopyProbe(temp.path(), name).empty());
    }
    const std::wstring longText = tag + std::wstring(260 - tag.size(), L'A');
    const std::wstring longerText = tag + std::wstring(520 - tag.size(), L'A');
    struct Case {
        const char* name;
        std::wstring text;
        bool endsAlpha;
        bool endsBeta;
    };
    const Case cases[] = {
        {"one whole name", tag + L"Alpha.exe", true, false},
        {"a part of one name", tag + L"Alph", true, false},
        {"a part of both", tag, true, true},
        {"letter case counts", tag + L"ALPHA", false, false},
        {"letter case counts in every letter", Lower(tag + L"Alpha.exe"), false, false},
        {"no such name", tag + L"Gamma", false, false},
        {"a trailing blank is no part of a name", tag + L"Alpha ", false, false},
        {"a trailing dot is no part of a name", tag + L"Alpha.exe.", false, false},
        {"the list holds names without folders", temp.path() + L"\\" + tag + L"Alpha.exe", false,
         false},
        {"a slash", L"/" + tag + L"Alpha.exe", false, false},
        {"260 characters", longText, false, false},
        {"520 characters", longerText, false, false},
    };
    // Both copies run into every case; one that a case ends is started
    // again for the next.
    std::optional<StartedProbe> probes[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 2; ++i) {
            if (!probes[i] || probes[i]->EndsWithin(0)) {
                const HandedEvent ready;
                probes[i].emplace(temp.path() + L"\\" + names[i],
                                  L"signal " + ready.value() + L" forever");
                ASSERT_TRUE(probes[i]->started() && ready.WaitUntilSet(kStartsWithin));
            }
        }

        EXPECT_EQ(1, TerminateProcessesByName(c.text.c_str()));
        const bool ends[] = {c.endsAlpha, c.endsBeta};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(Utf8(names[i]));
            if (ends[i]) {
                ASSERT_TRUE(probes[i]->EndsWithin(5000));
                EXPECT_EQ(0u, probes[i]->ExitCode());
            }
        }
        // Those that were to stay had the same time to go, and a little more.
        Sleep(100);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(Utf8(names[i]));
            if (!ends[i]) {
                EXPECT_FALSE(probes[i]->EndsWithin(0));
            }
        }
    }
}

TEST(TerminateProcessesByName, NeverEndsTheCaller)
{
    TemporaryFolder temp(L"terminate-self");
    const std::wstring name = UniqueText(L"IsSelf") + L".exe";
    const std::wstring copy = CopyProbe(temp.path(), name);
    ASSERT_FALSE(copy.empty());
    HandedEvent ready;
    const StartedProbe other(copy, L"signal " + ready.value() + L" forever");
    ASSERT_TRUE(ready.WaitUntilSet(kStartsWithin));
    // The caller runs under the same name as the other process.
    const ChildResult caller = RunChild(copy, L"terminate " + Quoted(name));
    ASSERT_TRUE(caller.started);
    EXPECT_EQ(11u, caller.exitCode) << "10 + a result of 1; 0 would mean it ended itself";
    ASSERT_TRUE(other.EndsWithin(5000));
    EXPECT_EQ(0u, other.ExitCode());
}

TEST(TerminateProcessesByName, LeavesAProcessThatCannotBeOpened)
{
    TemporaryFolder temp(L"terminate-locked");
    const std::wstring name = UniqueText(L"IsLocked") + L".exe";
    const std::wstring copy = CopyProbe(temp.path(), name);
    ASSERT_FALSE(copy.empty());
    HandedEvent ready;
    // The test's own handle, taken at the start, keeps all access.
    const StartedProbe locked(copy, L"locked signal " + ready.value() + L" forever");
    ASSERT_TRUE(ready.WaitUntilSet(kStartsWithin));
    const HANDLE opened = OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetProcessId(locked.process()));
    if (opened != nullptr) {
        CloseHandle(opened);
    }
    if (opened != nullptr && RunningOnWine()) {
        // Platform difference: Wine grants every access to a process of the
        // same user whatever its access list says.
        GTEST_SKIP() << "Wine opens the locked process for all access";
    }
    ASSERT_EQ(nullptr, opened) << "the lock must hold for the test to mean anything";
    EXPECT_EQ(1, TerminateProcessesByName(name.c_str()));
    EXPECT_FALSE(locked.EndsWithin(300));
}

// An empty or null text would end every process that can be opened, the
// test runner's and the machine's included. So the call runs in a child
// whose OpenProcess, guarded, can open one process alone: the victim, a
// copy of the child's own program kept in sight. A fault ends the victim
// at most, and shows in the child's exit code besides.
TEST(TerminateProcessesByName, EmptyOrNullTextEndsNothing)
{
    TemporaryFolder temp(L"terminate-empty");
    const std::wstring tag = UniqueText(L"IsEmpty");
    const std::wstring caller = CopyProbe(temp.path(), tag + L"Caller.exe");
    const std::wstring victim = CopyProbe(temp.path(), tag + L"Victim.exe");
    ASSERT_FALSE(caller.empty() || victim.empty());
    for (const wchar_t* text : {L"terminate \"\"", L"terminate-null"}) {
        SCOPED_TRACE(Utf8(text));
        HandedEvent ready;
        const StartedProbe target(victim, L"signal " + ready.value() + L" forever");
        ASSERT_TRUE(ready.WaitUntilSet(kStartsWithin));
        const std::wstring steps =
            L"guard " + std::to_wstring(GetProcessId(target.process())) + L" " + text;
        const ChildResult child = RunChild(caller, steps);
        ASSERT_TRUE(child.started);
        EXPECT_EQ(11u, child.exitCode) << "10 + a result of 1, and no process opened (+20)";
        EXPECT_FALSE(target.EndsWithin(200));
    }
}

// The guard of the child above holds: with a text that matches, the child
// opens its victim and nothing else.
TEST(TerminateProcessesByName, GuardOfTheChildAdmitsOnlyItsVictim)
{
    TemporaryFolder temp(L"terminate-guard");
    const std::wstring tag = UniqueText(L"IsGuard");
    const std::wstring caller = CopyProbe(temp.path(), tag + L"Caller.exe");
    const std::wstring victim = CopyProbe(temp.path(), tag + L"Victim.exe");
    const std::wstring spared = CopyProbe(temp.path(), tag + L"Spared.exe");
    ASSERT_FALSE(caller.empty() || victim.empty() || spared.empty());
    HandedEvent victimReady;
    HandedEvent sparedReady;
    const StartedProbe target(victim, L"signal " + victimReady.value() + L" forever");
    const StartedProbe other(spared, L"signal " + sparedReady.value() + L" forever");
    ASSERT_TRUE(victimReady.WaitUntilSet(kStartsWithin) && sparedReady.WaitUntilSet(kStartsWithin));
    const ChildResult child = RunChild(
        caller, L"guard " + std::to_wstring(GetProcessId(target.process())) + L" terminate " + tag);
    ASSERT_TRUE(child.started);
    EXPECT_EQ(31u, child.exitCode) << "10 + a result of 1 + 20 for the calls counted";
    EXPECT_TRUE(target.EndsWithin(5000));
    EXPECT_FALSE(other.EndsWithin(200)) << "refused by the guard";
}

}  // namespace
