// SPDX-License-Identifier: MIT
// Every operation, called a thousand times after a warm-up call, must leave
// the process's handles and heaps where they were, apart from what it hands
// to its caller, which each row releases as a caller does.
//
// The table runs in a copy of this program placed four levels below the root
// of a real release tree, so that the readers find real settings files.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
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
#include "environment_keys.h"
#include "files.h"
#include "message_strings.h"
#include "processes.h"
#include "registry.h"
#include "release_tree_rerun.h"
#include "start_menu.h"

namespace {

constexpr int kRepetitions = 1000;

// Set, to the release root, for the copy that runs the table.
constexpr wchar_t kRootVariable[] = L"INSTALLSUPPORT_BALANCE_ROOT";

// Where the copy in the release tree runs.
struct Places {
    std::wstring root;
    std::wstring programFolder;  // below the root, four levels deep, no trailing backslash
    std::wstring globalSettings;
    std::wstring menuFolder;     // a Start Menu folder name of this run
    std::wstring subfolder;      // "\<menuFolder>\KZM\", as the programs pass it
    std::wstring productFolder;  // <common Programs><subfolder>
};

void AddProductLink(const Places& at, const wchar_t* suffix)
{
    AddMenuShortcut(L"C:\\R\\KZM\\", L"KZM.exe", L"", L"C:\\R\\KZM\\kzm.ico",
                    L"%HOMEDRIVE%%HOMEPATH%", at.subfolder.c_str(), L"KZM", L"Start QUORL KZM",
                    SW_SHOWNORMAL, suffix);
}

// A persistent variable of this process alone; the rows remove it again.
std::wstring BalanceVariable()
{
    return L"IsBalance" + std::to_wstring(GetCurrentProcessId());
}

// What a row reaches beyond its own process, which decides the ctest entry
// that runs it: the Start Menu rows and the broadcasting rows run in a second
// Wine prefix, since the other Start Menu tests look at the whole folder and
// the environment tests count every notice, as three entries (the links
// written, the links and folders removed, the broadcasts) that share it, each
// in a folder and with variables of its own process; the rest run in the
// run's prefix beside everything.
enum class Reach { kProcess, kStartMenuWrites, kStartMenuRemovals, kBroadcast };

// A caller of an operation under the size-query convention, as the README
// shows one: the query, a buffer of what it asks for (one character at
// least), the fill, the release.
template <typename Fill>
void QueryFillRelease(Fill&& fill)
{
    const int needed = fill(nullptr, 0);
    wchar_t* buffer = AllocateWide(static_cast<unsigned int>(needed > 0 ? needed : 1));
    fill(buffer, needed);
    FreeWide(&buffer);
}

// The same for a reader that takes a buffer reference and no capacity.
template <typename Read>
void QueryReadRelease(Read&& read)
{
    wchar_t* buffer = AllocateWide(static_cast<unsigned int>(read(nullptr)));
    read(&buffer);
    FreeWide(&buffer);
}

// A reader that takes a buffer reference and a capacity, as a fill.
template <typename Read>
auto ThroughReference(Read&& read)
{
    return [read](wchar_t* buffer, int capacity) {
        return read(buffer != nullptr ? &buffer : nullptr, capacity);
    };
}

// One window with an edit item, made by the first call and kept to the end
// of the process: making windows costs far more than the operations.
HWND ItemWindow()
{
    static const HWND parent = [] {
        HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      nullptr, nullptr);
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 0, 0, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditItemId)), nullptr,
                        nullptr);
        return window;
    }();
    return parent;
}

struct Row {
    const char* name;
    void (*operation)(const Places&);
    // Fewer for operations that start a program: a leak still grows with
    // every call.
    int repetitions = kRepetitions;
    Reach reach = Reach::kProcess;
    // What must hold for the row to measure what it says, checked once after
    // its repetitions rather than in each of them.
    bool (*measuresWhatItSays)() = nullptr;
};

