// SPDX-License-Identifier: MIT
// Every operation, with each platform call it makes failed in turn: for
// k = 1, 2, ... the k-th call fails, until a run completes without reaching
// k. Each case must leave the process's handles and heaps where they were,
// leave nothing half-made, and answer as its header says a failure answers.
//
// The calls go through this program's import table, where the kit's
// InjectedFaults counts and fails them, allocations included (its sources
// list what it fails and what it leaves alone: calls that cannot fail and
// releases). The methods of the shell link, its persist interface, the shell
// folders and their enumerations are failed through wrapped objects in the
// same sequence. The buffers that a row allocates as the operation's caller
// are not counted: they are the caller's. Operations that make no platform
// call that can fail are not rows: FreeWide and FreeBytes (rows release
// with them), CutLastPathPart (its PathRemoveBackslashW cannot fail),
// StripPathLevels, CopyUpperAscii, GetReleaseNumber, GetReleaseFolderName,
// GetLanguageCode.
//
// The rows are in one file per role (<role>_rows.cpp), and run here in a
// copy of this program placed four levels below the root of a real release
// tree, so that the readers find real settings files. The rows that change
// what other tests see (the Start Menu, the environment keys with their
// change notices, message boxes) are a table of their own, run by a test
// entry that holds those locks; the rest runs beside everything.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include <InstallSupport/edition.h>
#include <InstallSupport/language.h>
#include <InstallSupport/layout.h>
#include <InstallSupport/shortcuts.h>

#include "balance.h"
#include "com.h"
#include "fault_injection.h"
#include "files.h"
#include "handles.h"
#include "message_strings.h"
#include "release_tree_rerun.h"
#include "rows.h"
#include "start_menu.h"

namespace {

using namespace fault_rows;

// Set, to the release root, for the copy that runs a table.
constexpr wchar_t kRootVariable[] = L"INSTALLSUPPORT_FAULT_ROOT";

// A case opens a few handles at a time, and a handle left open takes a free
// value below the highest in use or the next one past it: a short margin of
// probes past the last open handle finds it, and keeps the two counts of
// each case cheap (every probe asks the platform).
constexpr unsigned long kHandleMargin = 64;

// An operation has a few dozen calls at most; a loop that got this far would
// not end.
constexpr int kMostCalls = 400;

bool Balanced(const ResourceCount& count)
{
    return count.handles == 0 && count.heapBlocks == 0 && count.heapBytes == 0;
}

struct Case {
    FaultRun run;
    bool patched = false;
    ResourceCount left;
    std::string problem;
};

Case RunCase(const Row& row, const Places& at, int failAt)
{
    row.prepare(at);
    Case seen;
    Outcome got;
    Keep(got.text, kUntouched);
    const ResourceCount before = CountResources(kHandleMargin);
    {
        const InjectedFaults faults(failAt);
        row.operation(at, got);
        seen.run = faults.run();
        seen.patched = faults.patched();
    }
    const ResourceCount after = CountResources(kHandleMargin);
    seen.left.handles = after.handles - before.handles;
    seen.left.heapBlocks = after.heapBlocks - before.heapBlocks;
    seen.left.heapBytes = after.heapBytes - before.heapBytes;
    seen.problem = row.check(at, got, seen.run);
    if (seen.run.writtenPast > 0) {
        seen.problem += (seen.problem.empty() ? "" : "; ") +
                        std::string("heap blocks written past their end: ") +
                        std::to_string(seen.run.writtenPast);
    }
    return seen;
}

std::string Describe(const Row& row, int failAt, const FaultRun& run)
{
    return std::string(row.name) + ", call " + std::to_string(failAt) + " (" +
           (run.failed != nullptr ? run.failed : "none") + ") failed";
}

// Runs one row; the number of failures it injected.
int RunRow(const Row& row, const Places& at)
{
    const DWORD started = GetTickCount();
    // A first run that fails nothing: what the operation and the runtime set
    // up on first use is there before anything is counted.
    const Case plain = RunCase(row, at, 0);
    EXPECT_TRUE(plain.patched) << row.name << ": the import table could not be patched";
    if (!plain.patched) {
        return 0;
    }
    EXPECT_EQ("", plain.problem) << row.name << " without a fault";
    int failAt = 1;
    for (; failAt <= kMostCalls; ++failAt) {
        Case seen = RunCase(row, at, failAt);
        if (!Injected(seen.run)) {
            EXPECT_EQ("", seen.problem) << row.name << " without a fault";
            break;
        }
        if (!Balanced(seen.left) && RunningOnWine()) {
            // Platform difference: Wine's shell and COM fill small caches of
            // their own on the first pass through a path (a few blocks, then
            // never more). A leak grows with every call, so the same case
            // once more must leave nothing at all.
            printf("%s: %lld handles, %lld blocks, %lld bytes settled\n",
                   Describe(row, failAt, seen.run).c_str(), seen.left.handles, seen.left.heapBlocks,
                   seen.left.heapBytes);
            seen = RunCase(row, at, failAt);
        }
        const std::string described = Describe(row, failAt, seen.run);
        EXPECT_EQ("", seen.problem) << described;
        EXPECT_EQ(0, seen.left.handles) << described << ": handles left open";
        EXPECT_EQ(0, seen.left.heapBlocks) << described << ": heap blocks left allocated";
        EXPECT_EQ(0, seen.left.heapBytes) << described << ": heap bytes left allocated";
    }
    EXPECT_LE(failAt, kMostCalls) << row.name << ": the calls never ran out";
    // A row that failed nothing proved nothing about its operation's
    // failures.
    EXPECT_GT(failAt - 1, 0) << row.name << ": no call was failed";
    printf("%-64s %3d calls %6lu ms\n", row.name, failAt - 1, GetTickCount() - started);
    return failAt - 1;
}

std::wstring SystemText(DWORD code)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_FROM_SYSTEM,
                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const std::wstring copy = text != nullptr ? text : L"";
    LocalFree(text);
    return copy;
}

