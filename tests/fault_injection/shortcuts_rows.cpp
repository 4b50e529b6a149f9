// SPDX-License-Identifier: MIT
// The rows of shortcuts.h: the administrator test, the Programs folder, the
// links and folders themselves, and the product links in the Start Menu.
#include "rows.h"

#include <string.h>
#include <wchar.h>

#include <initializer_list>
#include <string>

#include <InstallSupport/shortcuts.h>

#include "files.h"
#include "links.h"
#include "start_menu.h"

namespace fault_rows {
namespace {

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

// What an Add row finds in place of its link before it runs: nothing (its
// folders are not there either), or the folders and an older link of the
// same name, which only a whole new link may replace.
constexpr char kOlderLink[] = "an older link";

// The search of NamesItsOwnPath, or its name comparison, failed: the path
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

// Another product's link beside the product's links, and its folder beside
// the product folder: the platform also opens each by its 8.3 alias, and a
// link or folder name of ours that is such an alias must lead nowhere, not
// even when the memory for the walk that tells the two apart is missing.
constexpr wchar_t kForeignLink[] = L"Other Product Link.lnk";
constexpr wchar_t kForeignFolder[] = L"Other Product Folder";
constexpr char kForeignBytes[] = "not ours";

std::wstring ForeignLink(const Places& at)
{
    return at.commonPrograms + at.subfolder + kForeignLink;
}

std::wstring ForeignFolder(const Places& at)
{
    return at.commonPrograms + L"\\" + at.menuFolder + L"\\" + kForeignFolder;
}

void PlantForeignNames(const Places& at)
{
    ClearMenuFolder(at);
    MakeDirectories(at.commonPrograms + at.subfolder);
    WriteFileBytes(ForeignLink(at), kForeignBytes);
    MakeDirectories(ForeignFolder(at));
}

// The alias of a planted name without its extension, as an operation is
// handed a link's or folder's name, kept as the name the operation got;
// empty when the platform made none.
std::wstring AliasStem(const std::wstring& path, Outcome& got)
{
    const UncountedCalls kit;
    const std::wstring alias = ShortNameOf(path);
    const std::wstring stem = alias.substr(0, alias.find(L'.'));
    Keep(got.text, stem.c_str());
    return stem;
}

std::string ForeignLeftAlone(const Places& at, const Outcome& got, const FaultRun& run)
{
    Findings findings;
    findings.Require(got.result == 0, "the result " + std::to_string(got.result));
    findings.Require(got.text[0] != L'\0', "no 8.3 alias of the planted name: this file system "
                                           "makes none");
    findings.Require(FileExists(ForeignLink(at)) && ReadFileBytes(ForeignLink(at)) == kForeignBytes,
                     "the other product's link was written or deleted through its alias");
    findings.Require(DirectoryExists(ForeignFolder(at)),
                     "the other product's folder was removed through its alias");
    // With a failed administrator test the user's Programs folder, where
    // nothing is planted, may get the link.
    if (!Injected(run)) {
        findings.Require(FilesBelow(at).count == 1,
                         "without a fault a file more or less: " + Utf8(FilesBelow(at).path));
    }
    return findings.text();
}

void AddAtForeignAlias(const Places& at, Outcome& got)
{
    const std::wstring stem = AliasStem(ForeignLink(at), got);
    got.result = AddMenuShortcut(L"C:\\R\\", L"KZM.exe", L"", nullptr, L"", at.subfolder.c_str(),
                                 stem.c_str(), L"", SW_SHOWNORMAL, L"");
}

void DeleteAtForeignAlias(const Places& at, Outcome& got)
{
    const std::wstring stem = AliasStem(ForeignLink(at), got);
    got.result = DeleteMenuShortcutNoSuffix(at.subfolder.c_str(), stem.c_str());
}

void RemoveForeignAlias(const Places& at, Outcome& got)
{
    const std::wstring relative = L"\\" + at.menuFolder + L"\\" + AliasStem(ForeignFolder(at), got);
    got.result = RemoveMenuSubfolder(relative.c_str());
}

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
    got.result =
        AddMenuShortcut((at.programFolder + L"\\").c_str(), L"fault_injection_tests.exe", L"",
                        at.ownProgram.c_str(), L"%HOMEDRIVE%%HOMEPATH%", at.subfolder.c_str(),
                        L"KZM", L"Start QUORL KZM", SW_SHOWNORMAL, L"1.0");
}

std::string CheckAddShortcut(const Places& at, const Outcome& got, const FaultRun& run)
{
    return AddedOrLeft(at, got, run, kShortcutName, L"");
}

void AddFixedSuffix(const Places& at, Outcome& got)
{
    got.result =
        AddMenuShortcutFixedSuffix(L"", at.ownProgram.c_str(), L"C:\\R\\examples", nullptr, L"",
                                   at.subfolder.c_str(), L"KZM Examples", L"", SW_SHOWNORMAL);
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

// Apart from the Start Menu.
const Row kShortcutRows[] = {
    {"IsAdministrator", Nothing,
     [](const Places&, Outcome& got) { got.result = IsAdministrator(); },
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
         got.result = WriteShellLink((at.work + L"\\links\\sub\\direct.lnk").c_str(),
                                     target.c_str(), L"-a", L"%HOMEDRIVE%%HOMEPATH%", L"d",
                                     at.ownProgram.c_str(), 1, SW_SHOWMINNOACTIVE);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const std::wstring path = at.work + L"\\links\\sub\\direct.lnk";
         const bool saved = FileExists(path);
         // The target and the arguments say what the link starts: their
         // failures, and a link object without its persist interface, are
         // reported and leave no link, as does a link path that cannot be
         // copied (the operation's first allocation) or handed to the shell.
         // The folders' copy (its second) is of a creation whose failures
         // the save shows. Every other failure gives 0.
         int expected = 0;
         if (Failed(run, "IShellLinkW::SetPath") || Failed(run, "IShellLinkW::SetArguments") ||
             Failed(run, "HeapAlloc", 1) || Failed(run, "SysAllocString")) {
             expected = static_cast<int>(E_OUTOFMEMORY);
         } else if (Failed(run, "IShellLinkW::QueryInterface(IPersistFile)")) {
             expected = static_cast<int>(E_NOINTERFACE);
         }
         findings.Require(got.result == expected, "the result " + std::to_string(got.result) +
                                                      ", not " + std::to_string(expected));
         findings.Require(!saved || expected == 0, "a link saved although the result is a failure");
         if (saved) {
             const LinkFields link = ReadLinkFile(path);
             findings.Require(link.readOk && link.target == at.ownProgram &&
                                  link.arguments == L"-a",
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
    {"DeleteLinkFile", [](const Places& at) { WriteFileBytes(at.work + L"\\plain.lnk", "x"); },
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
};

const Row kStartMenuRows[] = {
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
    {"AddMenuShortcutFixedSuffix over an older link", PlantOlder<kFixedSuffixName>, AddFixedSuffix,
     CheckAddFixedSuffix},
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
    {"DeleteMenuShortcutFixedSuffix",
     [](const Places& at) { PlantForDeletion(at, L"KZM 18.1.lnk"); },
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
    // Names that are the 8.3 aliases of another product's link and folder.
    {"AddMenuShortcut named as another link's alias", PlantForeignNames, AddAtForeignAlias,
     ForeignLeftAlone},
    {"DeleteMenuShortcutNoSuffix named as another link's alias", PlantForeignNames,
     DeleteAtForeignAlias, ForeignLeftAlone},
    {"RemoveMenuSubfolder named as another folder's alias", PlantForeignNames, RemoveForeignAlias,
     ForeignLeftAlone},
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
         findings.Require(Injected(run) ||
                              !DirectoryExists(at.commonPrograms + L"\\" + at.menuFolder),
                          "without a fault the folder goes");
         return findings.text();
     }},
    // The levels of a nested name go from the deepest up, each once the one
    // below it has gone.
    {"RemoveMenuFolder of an empty nested folder",
     [](const Places& at) {
         ClearMenuFolder(at);
         MakeDirectories(at.commonPrograms + L"\\" + at.menuFolder + L"\\Inner");
     },
     [](const Places& at, Outcome& got) {
         got.result = RemoveMenuFolder((at.menuFolder + L"\\Inner").c_str());
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         const std::wstring outer = at.commonPrograms + L"\\" + at.menuFolder;
         Findings findings;
         findings.Require(got.result == 0, "the result " + std::to_string(got.result));
         findings.Require(DirectoryExists(at.commonPrograms), "the Programs folder went");
         findings.Require(Injected(run) || !DirectoryExists(outer),
                          "without a fault both levels go");
         findings.Require(DirectoryExists(outer) || !DirectoryExists(outer + L"\\Inner"),
                          "the outer level went before the inner one");
         return findings.text();
     }},
};

}  // namespace

Rows ShortcutRows()
{
    return TableOf(kShortcutRows);
}

Rows StartMenuRows()
{
    return TableOf(kStartMenuRows);
}

void ClearMenuFolder(const Places& at)
{
    DeleteTree(at.commonPrograms + L"\\" + at.menuFolder);
    DeleteTree(at.userPrograms + L"\\" + at.menuFolder);
}

}  // namespace fault_rows