// One line per operation; a caller's release belongs in the row.
const Row kRows[] = {
    {"JoinWide, FreeWide",
     [](const Places& at) {
         wchar_t* joined = JoinWide(3, at.root.c_str(), L"\\KZM\\", L"share");
         FreeWide(&joined);
     }},
    {"CutLastPathPart",
     [](const Places&) {
         wchar_t path[] = L"C:\\Quorl\\Release 18\\";
         CutLastPathPart(path);
     }},
    {"StripPathLevels",
     [](const Places&) {
         const wchar_t source[] = L"C:\\Quorl\\Release 18\\l1\\l2\\l3\\l4\\x.exe";
         wchar_t destination[sizeof source / sizeof source[0]];
         StripPathLevels(source, destination);
     }},
    {"GetModulePath", [](const Places&) { QueryFillRelease(GetModulePath); }},
    {"GetInstallRoot", [](const Places&) { QueryFillRelease(GetInstallRoot); }},
    {"PathExists",
     [](const Places& at) {
         PathExists(at.globalSettings.c_str());
         PathExists((at.root + L"\\missing").c_str());
     }},
    {"EnsureDirectory on an existing folder",
     [](const Places& at) { EnsureDirectory(at.programFolder.c_str()); }},
    {"CreateDirectoryTree on an existing tree",
     [](const Places& at) { CreateDirectoryTree(at.programFolder.c_str()); }},
    {"ReadWholeFile, FreeBytes",
     [](const Places& at) {
         char* content = nullptr;
         ReadWholeFile(at.globalSettings.c_str(), &content);
         FreeBytes(&content);
     }},
    {"ReadReleaseSetting without a buffer",
     [](const Places& at) {
         ReadReleaseSetting(at.globalSettings.c_str(), "startMenuFolderName", nullptr);
     }},
    {"ReadReleaseSetting with a buffer",
     [](const Places& at) {
         QueryReadRelease([&at](wchar_t** value) {
             return ReadReleaseSetting(at.globalSettings.c_str(), "startMenuFolderName", value);
         });
     }},
    {"GetStartMenuFolderName", [](const Places&) { QueryReadRelease(GetStartMenuFolderName); }},
    {"GetRevisionSuffix", [](const Places&) { QueryReadRelease(GetRevisionSuffix); }},
    {"GetLocalRevisionSuffix", [](const Places&) { QueryReadRelease(GetLocalRevisionSuffix); }},
    {"IsAdministrator", [](const Places&) { IsAdministrator(); }},
    {"GetProgramsFolder", [](const Places&) { QueryFillRelease(GetProgramsFolder); }},
    {"WriteShellLink",
     [](const Places& at) {
         WriteShellLink((at.productFolder + L"direct.lnk").c_str(), L"\"C:\\R\\KZM.exe\"", L"-a",
                        L"%HOMEDRIVE%%HOMEPATH%", L"d", nullptr, 0, SW_SHOWNORMAL);
     },
     kRepetitions, Reach::kStartMenuWrites},
    {"AddMenuShortcut", [](const Places& at) { AddProductLink(at, L"1.0"); }, kRepetitions,
     Reach::kStartMenuWrites},
    {"AddMenuShortcutFixedSuffix",
     [](const Places& at) {
         AddMenuShortcutFixedSuffix(L"", L"C:\\Windows\\explorer.exe", L"C:\\R\\KZM\\examples",
                                    nullptr, L"", at.subfolder.c_str(), L"KZM Examples", L"",
                                    SW_SHOWNORMAL);
     },
     kRepetitions, Reach::kStartMenuWrites},
    {"AddMenuShortcutRevision",
     [](const Places& at) {
         AddMenuShortcutRevision(L"C:\\R\\", L"a.exe", L"", nullptr, L"", at.subfolder.c_str(),
                                 L"KZM", L"", SW_SHOWNORMAL);
     },
     kRepetitions, Reach::kStartMenuWrites},
    {"AddMenuShortcutLocalRevision",
     [](const Places& at) {
         AddMenuShortcutLocalRevision(L"C:\\R\\", L"a.exe", L"", nullptr, L"", at.subfolder.c_str(),
                                      L"KZM", L"", SW_SHOWNORMAL);
     },
     kRepetitions, Reach::kStartMenuWrites},
    {"DeleteLinkFile, missing and present",
     [](const Places& at) {
         const std::wstring path = at.productFolder + L"plain.lnk";
         DeleteLinkFile(path.c_str());
         WriteFileBytes(path, "x");
         DeleteLinkFile(path.c_str());
     },
     kRepetitions, Reach::kStartMenuRemovals},
    {"DeleteMenuShortcut of a missing link",
     [](const Places& at) { DeleteMenuShortcut(at.subfolder.c_str(), L"none", L"1.0"); },
     kRepetitions, Reach::kStartMenuRemovals},
    {"DeleteMenuShortcutRevision, DeleteMenuShortcutLocalRevision",
     [](const Places& at) {
         DeleteMenuShortcutRevision(at.subfolder.c_str(), L"none");
         DeleteMenuShortcutLocalRevision(at.subfolder.c_str(), L"none");
     },
     kRepetitions, Reach::kStartMenuRemovals},
    {"DeleteMenuShortcutFixedSuffix, DeleteMenuShortcutNoSuffix",
     [](const Places& at) {
         DeleteMenuShortcutFixedSuffix(at.subfolder.c_str(), L"none");
         DeleteMenuShortcutNoSuffix(at.subfolder.c_str(), L"none");
     },
     kRepetitions, Reach::kStartMenuRemovals},
    {"RemoveFolderIfNoFiles on a folder with a file",
     [](const Places& at) { RemoveFolderIfNoFiles(at.productFolder.c_str()); }, kRepetitions,
     Reach::kStartMenuRemovals},
    {"RemoveFolderIfNoFiles on an empty folder",
     [](const Places& at) {
         const std::wstring empty = at.productFolder + L"empty";
         CreateDirectoryW(empty.c_str(), nullptr);
         RemoveFolderIfNoFiles(empty.c_str());
     },
     kRepetitions, Reach::kStartMenuRemovals},
    {"RemoveMenuSubfolder, RemoveMenuFolder on folders that hold files",
     [](const Places& at) {
         RemoveMenuSubfolder(at.subfolder.c_str());
         RemoveMenuFolder(at.menuFolder.c_str());
     },
     kRepetitions, Reach::kStartMenuRemovals},
    // Windows edition
    {"WindowsEdition", [](const Places&) { static_cast<void>(WindowsEdition().IsWindows7()); }},
    {"GetServicePackText, FreeWide",
     [](const Places&) {
         wchar_t* text = nullptr;
         WindowsEdition().GetServicePackText(&text);
         FreeWide(&text);
     }},
    {"Is64BitProcessor", [](const Places&) { Is64BitProcessor(); }},
    {"HasSubkeyContaining of an existing key in both views",
     [](const Places&) {
         HasSubkeyContaining(L"SOFTWARE\\Microsoft\\Windows NT", L"version", false);
         HasSubkeyContaining(L"SOFTWARE\\Microsoft\\Windows NT", L"version", true);
     }},
    {"HasSubkeyContaining of a key it creates (deleted again)",
     [](const Places& at) {
         const std::wstring key = L"SOFTWARE\\Microsoft\\" + at.menuFolder;
         HasSubkeyContaining(key.c_str(), L"HPC", false);
         RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
     }},
    {"CopyUpperAscii",
     [](const Places&) {
         wchar_t name[] = L"Windows hpc Pack";
         CopyUpperAscii(name, name);
     }},
    // Environment and registry strings
    {"SetPersistentEnvironmentVariable, DeletePersistentEnvironmentVariable, user",
     [](const Places&) {
         const std::wstring name = BalanceVariable();
         SetPersistentEnvironmentVariable(name.c_str(), L"C:\\R\\KZM", REG_SZ, kUserEnvironment);
         DeletePersistentEnvironmentVariable(name.c_str(), kUserEnvironment);
     },
     kRepetitions, Reach::kBroadcast},
    // Both keys are opened; one notice per call keeps the row short.
    {"DeletePersistentEnvironmentVariable, machine, the machine's key holding it",
     [](const Places&) {
         const std::wstring name = BalanceVariable();
         // A value for the deletion to remove, written with the raw calls.
         Plant(MachineKey(), name.c_str(), REG_SZ, Bytes(L"x"));
         DeletePersistentEnvironmentVariable(name.c_str(), kMachineEnvironment);
     },
     kRepetitions, Reach::kBroadcast},
    {"SetPersistentEnvironmentVariable refused; DeletePersistentEnvironmentVariable, nothing there",
     [](const Places&) {
         const std::wstring name = BalanceVariable();
         SetPersistentEnvironmentVariable(name.c_str(), nullptr, REG_DWORD, kMachineEnvironment);
         SetPersistentEnvironmentVariable(name.c_str(), L"x", REG_SZ, 2);
         DeletePersistentEnvironmentVariable(name.c_str(), kMachineEnvironment);
         DeletePersistentEnvironmentVariable(name.c_str(), kUserEnvironment);
     },
     kRepetitions, Reach::kBroadcast},
    {"ReadRegistryString: a value, a missing value, a missing subkey",
     [](const Places&) {
         wchar_t value[kRegistryStringCapacity];
         ReadRegistryString(HKEY_LOCAL_MACHINE, kMachineEnvironmentKey, value, L"windir");
         ReadRegistryString(HKEY_LOCAL_MACHINE, kMachineEnvironmentKey, value,
                            L"IsBalance missing");
         ReadRegistryString(HKEY_CURRENT_USER, L"Software\\IsBalance missing", value, L"x");
     }},
    {"BroadcastEnvironmentChange", [](const Places&) { BroadcastEnvironmentChange(); },
     kRepetitions, Reach::kBroadcast},
    // Messages, resource text and the shared directory. The boxes are refused
    // (a thousand boxes would each wait for a click); the texts come from
    // this program's own string table.
    {"ShowInformation, refused",
     [](const Places&) {
         const WindowsRefused refused;
         ShowInformation(L"balance");
     }},
    {"ShowSystemError with and without a system text, refused",
     [](const Places&) {
         const WindowsRefused refused;
         ShowSystemError(ERROR_FILE_NOT_FOUND);
         ShowSystemError(0x2000ABCD);
     }},
    {"LoadResourceText, a cut text and a missing one",
     [](const Places&) {
         wchar_t text[4160];  // a loaded string's longest text and its terminator
         for (const int id : {8, kFreeNumberInUsedBlock}) {
             const int size = LoadResourceText(id, GetModuleHandleW(nullptr), 0, nullptr, 0);
             LoadResourceText(id, GetModuleHandleW(nullptr), 0, text, size);
         }
     }},
    {"SetDialogItemText, SetDialogItemResourceText, SetWindowResourceText",
     [](const Places&) {
         SetDialogItemText(L"text", nullptr, ItemWindow(), kEditItemId);
         SetDialogItemResourceText(8, GetModuleHandleW(nullptr), ItemWindow(), kEditItemId, 0);
         SetWindowResourceText(kFirstOfThreeId, GetModuleHandleW(nullptr), ItemWindow(), 1);
     },
     kRepetitions, Reach::kProcess,
     [] { return GetDlgItem(ItemWindow(), kEditItemId) != nullptr; }},
    {"CreateSharedDirectory: new, existing, missing parent",
     [](const Places& at) {
         const std::wstring path = at.root + L"\\shared";
         CreateSharedDirectory(path.c_str());
         CreateSharedDirectory(path.c_str());
         RemoveDirectoryW(path.c_str());
         CreateSharedDirectory((path + L"\\missing\\shared").c_str());
     }},
    // Release identifiers and the interface language: QMR_ROOT182 is the
    // root, APPDATA is <root>\AppData, and the root holds a media tag file
    // and a common language file "lang=xx".
    {"GetReleaseNumber", [](const Places&) { QueryFillRelease(GetReleaseNumber); }},
    {"GetReleaseFolderName", [](const Places&) { QueryFillRelease(GetReleaseFolderName); }},
    {"GetReleaseRootFromEnvironment",
     [](const Places&) { QueryFillRelease(GetReleaseRootFromEnvironment); }},
    {"ReadMediaTag, present and missing",
     [](const Places& at) {
         QueryFillRelease([&at](wchar_t* buffer, int capacity) {
             return ReadMediaTag(at.root.c_str(), buffer, capacity);
         });
         ReadMediaTag(at.programFolder.c_str(), nullptr, 0);
     }},
    {"DetectLocaleLanguage", [](const Places&) { DetectLocaleLanguage(); }},
    {"GetLanguageCode",
     [](const Places&) {
         QueryFillRelease([](wchar_t* buffer, int capacity) {
             return GetLanguageCode(kLanguageEnglish, buffer, capacity);
         });
     }},
    {"ReadLanguageFile, present and missing",
     [](const Places& at) {
         const std::wstring common = at.root + L"\\commonfiles\\Language\\languagesettings.txt";
         QueryFillRelease(ThroughReference([&common](wchar_t** value, int capacity) {
             return ReadLanguageFile(common.c_str(), value, capacity);
         }));
         ReadLanguageFile((at.root + L"\\missing.txt").c_str(), nullptr, 0);
     }},
    {"GetLanguageSetting",
     [](const Places& at) {
         QueryFillRelease(ThroughReference([&at](wchar_t** value, int capacity) {
             return GetLanguageSetting(at.root.c_str(), value, capacity);
         }));
     }},
    {"LanguageFromCode of a code, and of none with saving",
     [](const Places&) {
         LanguageFromCode(L"de", 1);
         LanguageFromCode(L"xx", 1);
     }},
    {"SaveLanguageChoice", [](const Places&) { SaveLanguageChoice(kLanguageJapanese, 1); }},
    {"GetInterfaceLanguage of a file that names no language, saving",
     [](const Places& at) {
         WriteFileBytes(at.root + L"\\AppData\\Quorl\\v182\\languagesettings.txt", "lang=xx");
         GetInterfaceLanguage(1, at.root.c_str());
     }},
    // Processes: the probe program placed beside this copy; a start costs
    // milliseconds, a wait of RunWithTimeLimit a second or two.
    {"RunWithTimeLimit without waiting",
     [](const Places&) {
         const std::wstring line = L"\"" + BuiltProgram(L"process_probe.exe") + L"\" exit 0";
         RunWithTimeLimit(nullptr, line.c_str(), SW_HIDE, 1);
     },
     20},
    {"RunWithTimeLimit waiting for a program that ends",
     [](const Places&) {
         const std::wstring line = L"\"" + BuiltProgram(L"process_probe.exe") + L"\" exit 0";
         RunWithTimeLimit(nullptr, line.c_str(), SW_HIDE, 0);
     },
     1},
    {"RunWithTimeLimit, RunHiddenAndWait, StartHiddenProcessGroup of a missing program",
     [](const Places& at) {
         const std::wstring line = L"\"" + at.programFolder + L"\\missing.exe\"";
         RunWithTimeLimit(nullptr, line.c_str(), SW_HIDE, 0);
         RunHiddenAndWait(line.c_str());
         StartHiddenProcessGroup(line.c_str());
     },
     100},
    {"RunHiddenAndWait",
     [](const Places&) {
         const std::wstring line = L"\"" + BuiltProgram(L"process_probe.exe") + L"\" exit 0";
         RunHiddenAndWait(line.c_str());
     },
     10},
    {"StartHiddenProcessGroup",
     [](const Places&) {
         const std::wstring line = L"\"" + BuiltProgram(L"process_probe.exe") + L"\" exit 0";
         StartHiddenProcessGroup(line.c_str());
     },
     20},
    {"ShellExecuteAndWait",
     [](const Places&) {
         ShellExecuteAndWait(BuiltProgram(L"process_probe.exe").c_str(), L"exit 0", SW_HIDE);
     },
     10},
    {"ShellOpen",
     [](const Places&) {
         ShellOpen(BuiltProgram(L"process_probe.exe").c_str(), L"exit 0", SW_HIDE);
     },
     10},
    {"TerminateProcessesByName matching nothing",
     [](const Places&) { TerminateProcessesByName(L"IsBalance no such program"); }, 100},
    {"TerminateProcessesByName ending a copy of the probe",
     [](const Places& at) {
         // A real copy under a name of this run alone.
         const std::wstring name = L"IsBalanceEnd" + std::to_wstring(GetCurrentProcessId());
         const std::wstring copy = at.programFolder + L"\\" + name + L".exe";
         CopyFileW(BuiltProgram(L"process_probe.exe").c_str(), copy.c_str(), TRUE);
         std::wstring line = L"\"" + copy + L"\" forever";
         STARTUPINFOW startup{};
         startup.cb = sizeof startup;
         PROCESS_INFORMATION started{};
         if (CreateProcessW(copy.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &started)) {
             TerminateProcessesByName(name.c_str());
             WaitForSingleObject(started.hProcess, 5000);
             CloseHandle(started.hThread);
             CloseHandle(started.hProcess);
         }
     },
     10},
};

