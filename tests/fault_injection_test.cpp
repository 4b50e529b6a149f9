// Every operation, with each platform call it makes failed in turn: for
// k = 1, 2, ... the k-th call fails, until a run completes without reaching
// k. Each case must leave the process's handles and heaps where they were,
// leave nothing half-made, and answer as its header says a failure answers.
//
// The calls go through this program's import table, where the kit's
// InjectedFaults counts and fails them, allocations included (its source
// lists what it fails and what it leaves alone: calls that cannot fail and
// releases). The methods of the shell link, its persist interface, the shell
// folders and their enumerations are failed through wrapped objects in the
// same sequence. The buffers that a row allocates as the operation's caller
// are not counted: they are the caller's. Operations that make no platform
// call that can fail are not rows: FreeWide and FreeBytes (rows release
// with them), CutLastPathPart (its PathRemoveBackslashW cannot fail),
// StripPathLevels, CopyUpperAscii, GetReleaseNumber, GetReleaseFolderName,
// GetLanguageCode.
//
// The table runs in a copy of this program placed four levels below the root
// of a real release tree, so that the readers find real settings files. The
// rows that change what other tests see (the Start Menu, the environment keys
// with their change notices) are a table of their own, run by a test entry
// that holds those locks; the rest runs beside everything.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <atomic>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <InstallSupport/edition.h>
#include <InstallSupport/environment.h>
#include <InstallSupport/language.h>
#include <InstallSupport/layout.h>
#include <InstallSupport/messages.h>
#include <InstallSupport/process.h>
#include <InstallSupport/release.h>
#include <InstallSupport/shared_directory.h>
#include <InstallSupport/shortcuts.h>

#include "balance.h"
#include "boxes.h"
#include "com.h"
#include "fault_injection.h"
#include "files.h"
#include "handles.h"
#include "links.h"
#include "message_strings.h"
#include "processes.h"
#include "release_tree_rerun.h"
#include "start_menu.h"