Places PlacesBelow(const std::wstring& root)
{
    Places at;
    at.root = root;
    at.programFolder = root + L"\\l1\\l2\\l3\\l4";
    at.ownProgram = ExecutablePath();
    at.globalSettings = root + L"\\commonfiles\\globalsettings\\relinfo.xml";
    at.work = root + L"\\work";
    at.appData = root + L"\\AppData";
    at.userLanguageFile = at.appData + L"\\Quorl\\v182\\languagesettings.txt";
    at.commonPrograms = CommonProgramsFolder();
    at.userPrograms = UserProgramsFolder();
    const std::wstring run = std::to_wstring(GetCurrentProcessId());
    at.menuFolder = L"IsFault " + run;
    at.subfolder = L"\\" + at.menuFolder + L"\\KZM\\";
    at.probe = at.programFolder + L"\\process_probe.exe";
    at.probeCopyName = L"IsFaultEnd" + run;
    at.probeCopy = at.programFolder + L"\\" + at.probeCopyName + L".exe";
    at.probeReport = at.work + L"\\probe-report.txt";
    at.variable = L"IsFault" + run;
    at.userKey = L"Software\\IsFault " + run;
    at.machineKey = L"SOFTWARE\\Microsoft\\IsFault " + run;
    at.module = GetModuleHandleW(nullptr);
    at.modulePath = at.ownProgram;
    wchar_t* servicePack = nullptr;
    WindowsEdition().GetServicePackText(&servicePack);
    at.servicePack = servicePack;
    FreeWide(&servicePack);
    at.editionFlags = EditionFlags(WindowsEdition());
    at.processorIs64Bit = Is64BitProcessor();
    at.localeLanguage = DetectLocaleLanguage();
    wchar_t code[8] = L"";
    GetLanguageCode(at.localeLanguage, code, 8);
    at.localeCode = code;
    at.fileNotFoundText = SystemText(ERROR_FILE_NOT_FOUND);
    return at;
}

// Settings that a reader which lost its release root would find: the
// settings file's place below the root, taken from the current folder
// (which the table makes its work folder) and from the root of its drive,
// where a path that starts with a backslash leads. The drive root's copy
// stays for the run's prefix: both tables may plant it at the same time.
void PlantStraySettings(const Places& at)
{
    const std::string stray = SettingsContent("Quorl 19", "18.2");
    const std::wstring below = L"\\commonfiles\\globalsettings";
    for (const std::wstring& base : {at.work, at.work.substr(0, 2)}) {
        MakeDirectories(base + below);
        if (ReadFileBytes(base + below + L"\\relinfo.xml") != stray) {
            WriteFileBytes(base + below + L"\\relinfo.xml", stray);
        }
    }
}