bool Balanced(const ResourceCount& count)
{
    return count.handles == 0 && count.heapBlocks == 0 && count.heapBytes == 0;
}

// INSTALLSUPPORT_BALANCE_PART "i/n": the rows of a reach are dealt out
// among n entries, the i-th taking every n-th row from the i-th on, so that
// a long reach runs as entries side by side. Unset: every row.
struct TablePart {
    unsigned long index = 0;
    unsigned long count = 1;
};

TablePart PartOfTheTable()
{
    TablePart part;
    char text[32] = "";
    const DWORD length = GetEnvironmentVariableA("INSTALLSUPPORT_BALANCE_PART", text, sizeof text);
    if (length == 0 || length >= sizeof text) {
        return part;
    }
    char* slash = text;
    const unsigned long index = strtoul(text, &slash, 10);
    const unsigned long count = *slash == '/' ? strtoul(slash + 1, nullptr, 10) : 0;
    if (index < count) {
        part.index = index;
        part.count = count;
    }
    return part;
}

void RunTable(const std::wstring& root, Reach reach)
{
    const TablePart part = PartOfTheTable();
    unsigned long rowOfReach = 0;
    Places places;
    places.root = root;
    places.programFolder = root + L"\\l1\\l2\\l3\\l4";
    places.globalSettings = root + L"\\commonfiles\\globalsettings\\relinfo.xml";
    places.menuFolder = L"IsBalance " + std::to_wstring(GetCurrentProcessId());
    places.subfolder = L"\\" + places.menuFolder + L"\\KZM\\";
    places.productFolder = CommonProgramsFolder() + places.subfolder;
    // The removal rows meet a product folder that holds a link, as an
    // uninstall of another revision would.
    const bool startMenu = reach == Reach::kStartMenuWrites || reach == Reach::kStartMenuRemovals;
    if (startMenu) {
        AddProductLink(places, L"0.9");
    }

    // The readers must really find their values here, or the rows that read
    // them would measure only the path for an absent setting.
    wchar_t* folder = AllocateWide(static_cast<unsigned int>(GetStartMenuFolderName(nullptr)));
    GetStartMenuFolderName(&folder);
    EXPECT_STREQ(L"Quorl 18", folder);
    FreeWide(&folder);
    wchar_t* local = AllocateWide(static_cast<unsigned int>(GetLocalRevisionSuffix(nullptr)));
    GetLocalRevisionSuffix(&local);
    EXPECT_STREQ(L"local 2", local);
    FreeWide(&local);

    for (const Row& row : kRows) {
        if (row.reach != reach || rowOfReach++ % part.count != part.index) {
            continue;
        }
        const DWORD started = GetTickCount();
        ResourceCount left =
            ResourcesLeftBehind([&row, &places] { row.operation(places); }, row.repetitions);
        if (RunningOnWine() && !Balanced(left)) {
            // Platform difference: Wine's shell fills small caches of its own
            // over the first few saves and listings (a few blocks, then
            // never more). A leak grows with every call, so the next thousand
            // calls must add nothing at all.
            printf("%s: %lld blocks, %lld bytes settled in Wine's caches\n", row.name,
                   left.heapBlocks, left.heapBytes);
            EXPECT_EQ(0, left.handles) << row.name << ": handles left open";
            left = ResourcesLeftBehind([&row, &places] { row.operation(places); }, row.repetitions);
        }
        printf("%-64s %6lu ms\n", row.name, GetTickCount() - started);
        EXPECT_EQ(0, left.handles) << row.name << ": handles left open";
        EXPECT_EQ(0, left.heapBlocks) << row.name << ": heap blocks left allocated";
        EXPECT_EQ(0, left.heapBytes) << row.name << ": heap bytes left allocated";
        if (row.measuresWhatItSays != nullptr) {
            EXPECT_TRUE(row.measuresWhatItSays()) << row.name << ": measured nothing";
        }
    }
    if (startMenu) {
        DeleteTree(CommonProgramsFolder() + L"\\" + places.menuFolder);
    }
}