namespace {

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

constexpr int kGeneralFailure = static_cast<int>(0x80004005);
constexpr int kFolderHoldsFiles = ERROR_FILE_EXISTS;

constexpr size_t kTextCapacity = 1024;
constexpr wchar_t kUntouched[] = L"(untouched)";

constexpr wchar_t kUserEnvironmentKey[] = L"Environment";
constexpr wchar_t kMachineEnvironmentKey[] =
    L"System\\CurrentControlSet\\Control\\Session Manager\\Environment";

// What an operation gave, in storage of its own: nothing the loop keeps may
// come from the heaps being counted.
struct Outcome {
    int result = 0;
    wchar_t text[kTextCapacity];
    char bytes[kTextCapacity];
    bool boxSeen = false;
    wchar_t boxText[kTextCapacity];
};

void Keep(wchar_t (&into)[kTextCapacity], const wchar_t* text)
{
    const wchar_t* from = text != nullptr ? text : L"(null)";
    size_t at = 0;
    for (; at < kTextCapacity - 1 && from[at] != L'\0'; ++at) {
        into[at] = from[at];
    }
    into[at] = L'\0';
}

void Keep(char (&into)[kTextCapacity], const char* bytes)
{
    const char* from = bytes != nullptr ? bytes : "(none)";
    size_t at = 0;
    for (; at < kTextCapacity - 1 && from[at] != '\0'; ++at) {
        into[at] = from[at];
    }
    into[at] = '\0';
}

// The edition's flags as bits, in the order of its accessors.
int EditionFlags(const WindowsEdition& edition)
{
    const bool flags[] = {edition.IsWindows2000(),       edition.IsWindowsXP(),
                          edition.IsWindowsServer2003(), edition.IsWindowsVista(),
                          edition.IsWindowsServer2008(), edition.IsWindowsServer2008R2(),
                          edition.IsWindowsHpcServer(),  edition.IsWindows7(),
                          edition.IsWindows8()};
    int bits = 0;
    for (size_t i = 0; i < sizeof flags / sizeof flags[0]; ++i) {
        bits |= flags[i] ? 1 << i : 0;
    }
    return bits;
}

// Where the copy in the release tree runs, and what the operations give
// there without a fault.
struct Places {
    std::wstring root;
    std::wstring programFolder;  // no trailing backslash
    std::wstring ownProgram;     // the copy that runs the table
    std::wstring globalSettings;
    std::wstring work;           // a folder of the table's own below the root
    std::wstring appData;
    std::wstring userLanguageFile;
    std::wstring commonPrograms;
    std::wstring userPrograms;
    std::wstring menuFolder;     // a Start Menu folder name of this run
    std::wstring subfolder;      // "\<menuFolder>\KZM\", as the programs pass it
    std::wstring probe;          // process_probe.exe beside the copy
    std::wstring probeCopy;      // the probe under a name of this run alone
    std::wstring probeCopyName;  // its file name without ".exe"
    std::wstring probeReport;    // what the probe started by a row writes
    std::wstring variable;       // a persistent variable of this run
    std::wstring userKey;        // a scratch key below HKEY_CURRENT_USER
    std::wstring machineKey;     // a scratch key below HKEY_LOCAL_MACHINE
    HINSTANCE module = nullptr;
    HWND dialog = nullptr;       // holds an edit item kEditItemId
    HWND edit = nullptr;
    // Without a fault.
    std::wstring modulePath;
    std::wstring servicePack;
    int editionFlags = 0;
    int processorIs64Bit = 0;
    LanguageKind localeLanguage = kLanguageEnglish;
    std::wstring localeCode;
    std::wstring fileNotFoundText;
};

// What a check found wrong; empty when the case kept its promises.
class Findings {
public:
    void Require(bool holds, const std::string& what)
    {
        if (!holds) {
            text_ += text_.empty() ? what : "; " + what;
        }
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

bool Injected(const FaultRun& run)
{
    return run.failed != nullptr;
}

bool Failed(const FaultRun& run, const char* name)
{
    return run.failed != nullptr && strcmp(run.failed, name) == 0;
}

std::string Shown(const wchar_t* text)
{
    return "\"" + Utf8(text) + "\"";
}

bool Is(const wchar_t* text, const std::wstring& value)
{
    return value == text;
}

// A value handed out whole, or not at all; without a fault, whole.
std::string WholeOrEmpty(const Outcome& got, const std::wstring& value, const FaultRun& run)
{
    Findings findings;
    if (Injected(run)) {
        findings.Require(Is(got.text, value) || got.text[0] == L'\0',
                         "the value " + Shown(value.c_str()) + " or none, got " + Shown(got.text));
    } else {
        findings.Require(Is(got.text, value), "without a fault the value " + Shown(value.c_str()) +
                                                  ", got " + Shown(got.text));
    }
    return findings.text();
}

// The size-query convention as a caller uses it: the query, a buffer of that
// size, the fill.
template <typename Query>
void QueryAndFill(Query query, Outcome& got)
{
    const int needed = query(nullptr, 0);
    wchar_t* buffer = nullptr;
    {
        const UncountedCalls caller;
        buffer = AllocateWide(static_cast<unsigned int>(needed > 0 ? needed : 1));
    }
    got.result = query(buffer, needed);
    Keep(got.text, buffer);
    FreeWide(&buffer);
}

// The release setting readers' protocol: the query, a buffer from
// AllocateWide, the read.
template <typename Read>
void ReadIntoBuffer(Read read, Outcome& got)
{
    const int needed = read(nullptr);
    wchar_t* value = nullptr;
    {
        const UncountedCalls caller;
        value = AllocateWide(static_cast<unsigned int>(needed > 0 ? needed : 1));
    }
    got.result = read(&value);
    Keep(got.text, value);
    FreeWide(&value);
}

// The registry, read back with the raw calls.
std::optional<std::wstring> RegistryValue(HKEY root, const wchar_t* path, const std::wstring& name)
{
    wchar_t data[512];
    DWORD size = sizeof data;
    if (RegGetValueW(root, path, name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ |
                                                   RRF_NOEXPAND, nullptr, data, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(data);
}

void PlantValue(HKEY root, const wchar_t* path, const std::wstring& name)
{
    RegSetKeyValueW(root, path, name.c_str(), REG_SZ, L"C:\\R\\KZM", 9 * sizeof(wchar_t));
}

void DeleteValue(HKEY root, const wchar_t* path, const std::wstring& name)
{
    RegDeleteKeyValueW(root, path, name.c_str());
}

std::optional<std::wstring> ProcessVariable(const std::wstring& name)
{
    wchar_t value[512];
    const DWORD length = GetEnvironmentVariableW(name.c_str(), value, 512);
    if (length == 0 || length >= 512) {
        return std::nullopt;
    }
    return std::wstring(value, length);
}

// The probe that TerminateProcessesByName is to end, started anew for each
// case; whatever a case left running is ended by the next one.
KernelHandle runningProbe;

void EndProbe()
{
    if (runningProbe) {
        TerminateProcess(runningProbe.get(), 1);
        WaitForSingleObject(runningProbe.get(), 5000);
    }
    runningProbe.Reset();
}

void StartProbe(const Places& at)
{
    EndProbe();
    std::wstring line = L"\"" + at.probeCopy + L"\" forever";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(at.probeCopy.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &started)) {
        CloseHandle(started.hThread);
        *runningProbe.out() = started.hProcess;
    }
}

// A box shown by the operation, read and closed as a user would; the watcher
// is the kit's and its calls are not the operation's.
template <typename Show>
void WatchBox(Outcome& got, Show show)
{
    std::optional<BoxWatcher> watcher;
    {
        const UncountedCalls kit;
        watcher.emplace(GetCurrentThreadId());
    }
    show();
    const UncountedCalls kit;
    // The call has returned: a box it showed is closed, so one that has not
    // come will not.
    watcher->StopWaiting();
    const SeenBox seen = watcher->Finish();
    got.boxSeen = seen.found;
    Keep(got.boxText, seen.text.c_str());
    watcher.reset();
}

// The files below a Start Menu folder of this run, in both Programs folders.
struct MenuFiles {
    int count = 0;
    std::wstring path;  // the last one found
    bool common = false;
};

MenuFiles FilesBelow(const Places& at)
{
    MenuFiles files;
    for (const std::wstring* programs : {&at.commonPrograms, &at.userPrograms}) {
        const std::wstring folder = *programs + L"\\" + at.menuFolder;
        for (const std::wstring& entry : SnapshotTree(folder)) {
            if (entry.back() != L'\\') {
                ++files.count;
                files.path = folder + L"\\" + entry;
                files.common = programs == &at.commonPrograms;
            }
        }
    }
    return files;
}

void ClearMenuFolder(const Places& at)
{
    DeleteTree(at.commonPrograms + L"\\" + at.menuFolder);
    DeleteTree(at.userPrograms + L"\\" + at.menuFolder);
}

// What an Add row finds in place of its link before it runs: nothing (its
// folders are not there either), or the folders and an older link of the
// same name, which only a whole new link may replace.
constexpr char kOlderLink[] = "an older link";

// The search of NamesItsOwnFolders, or its name comparison, failed: the path
// cannot be told from another product's, and is not used.
bool OwnNameUnknown(const FaultRun& run)
{
    return Failed(run, "FindFirstFileW") || Failed(run, "CompareStringOrdinal");
}

// The one link an Add row writes: whole, under its name, in the product
// folder of either Programs folder (the user's when the administrator test
// failed), or nowhere; an older link in the common folder is replaced whole
// or stays. Without a fault, the link in the common folder.
std::string AddedOrLeft(const Places& at, const Outcome& got, const FaultRun& run,
                        const wchar_t* name, const std::wstring& arguments)
{
    Findings findings;
    findings.Require(got.result == 0, "the result " + std::to_string(got.result));
    const std::wstring common = at.commonPrograms + at.subfolder + name;
    const std::wstring user = at.userPrograms + at.subfolder + name;
    const MenuFiles files = FilesBelow(at);
    const bool olderPlanted = FileExists(common) && ReadFileBytes(common) == kOlderLink;
    const int written = files.count - (olderPlanted ? 1 : 0);
    findings.Require(written <= 1, "more than one link written");
    for (const std::wstring* path : {&common, &user}) {
        if (!FileExists(*path) || (path == &common && olderPlanted)) {
            continue;
        }
        const LinkFields link = ReadLinkFile(*path);
        findings.Require(link.readOk && link.target == at.ownProgram && link.arguments == arguments,
                         "a link that is not whole: target " + Shown(link.target.c_str()) +
                             ", arguments " + Shown(link.arguments.c_str()));
    }
    findings.Require(written == 0 || FileExists(user) || (FileExists(common) && !olderPlanted),
                     "a link of another name: " + Utf8(files.path));
    findings.Require(!OwnNameUnknown(run) || written == 0,
                     "a link written below folders whose names could not be verified");
    if (!Injected(run)) {
        findings.Require(FileExists(common) && !olderPlanted && !FileExists(user),
                         "without a fault the link in the common Programs folder");
    }
    return findings.text();
}

void PlantOlderLink(const Places& at, const wchar_t* name)
{
    ClearMenuFolder(at);
    MakeDirectories(at.commonPrograms + at.subfolder);
    WriteFileBytes(at.commonPrograms + at.subfolder + name, kOlderLink);
}

// Links that no row may touch: another product's, and the names of this one
// that another release gives it. The revision-less name is what a reading
// variant would use without its revision; 18.2 is what the stray settings
// below the current folder say.
constexpr const wchar_t* kNeighbours[] = {L"Other.lnk", L"KZM.lnk", L"KZM 18.2.lnk"};

// A link planted for a Delete row, and its neighbours.
void PlantForDeletion(const Places& at, const wchar_t* name)
{
    ClearMenuFolder(at);
    const std::wstring product = at.commonPrograms + at.subfolder;
    MakeDirectories(product);
    WriteFileBytes(product + name, "link");
    for (const wchar_t* neighbour : kNeighbours) {
        WriteFileBytes(product + neighbour, "link");
    }
}

std::string DeletedOrLeft(const Places& at, const Outcome& got, const FaultRun& run,
                          const wchar_t* name)
{
    Findings findings;
    const std::wstring product = at.commonPrograms + at.subfolder;
    findings.Require(got.result == 0, "the result " + std::to_string(got.result) + ", not 0");
    for (const wchar_t* neighbour : kNeighbours) {
        findings.Require(wcscmp(neighbour, name) == 0 || FileExists(product + neighbour),
                         "the link beside it went: " + Utf8(neighbour));
    }
    findings.Require(!OwnNameUnknown(run) || FileExists(product + name),
                     "a link deleted below folders whose names could not be verified");
    if (!Injected(run)) {
        findings.Require(!FileExists(product + name), "without a fault the link goes");
    }
    return findings.text();
}

// A start fails when the platform refuses it, or when the memory for the
// copy of its command line cannot be had.
bool StartFailed(const FaultRun& run)
{
    return Failed(run, "CreateProcessW") || Failed(run, "HeapAlloc");
}

// What a shell step gives when the memory for a path cannot be had.
bool OutOfMemory(const FaultRun& run)
{
    return Failed(run, "HeapAlloc") || Failed(run, "SysAllocString");
}

// A language of the user's that is not the locale's.
LanguageKind UserChoice(const Places& at)
{
    return at.localeLanguage == kLanguageGerman ? kLanguageFrench : kLanguageGerman;
}

std::string UserChoiceLine(const Places& at)
{
    return UserChoice(at) == kLanguageGerman ? "lang=de" : "lang=fr";
}

void PlantUserChoice(const Places& at)
{
    MakeDirectories(at.appData + L"\\Quorl\\v182");
    WriteFileBytes(at.userLanguageFile, UserChoiceLine(at));
}

// A resource text set on the edit item: the string, or the empty text that
// a string which could not be loaded is; without the memory for the text, or
// when the platform refused the text, the item keeps the one it had.
std::string TextSetOrKept(const Places& at, const FaultRun& run, const wchar_t* expected)
{
    wchar_t text[64] = L"";
    GetWindowTextW(at.edit, text, 64);
    Findings findings;
    if (Failed(run, "HeapAlloc") || Failed(run, "SetWindowTextW") || Failed(run, "GetDlgItem")) {
        findings.Require(Is(text, L"before"), "the text " + Shown(text) + ", not the one it had");
    } else {
        findings.Require(Is(text, expected) || (Injected(run) && text[0] == L'\0'),
                         "the text " + Shown(text));
    }
    return findings.text();
}

// The probe started by the RunWithTimeLimit rows writes a report of itself
// and exits.
std::wstring ReportingLine(const Places& at)
{
    return L"\"" + at.probe + L"\" report \"" + at.probeReport + L"\" exit 0";
}

void ForgetProbeReport(const Places& at)
{
    DeleteFileW(at.probeReport.c_str());
}

bool ProcessEnded(DWORD id)
{
    const KernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
    return !process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

// Always 0. A start that failed runs nothing; a started program gets the
// line, and a wait that could ask after it returns only once it has ended.
// A failed question ends the wait at once, with the program left to run.
std::string RanOrNot(const Places& at, const Outcome& got, const FaultRun& run, bool waits)
{
    Findings findings;
    findings.Require(got.result == 0, "the result " + std::to_string(got.result));
    if (StartFailed(run)) {
        findings.Require(!FileExists(at.probeReport), "a program started although the start failed");
        return findings.text();
    }
    const bool endedAtReturn = waits && !Failed(run, "GetExitCodeProcess");
    const bool reported = FileExists(at.probeReport);
    findings.Require(reported || !endedAtReturn, "the wait returned before the program ended");
    for (int poll = 0; !FileExists(at.probeReport) && poll < 100; ++poll) {
        Sleep(50);
    }
    const auto report = ParseReportLines(ReadFileBytes(at.probeReport));
    const auto line = report.find("line");
    findings.Require(line != report.end() && line->second == Utf8(ReportingLine(at)),
                     "the program did not run with its line");
    const auto pid = report.find("pid");
    if (endedAtReturn && pid != report.end()) {
        findings.Require(ProcessEnded(static_cast<DWORD>(std::stoul(pid->second))),
                         "the program still runs after the wait");
    }
    return findings.text();
}

// A hidden top-level window on a thread of its own with its own message
// loop, counting the environment notices it gets. Its count is atomic and
// its procedure allocates nothing: the heaps are counted meanwhile.
class NoticeWindow {
public:
    NoticeWindow() : ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        thread_ = std::thread([this] { Run(); });
        WaitForSingleObject(ready_.get(), INFINITE);
    }
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;
    ~NoticeWindow()
    {
        if (window_ != nullptr) {
            PostMessageW(window_, WM_CLOSE, 0, 0);
        }
        thread_.join();
    }

    HWND window() const { return window_; }
    int Take() { return notices_.exchange(0); }

private:
    void Run()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"IsFaultNotices";
        if (RegisterClassW(&windowClass) != 0) {
            window_ = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10,
                                      nullptr, nullptr, windowClass.hInstance, this);
        }
        SetEvent(ready_.get());
        MSG message;
        while (window_ != nullptr && GetMessageW(&message, nullptr, 0, 0) > 0) {
            DispatchMessageW(&message);
        }
        UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<NoticeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_SETTINGCHANGE && lParam != 0 &&
            wcscmp(reinterpret_cast<const wchar_t*>(lParam), L"Environment") == 0) {
            ++self->notices_;
        }
        if (message == WM_DESTROY) {
            PostQuitMessage(0);
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    KernelHandle ready_;
    std::thread thread_;
    HWND window_ = nullptr;
    std::atomic<int> notices_{0};
};

// Made by the first case of the broadcast row, ended with its table.
std::optional<NoticeWindow> noticeWindow;

void ListenForNotices(const Places&)
{
    if (!noticeWindow) {
        noticeWindow.emplace();
    }
    noticeWindow->Take();
}

struct Row {
    const char* name;
    // Before each case, not counted: puts back what the case starts from.
    void (*prepare)(const Places&);
    void (*operation)(const Places&, Outcome&);
    // After each case: what is wrong, or nothing.
    std::string (*check)(const Places&, const Outcome&, const FaultRun&);
};

void Nothing(const Places&) {}

// The Add rows' operations and link names.
constexpr wchar_t kShortcutName[] = L"KZM 1.0.lnk";
constexpr wchar_t kFixedSuffixName[] = L"KZM Examples 18.1.lnk";
constexpr wchar_t kRevisionName[] = L"KZM 18.1.lnk";
constexpr wchar_t kLocalRevisionName[] = L"KZM local 2.lnk";

template <const wchar_t* Name>
void PlantOlder(const Places& at)
{
    PlantOlderLink(at, Name);
}

void AddShortcut(const Places& at, Outcome& got)
{
    got.result = AddMenuShortcut((at.programFolder + L"\\").c_str(), L"fault_injection_tests.exe", L"",
                                 at.ownProgram.c_str(), L"%HOMEDRIVE%%HOMEPATH%",
                                 at.subfolder.c_str(), L"KZM", L"Start QUORL KZM", SW_SHOWNORMAL,
                                 L"1.0");
}

std::string CheckAddShortcut(const Places& at, const Outcome& got, const FaultRun& run)
{
    return AddedOrLeft(at, got, run, kShortcutName, L"");
}

void AddFixedSuffix(const Places& at, Outcome& got)
{
    got.result = AddMenuShortcutFixedSuffix(L"", at.ownProgram.c_str(), L"C:\\R\\examples", nullptr,
                                            L"", at.subfolder.c_str(), L"KZM Examples", L"",
                                            SW_SHOWNORMAL);
}

std::string CheckAddFixedSuffix(const Places& at, const Outcome& got, const FaultRun& run)
{
    return AddedOrLeft(at, got, run, kFixedSuffixName, L"C:\\R\\examples");
}

void AddRevision(const Places& at, Outcome& got)
{
    got.result = AddMenuShortcutRevision(L"", at.ownProgram.c_str(), L"-r", nullptr, L"",
                                         at.subfolder.c_str(), L"KZM", L"", SW_SHOWNORMAL);
}

std::string CheckAddRevision(const Places& at, const Outcome& got, const FaultRun& run)
{
    return AddedOrLeft(at, got, run, kRevisionName, L"-r");
}

void AddLocalRevision(const Places& at, Outcome& got)
{
    got.result = AddMenuShortcutLocalRevision(L"", at.ownProgram.c_str(), L"-l", nullptr, L"",
                                              at.subfolder.c_str(), L"KZM", L"", SW_SHOWNORMAL);
}

std::string CheckAddLocalRevision(const Places& at, const Outcome& got, const FaultRun& run)
{
    return AddedOrLeft(at, got, run, kLocalRevisionName, L"-l");
}

// One line per operation, in the order of the headers.
const Row kRows[] = {
    // layout.h
    {"AllocateWide", Nothing,
     [](const Places&, Outcome& got) {
         wchar_t* buffer = AllocateWide(40);
         got.result = buffer != nullptr;
         Keep(got.text, buffer != nullptr ? buffer : L"(none)");
         FreeWide(&buffer);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == (Injected(run) ? 0 : 1), "a buffer, or none");
         findings.Require(Is(got.text, got.result != 0 ? L"" : L"(none)"), "a buffer not zeroed");
         return findings.text();
     }},
    {"JoinWide", Nothing,
     [](const Places&, Outcome& got) {
         wchar_t* joined = JoinWide(3, L"C:\\R", nullptr, L"\\KZM");
         got.result = joined != nullptr;
         Keep(got.text, joined != nullptr ? joined : L"");
         FreeWide(&joined);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == (Injected(run) ? 0 : 1), "a joined text, or none");
         return findings.text() + WholeOrEmpty(got, L"C:\\R\\KZM", run);
     }},
    {"GetModulePath", Nothing,
     [](const Places&, Outcome& got) { QueryAndFill(GetModulePath, got); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, at.modulePath, run);
     }},
    {"GetInstallRoot", Nothing,
     [](const Places&, Outcome& got) { QueryAndFill(GetInstallRoot, got); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, at.root, run);
     }},
    {"PathExists", Nothing,
     [](const Places& at, Outcome& got) { got.result = PathExists(at.globalSettings.c_str()); },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == (Injected(run) ? 0 : 1),
                          "the result " + std::to_string(got.result));
         return findings.text();
     }},
    {"EnsureDirectory of a new folder",
     [](const Places& at) { RemoveDirectoryW((at.work + L"\\ensured").c_str()); },
     [](const Places& at, Outcome& got) {
         got.result = EnsureDirectory((at.work + L"\\ensured").c_str());
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const bool exists = DirectoryExists(at.work + L"\\ensured");
         findings.Require(got.result == (exists ? 1 : 0),
                          "the result " + std::to_string(got.result) + " for a folder that " +
                              (exists ? "exists" : "does not exist"));
         findings.Require(Injected(run) || exists, "without a fault the folder exists");
         return findings.text();
     }},
    {"CreateDirectoryTree of three new levels",
     [](const Places& at) { DeleteTree(at.work + L"\\tree"); },
     [](const Places& at, Outcome& got) {
         got.result = CreateDirectoryTree((at.work + L"\\tree\\a\\b").c_str());
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == 0, "the result " + std::to_string(got.result));
         findings.Require(Injected(run) || DirectoryExists(at.work + L"\\tree\\a\\b"),
                          "without a fault the tree exists");
         return findings.text();
     }},
    {"ReadWholeFile, FreeBytes", Nothing,
     [](const Places& at, Outcome& got) {
         char* content = nullptr;
         got.result = ReadWholeFile(at.globalSettings.c_str(), &content);
         Keep(got.bytes, content);
         FreeBytes(&content);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == (Injected(run) ? 0 : 1),
                          "the result " + std::to_string(got.result));
         findings.Require(got.result == 0 || ReadFileBytes(at.globalSettings) == got.bytes,
                          "a complete read that is not the file");
         return findings.text();
     }},
    {"ReadReleaseSetting", Nothing,
     [](const Places& at, Outcome& got) {
         ReadIntoBuffer(
             [&at](wchar_t** value) {
                 return ReadReleaseSetting(at.globalSettings.c_str(), "startMenuFolderName", value);
             },
             got);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, L"Quorl 18", run);
     }},
    // The readers below the root: one whose root could not be found reads
    // nothing, not the stray settings that a path without the root would
    // reach from the current folder (the same lengths as the real values,
    // so that a value read in either step would pass its size check).
    {"GetStartMenuFolderName", Nothing,
     [](const Places&, Outcome& got) { ReadIntoBuffer(GetStartMenuFolderName, got); },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, L"Quorl 18", run);
     }},
    {"GetRevisionSuffix", Nothing,
     [](const Places&, Outcome& got) { ReadIntoBuffer(GetRevisionSuffix, got); },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, L"18.1", run);
     }},
    {"GetLocalRevisionSuffix", Nothing,
     [](const Places&, Outcome& got) { ReadIntoBuffer(GetLocalRevisionSuffix, got); },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, L"local 2", run);
     }},
    // shortcuts.h, apart from the Start Menu
    {"IsAdministrator", Nothing, [](const Places&, Outcome& got) { got.result = IsAdministrator(); },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         // The prefix's user is an elevated administrator.
         findings.Require(got.result == (Injected(run) ? 0 : 1),
                          "the result " + std::to_string(got.result));
         return findings.text();
     }},
    {"GetProgramsFolder", Nothing,
     [](const Places&, Outcome& got) { QueryAndFill(GetProgramsFolder, got); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         // A failed administrator test names the user's folder, as for a
         // user who is none.
         Findings findings;
         findings.Require(Is(got.text, at.commonPrograms) || Is(got.text, at.userPrograms) ||
                              got.text[0] == L'\0',
                          "a folder that is neither Programs folder: " + Shown(got.text));
         findings.Require(Injected(run) || Is(got.text, at.commonPrograms),
                          "without a fault the common folder");
         return findings.text();
     }},
    {"WriteShellLink", [](const Places& at) { DeleteTree(at.work + L"\\links"); },
     [](const Places& at, Outcome& got) {
         const std::wstring target = L"\"" + at.ownProgram + L"\"";
         got.result = WriteShellLink((at.work + L"\\links\\sub\\direct.lnk").c_str(), target.c_str(),
                                     L"-a", L"%HOMEDRIVE%%HOMEPATH%", L"d", at.ownProgram.c_str(), 1,
                                     SW_SHOWMINNOACTIVE);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const std::wstring path = at.work + L"\\links\\sub\\direct.lnk";
         const bool saved = FileExists(path);
         // The target and the arguments say what the link starts: their
         // failures, and a link object without its persist interface, are
         // reported and leave no link, as does a link path that cannot be
         // copied or handed to the shell; the folders' copies are of a
         // creation whose failures the save shows. Every other failure
         // gives 0.
         int expected = 0;
         if (Failed(run, "IShellLinkW::SetPath") || Failed(run, "IShellLinkW::SetArguments") ||
             OutOfMemory(run)) {
             expected = static_cast<int>(E_OUTOFMEMORY);
         } else if (Failed(run, "IShellLinkW::QueryInterface(IPersistFile)")) {
             expected = static_cast<int>(E_NOINTERFACE);
         }
         if (Failed(run, "HeapAlloc") && got.result == 0) {
             expected = 0;
         }
         findings.Require(got.result == expected, "the result " + std::to_string(got.result) +
                                                      ", not " + std::to_string(expected));
         findings.Require(!saved || expected == 0, "a link saved although the result is a failure");
         if (saved) {
             const LinkFields link = ReadLinkFile(path);
             findings.Require(link.readOk && link.target == at.ownProgram && link.arguments == L"-a",
                              "a link that is not whole: target " + Shown(link.target.c_str()) +
                                  ", arguments " + Shown(link.arguments.c_str()));
         }
         if (!Injected(run)) {
             const LinkFields link = ReadLinkFile(path);
             findings.Require(saved && link.workingDirectory == L"%HOMEDRIVE%%HOMEPATH%" &&
                                  link.description == L"d" && link.iconIndex == 1 &&
                                  link.showCommand == SW_SHOWMINNOACTIVE,
                              "without a fault every property");
         }
         return findings.text();
     }},
    {"DeleteLinkFile",
     [](const Places& at) { WriteFileBytes(at.work + L"\\plain.lnk", "x"); },
     [](const Places& at, Outcome& got) {
         got.result = DeleteLinkFile((at.work + L"\\plain.lnk").c_str());
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const bool gone = !FileExists(at.work + L"\\plain.lnk");
         findings.Require(got.result == (gone ? 0 : kGeneralFailure),
                          "the result " + std::to_string(got.result) + " for a file that " +
                              (gone ? "went" : "stayed"));
         findings.Require(Injected(run) || gone, "without a fault the file goes");
         return findings.text();
     }},
    {"RemoveFolderIfNoFiles on an empty folder",
     [](const Places& at) { CreateDirectoryW((at.work + L"\\empty").c_str(), nullptr); },
     [](const Places& at, Outcome& got) {
         got.result = RemoveFolderIfNoFiles((at.work + L"\\empty").c_str());
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const bool stays = DirectoryExists(at.work + L"\\empty");
         // A step that fails answers with its own code: the path's test
         // with 0x80004005, a shell step with its failure code, the
         // listing's last step with 80; a failed removal was still tried.
         int expected = 0;
         if (Failed(run, "PathFileExistsW")) {
             expected = kGeneralFailure;
         } else if (Failed(run, "CoCreateInstance")) {
             expected = static_cast<int>(REGDB_E_CLASSNOTREG);
         } else if (Failed(run, "SHGetDesktopFolder")) {
             expected = static_cast<int>(E_OUTOFMEMORY);
         } else if (Failed(run, "SysAllocString")) {
             expected = static_cast<int>(E_OUTOFMEMORY);
         } else if (Failed(run, "IShellFolder::ParseDisplayName")) {
             expected = static_cast<int>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
         } else if (Failed(run, "IShellFolder::BindToObject")) {
             expected = static_cast<int>(E_FAIL);
         } else if (Failed(run, "IShellFolder::EnumObjects")) {
             expected = static_cast<int>(E_ACCESSDENIED);
         } else if (Failed(run, "IEnumIDList::Next")) {
             expected = kFolderHoldsFiles;
         }
         findings.Require(got.result == expected, "the result " + std::to_string(got.result) +
                                                      ", not " + std::to_string(expected));
         findings.Require(got.result == 0 || stays, "a folder removed with a failure reported");
         findings.Require(stays == (Injected(run) && (expected != 0 || Failed(run, "_wrmdir"))),
                          stays ? "the folder stayed" : "the folder went");
         return findings.text();
     }},
    {"RemoveFolderIfNoFiles on a folder that holds a file",
     [](const Places& at) {
         MakeDirectories(at.work + L"\\full");
         WriteFileBytes(at.work + L"\\full\\file.txt", "x");
     },
     [](const Places& at, Outcome& got) {
         got.result = RemoveFolderIfNoFiles((at.work + L"\\full").c_str());
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(FileExists(at.work + L"\\full\\file.txt"), "the file went");
         findings.Require(got.result != 0, "0, as if the folder held no file");
         findings.Require(Injected(run) || got.result == kFolderHoldsFiles,
                          "without a fault 80, got " + std::to_string(got.result));
         return findings.text();
     }},
    // edition.h
    {"WindowsEdition", Nothing,
     [](const Places&, Outcome& got) {
         got.result = EditionFlags(WindowsEdition());
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require((got.result & (got.result - 1)) == 0, "more than one flag");
         findings.Require(got.result == (Failed(run, "GetVersionExW") ? 0 : at.editionFlags),
                          "the flags " + std::to_string(got.result));
         return findings.text();
     }},
    {"GetServicePackText, FreeWide", Nothing,
     [](const Places&, Outcome& got) {
         wchar_t* text = nullptr;
         WindowsEdition().GetServicePackText(&text);
         got.result = text != nullptr;
         Keep(got.text, text != nullptr ? text : L"");
         FreeWide(&text);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == !Failed(run, "HeapAlloc"),
                          "no text without a failed allocation, or one with it");
         return findings.text() + WholeOrEmpty(got, at.servicePack, run);
     }},
    {"Is64BitProcessor", Nothing, [](const Places&, Outcome& got) { got.result = Is64BitProcessor(); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == at.processorIs64Bit || (Injected(run) && got.result == 0),
                          "the result " + std::to_string(got.result));
         return findings.text();
     }},
    {"HasSubkeyContaining of a key that holds a match",
     [](const Places& at) {
         for (const wchar_t* name : {L"\\Alpha", L"\\Windows HPC Pack", L"\\Omega"}) {
             HKEY key = nullptr;
             RegCreateKeyExW(HKEY_LOCAL_MACHINE, (at.machineKey + name).c_str(), 0, nullptr, 0,
                             KEY_WRITE, nullptr, &key, nullptr);
             RegCloseKey(key);
         }
     },
     [](const Places& at, Outcome& got) {
         got.result = HasSubkeyContaining(at.machineKey.c_str(), L"hpc", false);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         // The match is the last name listed, so every counted call comes
         // before it: a key that cannot be opened or counted, or whose
         // enumeration fails on the way, cannot be searched.
         Findings findings;
         findings.Require(got.result == (Injected(run) ? 0 : 1),
                          Injected(run) ? "a match in a key that could not be searched"
                                        : "without a fault the match is found");
         return findings.text();
     }},
    {"HasSubkeyContaining of a missing key, which it creates",
     [](const Places& at) { RegDeleteTreeW(HKEY_LOCAL_MACHINE, (at.machineKey + L"\\new").c_str()); },
     [](const Places& at, Outcome& got) {
         got.result = HasSubkeyContaining((at.machineKey + L"\\new").c_str(), L"HPC", false);
     },
     [](const Places& at, const Outcome& got, const FaultRun&) {
         Findings findings;
         findings.Require(got.result == 0, "a match in a key that held nothing");
         HKEY key = nullptr;
         if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (at.machineKey + L"\\new").c_str(), 0, KEY_READ,
                           &key) == ERROR_SUCCESS) {
             DWORD subkeys = 1;
             RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr);
             RegCloseKey(key);
             findings.Require(subkeys == 0, "the created key holds something");
         }
         return findings.text();
     }},
    // environment.h, apart from the environment keys
    {"ReadRegistryString",
     [](const Places& at) { PlantValue(HKEY_CURRENT_USER, at.userKey.c_str(), L"path"); },
     [](const Places& at, Outcome& got) {
         Keep(got.text, kUntouched);
         ReadRegistryString(HKEY_CURRENT_USER, at.userKey.c_str(), got.text, L"path");
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         // A key that cannot be opened leaves the destination alone; a value
         // that cannot be read gives the empty string.
         const wchar_t* expected = L"C:\\R\\KZM";
         if (Failed(run, "RegOpenKeyW")) {
             expected = kUntouched;
         } else if (Failed(run, "RegQueryValueExW")) {
             expected = L"";
         }
         Findings findings;
         findings.Require(wcscmp(got.text, expected) == 0,
                          Shown(got.text) + ", not " + Shown(expected));
         return findings.text();
     }},
    // release.h
    {"GetReleaseRootFromEnvironment", Nothing,
     [](const Places&, Outcome& got) {
         Keep(got.text, kUntouched);
         got.result = GetReleaseRootFromEnvironment(got.text, static_cast<int>(kTextCapacity));
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         // A variable that cannot be read is one that is not set: 0, and
         // the caller's default stays; one that cannot be read after the
         // query is one removed in between, which leaves the empty string.
         Findings findings;
         findings.Require(got.result == 0, "the result " + std::to_string(got.result));
         findings.Require(Is(got.text, at.root) ||
                              (Injected(run) && (Is(got.text, kUntouched) || got.text[0] == L'\0')),
                          Shown(got.text));
         return findings.text();
     }},
    {"ReadMediaTag", Nothing,
     [](const Places& at, Outcome& got) {
         QueryAndFill([&at](wchar_t* buffer,
                            int capacity) { return ReadMediaTag(at.root.c_str(), buffer, capacity); },
                      got);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, L"DISC1", run);
     }},
    // language.h: the root's common file holds "lang=xx", which names no
    // language; the user's file is below APPDATA, the root's AppData.
    {"DetectLocaleLanguage", Nothing,
     [](const Places&, Outcome& got) { got.result = DetectLocaleLanguage(); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == (Injected(run) ? kLanguageEnglish : at.localeLanguage),
                          "the kind " + std::to_string(got.result));
         return findings.text();
     }},
    {"ReadLanguageFile", Nothing,
     [](const Places& at, Outcome& got) {
         const std::wstring common = at.root + L"\\commonfiles\\Language\\languagesettings.txt";
         QueryAndFill(
             [&common](wchar_t* buffer, int capacity) {
                 return ReadLanguageFile(common.c_str(), buffer != nullptr ? &buffer : nullptr,
                                         capacity);
             },
             got);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, L"xx", run);
     }},
    {"GetLanguageSetting", [](const Places& at) { DeleteTree(at.appData + L"\\Quorl"); },
     [](const Places& at, Outcome& got) {
         QueryAndFill(
             [&at](wchar_t* buffer, int capacity) {
                 return GetLanguageSetting(at.root.c_str(), buffer != nullptr ? &buffer : nullptr,
                                           capacity);
             },
             got);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         // A common file that cannot be seen leaves the locale to decide.
         Findings findings;
         findings.Require(Is(got.text, L"xx") ||
                              (Injected(run) && (Is(got.text, at.localeCode) || got.text[0] == 0)),
                          Shown(got.text));
         return findings.text();
     }},
    {"LanguageFromCode of no language, saving",
     [](const Places& at) { DeleteTree(at.appData + L"\\Quorl"); },
     [](const Places&, Outcome& got) { got.result = LanguageFromCode(L"xx", 1); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const std::wstring saved = L"lang=" + at.localeCode;
         const bool exists = FileExists(at.userLanguageFile);
         findings.Require(got.result == (Failed(run, "IsValidLocale") ? kLanguageEnglish
                                                                       : at.localeLanguage),
                          "the kind " + std::to_string(got.result));
         findings.Require(!exists || ReadFileBytes(at.userLanguageFile) == Utf8(saved),
                          "the saved file holds " + ReadFileBytes(at.userLanguageFile));
         findings.Require(Injected(run) || exists, "without a fault the choice is saved");
         return findings.text();
     }},
    {"SaveLanguageChoice over an earlier choice",
     [](const Places& at) {
         MakeDirectories(at.appData + L"\\Quorl\\v182");
         WriteFileBytes(at.userLanguageFile, "lang=de");
     },
     [](const Places&, Outcome&) { SaveLanguageChoice(kLanguageJapanese, 1); },
     [](const Places& at, const Outcome&, const FaultRun& run) {
         Findings findings;
         const std::string content = ReadFileBytes(at.userLanguageFile);
         findings.Require(content == "lang=ja" || (Injected(run) && content == "lang=de"),
                          "the file holds " + content);
         return findings.text();
     }},
    {"GetInterfaceLanguage of a file that names no language, saving",
     [](const Places& at) { DeleteTree(at.appData + L"\\Quorl"); },
     [](const Places& at, Outcome& got) { got.result = GetInterfaceLanguage(1, at.root.c_str()); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const bool exists = FileExists(at.userLanguageFile);
         findings.Require(got.result == at.localeLanguage ||
                              (Injected(run) && got.result == kLanguageEnglish),
                          "the kind " + std::to_string(got.result));
         findings.Require(!exists || ReadFileBytes(at.userLanguageFile) == Utf8(L"lang=" + at.localeCode),
                          "the saved file holds " + ReadFileBytes(at.userLanguageFile));
         findings.Require(Injected(run) || exists, "without a fault the choice is saved");
         return findings.text();
     }},
    // A choice that a failure hid (no memory for the user's code, its
    // file's path or its text; a failed test or open of the file) is
    // unknown, not absent: the locale may stand in, and nothing is saved
    // over the file.
    {"GetInterfaceLanguage of the user's choice, saving", PlantUserChoice,
     [](const Places& at, Outcome& got) { got.result = GetInterfaceLanguage(1, at.root.c_str()); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const std::string content = ReadFileBytes(at.userLanguageFile);
         const LanguageKind chosen = UserChoice(at);
         findings.Require(got.result == chosen ||
                              (Injected(run) && (got.result == at.localeLanguage ||
                                                 got.result == kLanguageEnglish)),
                          "the kind " + std::to_string(got.result));
         findings.Require(content == UserChoiceLine(at), "the user's choice replaced: " + content);
         findings.Require(Injected(run) || (got.result == chosen && content == UserChoiceLine(at)),
                          "without a fault the user's choice, kept");
         return findings.text();
     }},
    // messages.h; the boxes are among the rows that change what other tests
    // see.
    {"SetDialogItemText", [](const Places& at) { SetWindowTextW(at.edit, L"before"); },
     [](const Places& at, Outcome& got) {
         got.result = SetDialogItemText(L"after", nullptr, at.dialog, kEditItemId);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         wchar_t text[64] = L"";
         GetWindowTextW(at.edit, text, 64);
         Findings findings;
         findings.Require(Is(text, got.result != 0 ? L"after" : L"before"),
                          "the result " + std::to_string(got.result) + " with the text " + Shown(text));
         findings.Require(Injected(run) || got.result != 0, "without a fault the text is set");
         return findings.text();
     }},
    {"LoadResourceText", Nothing,
     [](const Places& at, Outcome& got) {
         got.result = LoadResourceText(kFirstOfThreeId, at.module, 0, got.text,
                                       static_cast<int>(kTextCapacity));
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.text[0] == L'\0' || got.result == 7,
                          "the result " + std::to_string(got.result) + " for \"first\"");
         findings.Require(got.result >= 1, "a result below 1");
         findings.Require(!Injected(run) || Is(got.text, L"first") || got.text[0] == L'\0',
                          "a cut or altered text " + Shown(got.text));
         findings.Require(Injected(run) || Is(got.text, L"first"), Shown(got.text));
         return findings.text();
     }},
    {"SetDialogItemResourceText", [](const Places& at) { SetWindowTextW(at.edit, L"before"); },
     [](const Places& at, Outcome&) {
         SetDialogItemResourceText(kFirstOfThreeId, at.module, at.dialog, kEditItemId, 1);
     },
     [](const Places& at, const Outcome&, const FaultRun& run) {
         return TextSetOrKept(at, run, L"second");
     }},
    {"SetWindowResourceText", [](const Places& at) { SetWindowTextW(at.edit, L"before"); },
     [](const Places& at, Outcome&) {
         SetWindowResourceText(kFirstOfThreeId, at.module, at.edit, 2);
     },
     [](const Places& at, const Outcome&, const FaultRun& run) {
         return TextSetOrKept(at, run, L"third");
     }},
    // process.h: the probe beside the copy, which ends at once
    {"RunWithTimeLimit without waiting", ForgetProbeReport,
     [](const Places& at, Outcome& got) {
         got.result = RunWithTimeLimit(nullptr, ReportingLine(at).c_str(), SW_HIDE, 1);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         return RanOrNot(at, got, run, false);
     }},
    {"RunWithTimeLimit waiting", ForgetProbeReport,
     [](const Places& at, Outcome& got) {
         got.result = RunWithTimeLimit(nullptr, ReportingLine(at).c_str(), SW_HIDE, 0);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         return RanOrNot(at, got, run, true);
     }},
    {"RunHiddenAndWait", Nothing,
     [](const Places& at, Outcome& got) {
         const std::wstring line = L"\"" + at.probe + L"\" exit 0";
         got.result = RunHiddenAndWait(line.c_str());
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(StartFailed(run) ? got.result == -1 : got.result != -1 && got.result != 0,
                          "the result " + std::to_string(got.result));
         return findings.text();
     }},
    {"StartHiddenProcessGroup", Nothing,
     [](const Places& at, Outcome& got) {
         const std::wstring line = L"\"" + at.probe + L"\" exit 0";
         got.result = StartHiddenProcessGroup(line.c_str());
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(StartFailed(run) ? got.result == -1 : got.result != -1 && got.result != 0,
                          "the result " + std::to_string(got.result));
         return findings.text();
     }},
    {"ShellExecuteAndWait", Nothing,
     [](const Places& at, Outcome& got) {
         got.result = ShellExecuteAndWait(at.probe.c_str(), L"exit 0", SW_HIDE);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require((got.result != 0) == !Failed(run, "ShellExecuteExW"),
                          "the result " + std::to_string(got.result));
         return findings.text();
     }},
    {"ShellOpen", Nothing,
     [](const Places& at, Outcome& got) {
         got.result = ShellOpen(at.probe.c_str(), L"exit 0", SW_HIDE);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require((got.result != 0) == !Failed(run, "ShellExecuteExW"),
                          "the result " + std::to_string(got.result));
         return findings.text();
     }},
    {"TerminateProcessesByName ending a copy of the probe", StartProbe,
     [](const Places& at, Outcome& got) {
         got.result = TerminateProcessesByName(at.probeCopyName.c_str());
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         // 1 says every matching process that could be opened ended; one
         // that could not be opened is another user's, left alone. A list
         // that could not be taken, or broke off, and an end that failed
         // give 0; a walk that broke off may have ended the probe first.
         const bool notListed = Failed(run, "CreateToolhelp32Snapshot") || Failed(run, "Process32FirstW");
         const bool brokeOff = Failed(run, "Process32NextW");
         const bool notEnded = Failed(run, "TerminateProcess");
         const bool leftAlone = Failed(run, "OpenProcess");
         const int expected = notListed || brokeOff || notEnded ? 0 : 1;
         Findings findings;
         findings.Require(got.result == expected, "the result " + std::to_string(got.result) +
                                                      ", not " + std::to_string(expected));
         if (notListed || notEnded || leftAlone) {
             findings.Require(WaitForSingleObject(runningProbe.get(), 0) == WAIT_TIMEOUT,
                              "the probe ended although nothing could end it");
         } else if (!brokeOff) {
             DWORD exitCode = STILL_ACTIVE;
             findings.Require(WaitForSingleObject(runningProbe.get(), 5000) == WAIT_OBJECT_0 &&
                                  GetExitCodeProcess(runningProbe.get(), &exitCode) && exitCode == 0,
                              "the probe still runs, or ended with " + std::to_string(exitCode));
         }
         return findings.text();
     }},
    // shared_directory.h
    {"CreateSharedDirectory",
     [](const Places& at) { RemoveDirectoryW((at.work + L"\\shared").c_str()); },
     [](const Places& at, Outcome& got) {
         got.result = CreateSharedDirectory((at.work + L"\\shared").c_str());
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         // Every counted call is a step of the creation.
         Findings findings;
         const bool exists = DirectoryExists(at.work + L"\\shared");
         findings.Require(got.result == 0, "the result " + std::to_string(got.result));
         findings.Require(exists == !Injected(run),
                          exists ? "the directory made although a step failed" : "no directory");
         return findings.text();
     }},
};