// A table: the rows of some roles, one role after another.
template <size_t Roles>
void RunTable(const Rows (&table)[Roles], const std::wstring& root)
{
    // A stub that meets no import leaves its call unfailed, and every row
    // of that call passes unproved: on i686 the path test imports _wstat,
    // on x86_64 _wstat64.
    ASSERT_EQ("", CommaSeparated(HooksWithoutImport()))
        << "stubs that meet no import of this program";
    const ComScope com;
    Places at = PlacesBelow(root);
    ASSERT_TRUE(MakeDirectories(at.work));
    PlantStraySettings(at);
    ASSERT_TRUE(SetCurrentDirectoryW(at.work.c_str()));
    CopyFileW(at.probe.c_str(), at.probeCopy.c_str(), FALSE);
    // One window with an item for the dialog rows.
    at.dialog =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    at.edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 0, 0, at.dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditItemId)), nullptr,
                              nullptr);
    ASSERT_NE(nullptr, at.edit);

    size_t operations = 0;
    int injected = 0;
    for (const Rows& rows : table) {
        for (const Row& row : rows) {
            injected += RunRow(row, at);
            ++operations;
        }
    }
    printf("%zu operations, %d injected failures\n", operations, injected);

    EndProbe();
    CloseNoticeWindow();
    SetCurrentDirectoryW(at.root.c_str());
    DestroyWindow(at.dialog);
    ClearMenuFolder(at);
    RegDeleteTreeW(HKEY_CURRENT_USER, at.userKey.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, at.machineKey.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, at.machineKey.c_str());
    RemoveRunVariable(at);
}

// Runs the calling test in a copy placed in a sample release tree, where the
// copy runs `table`.
template <size_t Roles>
void RunInReleaseTree(const Rows (&table)[Roles], const wchar_t* hint)
{
    const std::wstring root = SampleReleaseRootOfThisRun(kRootVariable);
    if (!root.empty()) {
        RunTable(table, root);
        return;
    }
    RerunInSampleReleaseTree(kRootVariable, hint);
}

TEST(FaultInjection, CountsAndFailsTheCallsOfThisProgram)
{
    // Through the table: the test's own call is counted and failed like the
    // library's.
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    FaultRun run;
    {
        const InjectedFaults faults(1);
        ASSERT_TRUE(faults.patched());
        file = CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        error = GetLastError();
        run = faults.run();
    }
    EXPECT_EQ(INVALID_HANDLE_VALUE, file);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), error);
    EXPECT_EQ(1, run.calls);
    ASSERT_NE(nullptr, run.failed);
    EXPECT_STREQ("CreateFileW", run.failed);
    // Put back: the same call succeeds.
    const KernelHandle opened(
        CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(opened);
}

// Platform difference: Wine's shell always hands out an enumerator; others
// may answer S_FALSE without one for a folder with nothing to list, which
// holds no file. An S_OK without one proves nothing, and the folder stays.
TEST(FaultInjection, AShellThatListsNothingWithoutAnEnumerator)
{
    const ComScope com;
    TemporaryFolder temp(L"no-enumerator");
    const std::wstring folder = temp.path() + L"\\empty";
    const struct {
        HRESULT answer;
        int expected;
        bool stays;
    } cases[] = {{S_FALSE, 0, false}, {S_OK, kFolderHoldsFiles, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ASSERT_TRUE(MakeDirectories(folder));
        int result = -1;
        {
            const InjectedFaults faults(0);
            ASSERT_TRUE(faults.patched());
            const EnumerationWithoutList variation(c.answer);
            result = RemoveFolderIfNoFiles(folder.c_str());
        }
        EXPECT_EQ(c.expected, result);
        EXPECT_EQ(c.stays, DirectoryExists(folder));
    }
}

// One line per operation, in the order of the headers.
TEST(FaultInjection, OperationsInAReleaseTree)
{
    const Rows table[] = {LayoutRows(),      ShortcutRows(), EditionRows(),
                          EnvironmentRows(), ReleaseRows(),  LanguageRows(),
                          MessageRows(),     ProcessRows(),  SharedDirectoryRows()};
    RunInReleaseTree(table, L"fault");
}

// The rows that change what other tests see, run by the entries that hold
// their locks: the Start Menu's apart from the others, so that each holds
// only its own locks, and the two run side by side.
TEST(FaultInjection, StartMenuOperations)
{
    const Rows table[] = {StartMenuRows()};
    RunInReleaseTree(table, L"faultmenu");
}

TEST(FaultInjection, EnvironmentAndWindowOperations)
{
    const Rows table[] = {MessageBoxRows(), EnvironmentKeyRows()};
    RunInReleaseTree(table, L"faultkeys");
}

}  // namespace