TEST(ResourceBalance, CountsWhatAnOperationLeavesBehind)
{
    std::vector<HANDLE> events;
    std::vector<void*> blocks;
    std::vector<void*> runtimeBlocks;
    events.reserve(3);
    blocks.reserve(3);
    runtimeBlocks.reserve(3);

    const ResourceCount nothing = ResourcesLeftBehind([] {}, kRepetitions);
    EXPECT_EQ(0, nothing.handles);
    EXPECT_EQ(0, nothing.heapBlocks);
    EXPECT_EQ(0, nothing.heapBytes);

    // The warm-up call's share is not counted.
    const ResourceCount leaks = ResourcesLeftBehind(
        [&] {
            events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            blocks.push_back(HeapAlloc(GetProcessHeap(), 0, 24));
            runtimeBlocks.push_back(malloc(40));
        },
        2);
    EXPECT_EQ(2, leaks.handles);
    EXPECT_EQ(4, leaks.heapBlocks);
    EXPECT_EQ(2 * 24 + 2 * 40, leaks.heapBytes);

    for (HANDLE event : events) {
        CloseHandle(event);
    }
    for (void* block : blocks) {
        HeapFree(GetProcessHeap(), 0, block);
    }
    for (void* block : runtimeBlocks) {
        free(block);
    }
}

// The rows of one reach, in a copy of this program in a release tree: the
// copy runs the calling test again, which then finds the root set.
void RunRowsInAReleaseTree(Reach reach)
{
    const std::wstring root = SampleReleaseRootOfThisRun(kRootVariable);
    if (!root.empty()) {
        RunTable(root, reach);
        return;
    }
    RerunInSampleReleaseTree(kRootVariable, L"balance");
}

TEST(ResourceBalance, StartMenuWritesInAReleaseTree)
{
    RunRowsInAReleaseTree(Reach::kStartMenuWrites);
}

TEST(ResourceBalance, StartMenuRemovalsInAReleaseTree)
{
    RunRowsInAReleaseTree(Reach::kStartMenuRemovals);
}

TEST(ResourceBalance, BroadcastingOperationsInAReleaseTree)
{
    RunRowsInAReleaseTree(Reach::kBroadcast);
}

TEST(ResourceBalance, OtherOperationsInAReleaseTree)
{
    RunRowsInAReleaseTree(Reach::kProcess);
}

}  // namespace