// The rows that change what other tests see: the Start Menu of the prefix,
// the environment keys with the notices that every window gets, and top-level
// windows that such a notice waits on.
const Row kSharedRows[] = {
    // Message boxes on the run's display: a stream of broadcasts can stall
    // a box before its thread pumps, so they keep away from the broadcasts.
    {"ShowInformation", Nothing,
     [](const Places&, Outcome& got) {
         WatchBox(got, [&got] { got.result = ShowInformation(L"fault injection"); });
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const bool refused = Failed(run, "MessageBoxW");
         findings.Require(got.result == (refused ? 0 : IDOK), "the result " + std::to_string(got.result));
         findings.Require(got.boxSeen == !refused && (refused || Is(got.boxText, L"fault injection")),
                          refused ? "a box, although it could not be shown" : "no box with the text");
         return findings.text();
     }},
    {"ShowSystemError", Nothing,
     [](const Places&, Outcome& got) {
         WatchBox(got, [] { ShowSystemError(ERROR_FILE_NOT_FOUND); });
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const std::wstring expected = Failed(run, "FormatMessageW")
                                           ? L"System error 2 (0x00000002)"
                                           : at.fileNotFoundText;
         findings.Require(got.boxSeen == !Failed(run, "MessageBoxW"), "a box where none could be, or none");
         findings.Require(!got.boxSeen || Is(got.boxText, expected),
                          "the box says " + Shown(got.boxText));
         return findings.text();
     }},
    // The product link of the programs, in the Start Menu folder of this run:
    // each Add row once into folders that are not there, once over folders
    // and an older link of the same name, so that the searches and name
    // comparisons of folders that exist are failed too. A reading variant
    // whose revision cannot be read writes nothing: the name without one is
    // another release's.
    {"AddMenuShortcut", ClearMenuFolder, AddShortcut, CheckAddShortcut},
    {"AddMenuShortcut over an older link", PlantOlder<kShortcutName>, AddShortcut,
     CheckAddShortcut},
    {"AddMenuShortcutFixedSuffix", ClearMenuFolder, AddFixedSuffix, CheckAddFixedSuffix},
    {"AddMenuShortcutFixedSuffix over an older link", PlantOlder<kFixedSuffixName>,
     AddFixedSuffix, CheckAddFixedSuffix},
    {"AddMenuShortcutRevision", ClearMenuFolder, AddRevision, CheckAddRevision},
    {"AddMenuShortcutRevision over an older link", PlantOlder<kRevisionName>, AddRevision,
     CheckAddRevision},
    {"AddMenuShortcutLocalRevision", ClearMenuFolder, AddLocalRevision, CheckAddLocalRevision},
    {"AddMenuShortcutLocalRevision over an older link", PlantOlder<kLocalRevisionName>,
     AddLocalRevision, CheckAddLocalRevision},
    {"DeleteMenuShortcut", [](const Places& at) { PlantForDeletion(at, L"KZM 1.0.lnk"); },
     [](const Places& at, Outcome& got) {
         got.result = DeleteMenuShortcut(at.subfolder.c_str(), L"KZM", L"1.0");
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         return DeletedOrLeft(at, got, run, L"KZM 1.0.lnk");
     }},
    {"DeleteMenuShortcutRevision", [](const Places& at) { PlantForDeletion(at, L"KZM 18.1.lnk"); },
     [](const Places& at, Outcome& got) {
         got.result = DeleteMenuShortcutRevision(at.subfolder.c_str(), L"KZM");
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         return DeletedOrLeft(at, got, run, L"KZM 18.1.lnk");
     }},
    {"DeleteMenuShortcutFixedSuffix", [](const Places& at) { PlantForDeletion(at, L"KZM 18.1.lnk"); },
     [](const Places& at, Outcome& got) {
         got.result = DeleteMenuShortcutFixedSuffix(at.subfolder.c_str(), L"KZM");
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         return DeletedOrLeft(at, got, run, L"KZM 18.1.lnk");
     }},
    {"DeleteMenuShortcutNoSuffix", [](const Places& at) { PlantForDeletion(at, L"KZM.lnk"); },
     [](const Places& at, Outcome& got) {
         got.result = DeleteMenuShortcutNoSuffix(at.subfolder.c_str(), L"KZM");
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         return DeletedOrLeft(at, got, run, L"KZM.lnk");
     }},
    {"DeleteMenuShortcutLocalRevision",
     [](const Places& at) { PlantForDeletion(at, L"KZM local 2.lnk"); },
     [](const Places& at, Outcome& got) {
         got.result = DeleteMenuShortcutLocalRevision(at.subfolder.c_str(), L"KZM");
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         return DeletedOrLeft(at, got, run, L"KZM local 2.lnk");
     }},
    {"RemoveMenuSubfolder of an empty product folder",
     [](const Places& at) {
         ClearMenuFolder(at);
         MakeDirectories(at.commonPrograms + at.subfolder);
     },
     [](const Places& at, Outcome& got) { got.result = RemoveMenuSubfolder(at.subfolder.c_str()); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == 0, "the result " + std::to_string(got.result));
         findings.Require(DirectoryExists(at.commonPrograms), "the Programs folder went");
         findings.Require(DirectoryExists(at.commonPrograms + L"\\" + at.menuFolder),
                          "the folder above the one named went");
         findings.Require(Injected(run) || !DirectoryExists(at.commonPrograms + at.subfolder),
                          "without a fault the folder goes");
         findings.Require(!OwnNameUnknown(run) || DirectoryExists(at.commonPrograms + at.subfolder),
                          "a folder removed whose names could not be verified");
         return findings.text();
     }},
    {"RemoveMenuFolder of an empty folder",
     [](const Places& at) {
         ClearMenuFolder(at);
         MakeDirectories(at.commonPrograms + L"\\" + at.menuFolder);
     },
     [](const Places& at, Outcome& got) { got.result = RemoveMenuFolder(at.menuFolder.c_str()); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == 0, "the result " + std::to_string(got.result));
         findings.Require(DirectoryExists(at.commonPrograms), "the Programs folder went");
         findings.Require(Injected(run) || !DirectoryExists(at.commonPrograms + L"\\" + at.menuFolder),
                          "without a fault the folder goes");
         return findings.text();
     }},
    // The environment keys: a value is there whole or not at all, and a
    // write the registry refused does nothing else.
    {"SetPersistentEnvironmentVariable, user, REG_SZ",
     [](const Places& at) {
         DeleteValue(HKEY_CURRENT_USER, kUserEnvironmentKey, at.variable);
         SetEnvironmentVariableW(at.variable.c_str(), nullptr);
     },
     [](const Places& at, Outcome& got) {
         got.result = SetPersistentEnvironmentVariable(at.variable.c_str(), L"C:\\R\\KZM", REG_SZ,
                                                       kUserEnvironment);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const auto stored = RegistryValue(HKEY_CURRENT_USER, kUserEnvironmentKey, at.variable);
         const auto running = ProcessVariable(at.variable);
         const bool notOpened = Failed(run, "RegOpenKeyExW");
         const bool refused = Failed(run, "RegSetValueExW");
         findings.Require(got.result == (notOpened ? kGeneralFailure : 0),
                          "the result " + std::to_string(got.result));
         findings.Require(!stored || *stored == L"C:\\R\\KZM",
                          "a value that is not whole");
         findings.Require(stored.has_value() == !(notOpened || refused), "the value where it should not be, or none");
         findings.Require(running.has_value() ==
                              !(notOpened || refused || Failed(run, "SetEnvironmentVariableW")),
                          "the process's variable where it should not be, or none");
         return findings.text();
     }},
    {"SetPersistentEnvironmentVariable, machine, REG_EXPAND_SZ",
     [](const Places& at) { DeleteValue(HKEY_LOCAL_MACHINE, kMachineEnvironmentKey, at.variable); },
     [](const Places& at, Outcome& got) {
         got.result = SetPersistentEnvironmentVariable(at.variable.c_str(), L"%SystemRoot%\\KZM",
                                                       REG_EXPAND_SZ, kMachineEnvironment);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const auto stored = RegistryValue(HKEY_LOCAL_MACHINE, kMachineEnvironmentKey, at.variable);
         const bool notOpened = Failed(run, "RegOpenKeyExW");
         findings.Require(got.result == (notOpened ? kGeneralFailure : 0),
                          "the result " + std::to_string(got.result));
         findings.Require(!stored || *stored == L"%SystemRoot%\\KZM",
                          "a value that is not whole");
         findings.Require(stored.has_value() == !(notOpened || Failed(run, "RegSetValueExW")),
                          "the value where it should not be, or none");
         return findings.text();
     }},
    {"DeletePersistentEnvironmentVariable, user",
     [](const Places& at) {
         PlantValue(HKEY_CURRENT_USER, kUserEnvironmentKey, at.variable);
         SetEnvironmentVariableW(at.variable.c_str(), L"C:\\R\\KZM");
     },
     [](const Places& at, Outcome& got) {
         got.result = DeletePersistentEnvironmentVariable(at.variable.c_str(), kUserEnvironment);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const bool stays = RegistryValue(HKEY_CURRENT_USER, kUserEnvironmentKey, at.variable).has_value();
         const bool runs = ProcessVariable(at.variable).has_value();
         const bool notOpened = Failed(run, "RegOpenKeyExW");
         const bool kept = notOpened || Failed(run, "RegDeleteValueW");
         findings.Require(got.result == (notOpened ? kGeneralFailure : 0),
                          "the result " + std::to_string(got.result));
         findings.Require(stays == kept, stays ? "the value stayed" : "the value went");
         findings.Require(runs == (kept || Failed(run, "SetEnvironmentVariableW")),
                          runs ? "the process's variable stayed" : "the process's variable went");
         return findings.text();
     }},
    // In the machine scope both keys are opened, the machine's first, and
    // the user's value goes first.
    {"DeletePersistentEnvironmentVariable, machine, both keys holding it",
     [](const Places& at) {
         PlantValue(HKEY_CURRENT_USER, kUserEnvironmentKey, at.variable);
         PlantValue(HKEY_LOCAL_MACHINE, kMachineEnvironmentKey, at.variable);
     },
     [](const Places& at, Outcome& got) {
         got.result = DeletePersistentEnvironmentVariable(at.variable.c_str(), kMachineEnvironment);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const bool userStays =
             RegistryValue(HKEY_CURRENT_USER, kUserEnvironmentKey, at.variable).has_value();
         const bool machineStays =
             RegistryValue(HKEY_LOCAL_MACHINE, kMachineEnvironmentKey, at.variable).has_value();
         findings.Require(got.result == 0 || (got.result == kGeneralFailure &&
                                               Failed(run, "RegOpenKeyExW") && machineStays),
                          "the result " + std::to_string(got.result));
         findings.Require(!userStays || Failed(run, "RegOpenKeyExW") || Failed(run, "RegDeleteValueW"),
                          "the user's value stayed");
         findings.Require(!machineStays || Failed(run, "RegOpenKeyExW") || Failed(run, "RegDeleteValueW"),
                          "the machine's value stayed");
         return findings.text();
     }},
    // A top-level window of this run's own gets the notice once, unless the
    // broadcast was refused, and still answers afterwards.
    {"BroadcastEnvironmentChange", ListenForNotices,
     [](const Places&, Outcome&) { BroadcastEnvironmentChange(); },
     [](const Places&, const Outcome&, const FaultRun& run) {
         Findings findings;
         DWORD_PTR answer = 0;
         findings.Require(SendMessageTimeoutW(noticeWindow->window(), WM_NULL, 0, 0,
                                              SMTO_ABORTIFHUNG, 5000, &answer) != 0,
                          "the window no longer answers");
         const int notices = noticeWindow->Take();
         const int expected = Failed(run, "SendMessageTimeoutW") ? 0 : 1;
         findings.Require(notices == expected, std::to_string(notices) + " notices, not " +
                                                   std::to_string(expected));
         return findings.text();
     }},
};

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

template <size_t Count>
void RunTable(const Row (&rows)[Count], const std::wstring& root)
{
    // A stub that meets no import leaves its call unfailed, and every row
    // of that call passes unproved: on i686 the path test imports _wstat,
    // on x86_64 _wstat64.
    ASSERT_EQ("", CommaSeparated(HooksWithoutImport())) << "stubs that meet no import of this program";
    const ComScope com;
    Places at = PlacesBelow(root);
    ASSERT_TRUE(MakeDirectories(at.work));
    PlantStraySettings(at);
    ASSERT_TRUE(SetCurrentDirectoryW(at.work.c_str()));
    CopyFileW(at.probe.c_str(), at.probeCopy.c_str(), FALSE);
    // One window with an item for the dialog rows.
    at.dialog = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr);
    at.edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 0, 0, at.dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditItemId)), nullptr,
                              nullptr);
    ASSERT_NE(nullptr, at.edit);

    int injected = 0;
    for (const Row& row : rows) {
        injected += RunRow(row, at);
    }
    printf("%zu operations, %d injected failures\n", Count, injected);

    EndProbe();
    noticeWindow.reset();
    SetCurrentDirectoryW(at.root.c_str());
    DestroyWindow(at.dialog);
    ClearMenuFolder(at);
    RegDeleteTreeW(HKEY_CURRENT_USER, at.userKey.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, at.machineKey.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, at.machineKey.c_str());
    DeleteValue(HKEY_CURRENT_USER, kUserEnvironmentKey, at.variable);
    DeleteValue(HKEY_LOCAL_MACHINE, kMachineEnvironmentKey, at.variable);
}

// Runs the calling test in a copy placed in a sample release tree, where the
// copy runs `rows`.
template <size_t Count>
void RunInReleaseTree(const Row (&rows)[Count], const wchar_t* hint)
{
    const std::wstring root = SampleReleaseRootOfThisRun(kRootVariable);
    if (!root.empty()) {
        RunTable(rows, root);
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
    const KernelHandle opened(CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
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

TEST(FaultInjection, OperationsInAReleaseTree)
{
    RunInReleaseTree(kRows, L"fault");
}

TEST(FaultInjection, StartMenuAndEnvironmentOperations)
{
    RunInReleaseTree(kSharedRows, L"faultshared");
}

}  // namespace
