// SPDX-License-Identifier: MIT
// Bad values in the release settings, end to end through both programs: the
// programs must exit with 0, leave no half-written link, touch nothing that
// is not theirs, and the remover must take away what the creator made.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "com_test.h"
#include "files.h"
#include "links.h"
#include "probes.h"
#include "processes.h"
#include "start_menu.h"

namespace {

// Entries of `after` that `before` does not hold.
std::set<std::wstring> Added(const std::set<std::wstring>& before,
                             const std::set<std::wstring>& after)
{
    std::set<std::wstring> added;
    for (const std::wstring& entry : after) {
        if (before.count(entry) == 0) {
            added.insert(entry);
        }
    }
    return added;
}

class BadSettingsTest : public ComTest {
protected:
    static DWORD Run(const std::wstring& program)
    {
        const ChildResult result = RunChild(program);
        EXPECT_TRUE(result.started);
        return result.exitCode;
    }
};

// What the creator may leave in the Programs folder for a case.
enum class Outcome {
    BothLinks,      // the platform takes the name
    NoLinks,        // refused before anything is written
    BothOrNothing,  // up to the platform (Wine and Windows differ)
};

TEST_F(BadSettingsTest, Table)
{
    struct Case {
        const char* name;
        std::string folderName;  // after a prefix unique to this run
        std::string revision;
        Outcome outcome;
        const char* existingFolder;  // made beforehand below Programs, not ours
        bool wineKeepsEmptyFolders = false;
    };
    const std::string longName(150, 'n');
    const Case cases[] = {
        {"colon in the folder name", "Rel:1", "1.0", Outcome::NoLinks, nullptr},
        {"star in the folder name", "Rel*", "1.0", Outcome::NoLinks, nullptr},
        {"question mark in the folder name", "Rel?", "1.0", Outcome::NoLinks, nullptr},
        {"angle brackets in the folder name", "<Rel>", "1.0", Outcome::NoLinks, nullptr},
        {"bar in the folder name", "Rel|1", "1.0", Outcome::NoLinks, nullptr},
        {"tab in the folder name", "Rel\t1", "1.0", Outcome::NoLinks, nullptr},
        {"colon in the revision", "Rel", "1:0", Outcome::NoLinks, nullptr},
        {"star in the revision", "Rel", "1*", Outcome::NoLinks, nullptr},
        {"question mark in the revision", "Rel", "1?", Outcome::NoLinks, nullptr},
        {"angle brackets in the revision", "Rel", "<1>", Outcome::NoLinks, nullptr},
        {"bar in the revision", "Rel", "1|0", Outcome::NoLinks, nullptr},
        {"slash in the revision", "Rel", "1/0", Outcome::NoLinks, nullptr},
        {"backslash in the revision", "Rel", "1\\0", Outcome::NoLinks, nullptr},
        {"slash in the folder name", "Quorl/Rel", "1.0", Outcome::NoLinks, nullptr},
        {"slash in the folder name, first level there", "Quorl/Rel", "1.0", Outcome::BothLinks,
         "Quorl", true},
        {"non-ASCII letters",
         "Gr\xC3\xB6\xC3\x9F"
         "e \xCE\xA9",
         "\xC3\xA9t\xC3\xA9 1", Outcome::BothLinks, nullptr},
        {"link path past 260 characters", longName, longName, Outcome::NoLinks, nullptr},
    };
    const std::wstring programs = CommonProgramsFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder temp(L"bad");
        ReleaseTree tree(temp.path() + L"\\R");
        const std::string unique = "IsBad " + std::to_string(GetCurrentProcessId()) + " ";
        tree.WriteGlobalSettings(SettingsContent(unique + c.folderName, c.revision));
        const std::wstring creator = tree.PlaceProgram(L"CreateMenuShortcuts.exe");
        const std::wstring remover = tree.PlaceProgram(L"RemoveMenuShortcuts.exe");
        std::wstring existing;
        if (c.existingFolder != nullptr) {
            existing = programs + L"\\" + Wide(unique + c.existingFolder);
            MakeDirectories(existing);
        }

        const std::set<std::wstring> before = SnapshotTree(programs);
        EXPECT_EQ(0u, Run(creator));
        const std::set<std::wstring> created = Added(before, SnapshotTree(programs));
        size_t links = 0;
        for (const std::wstring& entry : created) {
            if (entry.back() != L'\\') {
                ++links;
                const LinkFields link = ReadLinkFile(programs + L"\\" + entry);
                EXPECT_TRUE(link.readOk) << "half-written: " << Utf8(entry) << " " << link.error;
            }
        }
        switch (c.outcome) {
        case Outcome::BothLinks:
            EXPECT_EQ(2u, links) << DescribeEntries(created);
            break;
        case Outcome::NoLinks:
            EXPECT_TRUE(created.empty()) << DescribeEntries(created);
            break;
        case Outcome::BothOrNothing:
            EXPECT_TRUE(links == 2 || created.empty()) << DescribeEntries(created);
            break;
        }

        EXPECT_EQ(0u, Run(remover));
        const std::set<std::wstring> after = SnapshotTree(programs);
        const std::set<std::wstring> left = Added(before, after);
        if (c.wineKeepsEmptyFolders && RunningOnWine()) {
            // Platform difference: Wine's shell does not parse a "/" in the
            // folder path, so the emptied folders stay; only folders may.
            for (const std::wstring& entry : left) {
                EXPECT_EQ(L'\\', entry.back()) << "a file left behind: " << Utf8(entry);
            }
        } else {
            EXPECT_TRUE(left.empty()) << "left behind:\n" << DescribeEntries(left);
        }
        EXPECT_TRUE(Added(after, before).empty()) << "not ours, but gone:\n"
                                                  << DescribeEntries(Added(after, before));
        for (const std::wstring& entry : left) {
            DeleteTree(programs + L"\\" + entry);
        }
        if (!existing.empty()) {
            DeleteTree(existing);
        }
    }
}

// A settings file that another process holds open without sharing: both
// programs exit with 0 and touch nothing. The file is there, so its
// absence's names (the links "KZM" and "KZM Examples" in <Programs>\KZM)
// are not the release's, and neither program acts on them; the release's
// own links stay.
TEST_F(BadSettingsTest, LockedSettingsFile)
{
    TemporaryFolder temp(L"locked");
    ReleaseTree tree(temp.path() + L"\\R");
    const std::string folderName = "IsLocked " + std::to_string(GetCurrentProcessId());
    tree.WriteGlobalSettings(SettingsContent(folderName, "1.0"));
    const std::wstring creator = tree.PlaceProgram(L"CreateMenuShortcuts.exe");
    const std::wstring remover = tree.PlaceProgram(L"RemoveMenuShortcuts.exe");
    const std::wstring programs = CommonProgramsFolder();
    const std::wstring release = programs + L"\\" + Wide(folderName);
    const std::wstring unsuffixed = programs + L"\\KZM";
    ASSERT_FALSE(DirectoryExists(unsuffixed)) << "left over from another run";
    const OwnedTree madeRelease(release);
    const OwnedTree madeUnsuffixed(unsuffixed);

    ASSERT_EQ(0u, Run(creator));
    const std::set<std::wstring> links = SnapshotTree(release);
    ASSERT_EQ(3u, links.size());
    const std::set<std::wstring> before = SnapshotTree(programs);

    HANDLE lock = CreateFileW(tree.GlobalSettingsPath().c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    EXPECT_EQ(0u, Run(creator));
    EXPECT_EQ(before, SnapshotTree(programs)) << "the creator wrote while the settings were held";
    EXPECT_EQ(0u, Run(remover));
    EXPECT_EQ(before, SnapshotTree(programs)) << "the remover removed while the settings were held";
    // The library's reading variants alone, for callers other than the
    // programs: with the subfolder right, only the revision is unknown.
    const std::wstring probe = tree.PlaceProgram(L"shortcut_probe.exe");
    // The closing backslash doubled: before a quote, one would escape it.
    const std::wstring subfolder = Quoted(L"\\" + Wide(folderName) + L"\\KZM\\\\");
    for (const wchar_t* operation : {L"add-revision", L"delete-revision"}) {
        EXPECT_EQ(0u,
                  RunChild(probe, std::wstring(operation) + L" " + subfolder + L" KZM").exitCode);
        EXPECT_EQ(before, SnapshotTree(programs)) << Utf8(operation);
    }
    CloseHandle(lock);
    ASSERT_TRUE(tree.WriteLocalSettings(SettingsContent(folderName, "1.0")));
    lock = CreateFileW(tree.LocalSettingsPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    for (const wchar_t* operation : {L"add-local-revision", L"delete-local-revision"}) {
        EXPECT_EQ(0u,
                  RunChild(probe, std::wstring(operation) + L" " + subfolder + L" KZM").exitCode);
        EXPECT_EQ(before, SnapshotTree(programs)) << Utf8(operation);
    }
    CloseHandle(lock);

    EXPECT_EQ(0u, Run(remover));
    EXPECT_FALSE(DirectoryExists(release));
}

// A Start Menu folder that cannot take the links: a file stands where the
// product's folder belongs. Nothing is written, and nothing is deleted.
TEST_F(BadSettingsTest, StartMenuFolderThatCannotBeWritten)
{
    TemporaryFolder temp(L"blocked");
    ReleaseTree tree(temp.path() + L"\\R");
    const std::string folderName = "IsBlocked " + std::to_string(GetCurrentProcessId());
    tree.WriteGlobalSettings(SettingsContent(folderName, "1.0"));
    const std::wstring release = CommonProgramsFolder() + L"\\" + Wide(folderName);
    const OwnedTree madeHere(release);
    MakeDirectories(release);
    ASSERT_TRUE(WriteFileBytes(release + L"\\KZM", "not a folder"));
    const std::set<std::wstring> before = SnapshotTree(release);

    EXPECT_EQ(0u, Run(tree.PlaceProgram(L"CreateMenuShortcuts.exe")));
    EXPECT_EQ(before, SnapshotTree(release));
    EXPECT_EQ(0u, Run(tree.PlaceProgram(L"RemoveMenuShortcuts.exe")));
    EXPECT_EQ(before, SnapshotTree(release));
    EXPECT_EQ("not a folder", ReadFileBytes(release + L"\\KZM"));
}

DWORD RunAs(const std::wstring& program, Account account)
{
    const ChildResult result = RunChildAs(account, program);
    EXPECT_TRUE(result.started) << "start failed with " << result.startError;
    return result.exitCode;
}

std::wstring ProgramsOf(Account account)
{
    return account == Account::Administrator ? CommonProgramsFolder() : UserProgramsFolder();
}

// The folder a path names once the platform has resolved "." and "..".
std::wstring Resolved(const std::wstring& path)
{
    wchar_t full[1024] = L"";
    GetFullPathNameW(path.c_str(), 1024, full, nullptr);
    return full;
}

// Files planted where a folder name points, as another product's: they must
// keep every byte.
class ForeignFiles {
public:
    void Plant(const std::wstring& path)
    {
        MakeDirectories(path.substr(0, path.find_last_of(L'\\')));
        const std::string content = "not ours: " + Utf8(path);
        ASSERT_TRUE(WriteFileBytes(path, content)) << Utf8(path);
        planted_.push_back({path, content});
    }
    void ExpectIntact(const char* when) const
    {
        for (const auto& file : planted_) {
            EXPECT_EQ(file.second, ReadFileBytes(file.first)) << when << ": " << Utf8(file.first);
        }
    }

private:
    std::vector<std::pair<std::wstring, std::string>> planted_;
};

// Folder names that would lead out of the Start Menu, or that Windows trims
// to another folder's name, or that name a device: both programs touch
// nothing at all, as an administrator and as a non-administrator. Files of
// the links' names and an empty folder of the trimmed name, planted where
// such a name points, keep every byte.
TEST_F(BadSettingsTest, FolderNamesThatLeadAstray)
{
    const std::string unique = std::to_string(GetCurrentProcessId());
    struct Case {
        const char* name;
        std::string folderName;
        // Where the name points, relative to the Programs folder; the links'
        // names are planted there.
        std::wstring pointsAt;
        // An empty folder of another product, relative to the Programs folder.
        std::wstring foreignFolder;
    };
    const std::wstring escaped = Wide("IsEscaped " + unique);
    const std::wstring rel = Wide("IsRel" + unique);
    const Case cases[] = {
        {"two levels up", "..\\..\\IsEscaped " + unique, L"..\\..\\" + escaped + L"\\KZM", L""},
        {"up through a real name", "Quorl\\..\\..\\IsEscaped " + unique,
         L"..\\" + escaped + L"\\KZM", L""},
        {"two levels up with slashes", "../../IsEscaped " + unique,
         L"..\\..\\" + escaped + L"\\KZM", L""},
        {"one level up", "..", L"..\\KZM", L""},
        {"the Programs folder itself", ".", L"KZM", L""},
        {"three dots", "...", L"KZM", L""},
        {"trailing blank", "IsRel" + unique + " ", rel + L"\\KZM", rel},
        {"trailing dot", "IsRel" + unique + ".", rel + L"\\KZM", rel},
        {"trailing dot inside", "IsRel" + unique + ".\\Sub", rel + L"\\Sub\\KZM", rel},
        {"device name", "CON", L"", L""},
        {"device name with an extension", "IsRel" + unique + "\\NUL.txt", L"", rel},
        {"device name in other case and blanks", "IsRel" + unique + "\\com1 .log", L"", rel},
        // Made as folders, but the shell cannot list them: the remover could
        // never take them away.
        {"console input", "CONIN$", L"", L""},
        {"console output in lower case", "conout$", L"", L""},
        {"console name below", "IsRel" + unique + "\\CONIN$", L"", rel},
        {"console name above", "CONIN$\\IsRel" + unique, L"", L""},
        // The shell's own folders: links in StartUp run at every logon, and
        // neither folder is the release's to remove.
        {"the shell's StartUp folder", "StartUp", L"StartUp\\KZM", L""},
        {"StartUp in another case, emptied", "sTARTUP", L"", L""},
        {"below StartUp", "StartUp\\IsRel" + unique, L"StartUp\\" + rel + L"\\KZM",
         L"StartUp\\" + rel},
        {"Administrative Tools", "Administrative Tools", L"", L""},
    };
    for (const Account account : {Account::Administrator, Account::NonAdministrator}) {
        const std::wstring programs = ProgramsOf(account);
        // Three levels above the Programs folder: every escape above lands
        // below it.
        const std::wstring watched = Resolved(programs + L"\\..\\..\\..");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (account == Account::Administrator
                                                    ? ", administrator"
                                                    : ", non-administrator"));
            TemporaryFolder temp(L"astray");
            ReleaseTree tree(temp.path() + L"\\R");
            tree.WriteGlobalSettings(SettingsContent(c.folderName, "1.0"));
            ForeignFiles foreign;
            if (!c.pointsAt.empty()) {
                const std::wstring target = Resolved(programs + L"\\" + c.pointsAt);
                foreign.Plant(target + L"\\KZM 1.0.lnk");
                foreign.Plant(target + L"\\KZM Examples 1.0.lnk");
            }
            if (!c.foreignFolder.empty()) {
                MakeDirectories(programs + L"\\" + c.foreignFolder);
            }
            const std::set<std::wstring> before = SnapshotTree(watched);

            EXPECT_EQ(0u, RunAs(tree.PlaceProgram(L"CreateMenuShortcuts.exe"), account));
            EXPECT_EQ(before, SnapshotTree(watched))
                << "the creator changed:\n"
                << DescribeEntries(Added(before, SnapshotTree(watched)));
            foreign.ExpectIntact("after the creator");
            EXPECT_EQ(0u, RunAs(tree.PlaceProgram(L"RemoveMenuShortcuts.exe"), account));
            const std::set<std::wstring> after = SnapshotTree(watched);
            EXPECT_EQ(before, after) << "the remover took away:\n"
                                     << DescribeEntries(Added(after, before));
            foreign.ExpectIntact("after the remover");
            EXPECT_TRUE(DirectoryExists(programs));

            for (const std::wstring& entry : Added(before, after)) {
                DeleteTree(watched + L"\\" + entry);
            }
            if (!c.pointsAt.empty()) {
                DeleteTree(Resolved(programs + L"\\" + c.pointsAt));
            }
            DeleteTree(programs + L"\\" + escaped);
            DeleteTree(Resolved(programs + L"\\..\\..\\" + escaped));
            DeleteTree(Resolved(programs + L"\\..\\" + escaped));
            if (!c.foreignFolder.empty()) {
                DeleteTree(programs + L"\\" + c.foreignFolder);
            }
        }
    }
}

// Names that must keep working under the same rule: nested folders, dots
// and blanks inside names, leading dots and blanks, non-ASCII letters.
TEST_F(BadSettingsTest, FolderNamesThatKeepWorking)
{
    const std::string unique = "IsKeep " + std::to_string(GetCurrentProcessId());
    const std::string names[] = {
        unique + "\\Release 18",
        unique + " 18.1",
        unique + "\\..Rel",
        unique + "\\ Rel",
        unique + "\\Rel.x",
        unique + "\\NULL\\COM10\\CONSOLE",
        // Names of the 8.3 alias form that are nobody's alias.
        unique + "~1\\KZMREL~2",
        unique + " Gr\xC3\xB6\xC3\x9F"
                 "e \xCE\xA9",
    };
    for (const Account account : {Account::Administrator, Account::NonAdministrator}) {
        const std::wstring programs = ProgramsOf(account);
        for (const std::string& name : names) {
            SCOPED_TRACE(name + (account == Account::Administrator ? ", administrator"
                                                                   : ", non-administrator"));
            TemporaryFolder temp(L"keep");
            ReleaseTree tree(temp.path() + L"\\R");
            tree.WriteGlobalSettings(SettingsContent(name, "1.0"));
            const std::set<std::wstring> before = SnapshotTree(programs);

            EXPECT_EQ(0u, RunAs(tree.PlaceProgram(L"CreateMenuShortcuts.exe"), account));
            const std::wstring product = programs + L"\\" + Wide(name) + L"\\KZM";
            EXPECT_TRUE(ReadLinkFile(product + L"\\KZM 1.0.lnk").readOk);
            EXPECT_TRUE(ReadLinkFile(product + L"\\KZM Examples 1.0.lnk").readOk);

            EXPECT_EQ(0u, RunAs(tree.PlaceProgram(L"RemoveMenuShortcuts.exe"), account));
            const std::set<std::wstring> after = SnapshotTree(programs);
            const std::set<std::wstring> left = Added(before, after);
            // The product's folder and every level of the name, the outer
            // ones of a nested name too: what the creator made.
            EXPECT_TRUE(left.empty()) << "left behind:\n" << DescribeEntries(left);
            DeleteTree(programs + L"\\" + Wide(unique));
            for (const std::wstring& entry : left) {
                DeleteTree(programs + L"\\" + entry);
            }
        }
    }
}

// The platform reaches a folder by its 8.3 alias as well as by its name: a
// folder name that is another product's folder's alias must not lead the
// creator into that folder, nor the remover to take it away.
TEST_F(BadSettingsTest, FolderNamesThatAreAnotherFoldersAlias)
{
    const std::wstring unique = std::to_wstring(GetCurrentProcessId());
    for (const Account account : {Account::Administrator, Account::NonAdministrator}) {
        const std::wstring programs = ProgramsOf(account);
        const std::wstring outer = L"IsOuter " + unique;
        const std::wstring foreign = L"Other Product Folder " + unique;
        const OwnedTree plantedTop(programs + L"\\" + foreign);
        const OwnedTree plantedOuter(programs + L"\\" + outer);
        ASSERT_TRUE(MakeDirectories(plantedTop.path()));
        ASSERT_TRUE(MakeDirectories(plantedOuter.path() + L"\\" + foreign));
        const std::wstring topAlias = ShortNameOf(plantedTop.path());
        const std::wstring innerAlias = ShortNameOf(plantedOuter.path() + L"\\" + foreign);
        if (topAlias.empty() || innerAlias.empty()) {
            GTEST_SKIP() << "this file system makes no 8.3 aliases";
        }
        const std::wstring names[] = {topAlias, topAlias + L"\\Rel", outer + L"\\" + innerAlias};
        for (const std::wstring& name : names) {
            SCOPED_TRACE(Utf8(name) + (account == Account::Administrator ? ", administrator"
                                                                         : ", non-administrator"));
            TemporaryFolder temp(L"alias");
            ReleaseTree tree(temp.path() + L"\\R");
            tree.WriteGlobalSettings(SettingsContent(Utf8(name), "1.0"));
            const std::set<std::wstring> before = SnapshotTree(programs);

            EXPECT_EQ(0u, RunAs(tree.PlaceProgram(L"CreateMenuShortcuts.exe"), account));
            EXPECT_EQ(before, SnapshotTree(programs))
                << "the creator changed:\n"
                << DescribeEntries(Added(before, SnapshotTree(programs)));
            EXPECT_EQ(0u, RunAs(tree.PlaceProgram(L"RemoveMenuShortcuts.exe"), account));
            const std::set<std::wstring> after = SnapshotTree(programs);
            EXPECT_EQ(before, after) << "the remover took away:\n"
                                     << DescribeEntries(Added(after, before));
        }
    }
}

// Another release's default links (those of a release without settings).
class DefaultLinksOfAnotherRelease {
public:
    DefaultLinksOfAnotherRelease() : folder_(CommonProgramsFolder() + L"\\KZM")
    {
        existed_ = DirectoryExists(folder_);
        foreign_.Plant(folder_ + L"\\KZM.lnk");
        foreign_.Plant(folder_ + L"\\KZM Examples.lnk");
    }
    DefaultLinksOfAnotherRelease(const DefaultLinksOfAnotherRelease&) = delete;
    DefaultLinksOfAnotherRelease& operator=(const DefaultLinksOfAnotherRelease&) = delete;
    ~DefaultLinksOfAnotherRelease()
    {
        if (!existed_) {
            DeleteTree(folder_);
        }
    }
    void ExpectIntact(const char* when) const
    {
        foreign_.ExpectIntact(when);
        EXPECT_EQ(2u, SnapshotTree(folder_).size()) << when;
    }

private:
    std::wstring folder_;
    bool existed_ = false;
    ForeignFiles foreign_;
};

// The release's names under each of two versions of its settings, and those
// that mix them (the folder of one, the revision of the other): each
// program run reads the settings more than once, so a run during a
// replacement may take the folder from one version and a revision from the
// other. Any other name (those of settings without values, in
// <Programs>\KZM, or a link without a revision) is none of the release's.
std::set<std::wstring> NamesOfEitherVersion(const std::string (&folders)[2],
                                            const std::string (&revisions)[2])
{
    std::set<std::wstring> names;
    for (const std::string& folder : folders) {
        names.insert(Wide(folder) + L"\\");
        names.insert(Wide(folder) + L"\\KZM\\");
        for (const std::string& revision : revisions) {
            for (const char* link : {"KZM ", "KZM Examples "}) {
                names.insert(Wide(folder + "\\KZM\\" + link + revision + ".lnk"));
            }
        }
    }
    return names;
}

// Runs `program` `times` times at once; each run must end with 0.
void RunSideBySide(const std::wstring& program, size_t times)
{
    std::vector<DWORD> exitCodes(times, 1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < times; ++i) {
        threads.emplace_back([&, i] {
            const ChildResult result = RunChild(program);
            exitCodes[i] = result.started ? result.exitCode : 1;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const DWORD exitCode : exitCodes) {
        EXPECT_EQ(0u, exitCode);
    }
}

// A settings file that another process replaces whole, again and again,
// between two versions while the programs run: whatever a run met, it
// writes and removes under the release's names alone. A read that met the
// replacement once took the file for one without settings.
TEST_F(BadSettingsTest, SettingsFileReplacedWhileTheProgramsRun)
{
    TemporaryFolder temp(L"swapped");
    ReleaseTree tree(temp.path() + L"\\R");
    const std::string unique = "IsSwapped " + std::to_string(GetCurrentProcessId());
    const std::string folders[2] = {unique + " A", unique + " B"};
    const std::string revisions[2] = {"1.A", "1.B"};
    const std::wstring versions[2] = {temp.path() + L"\\a.xml", temp.path() + L"\\b.xml"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(WriteFileBytes(versions[i], SettingsContent(folders[i], revisions[i])));
    }
    ASSERT_TRUE(tree.WriteGlobalSettings(SettingsContent(folders[0], revisions[0])));
    const std::wstring creator = tree.PlaceProgram(L"CreateMenuShortcuts.exe");
    const std::wstring remover = tree.PlaceProgram(L"RemoveMenuShortcuts.exe");
    const std::wstring programs = CommonProgramsFolder();
    ASSERT_FALSE(DirectoryExists(programs + L"\\KZM")) << "left over from another run";
    const OwnedTree madeA(programs + L"\\" + Wide(folders[0]));
    const OwnedTree madeB(programs + L"\\" + Wide(folders[1]));
    const std::set<std::wstring> allowed = NamesOfEitherVersion(folders, revisions);
    const std::set<std::wstring> before = SnapshotTree(programs);

    const NamedEvent stop;
    StartedProbe swapper(BuiltProgram(L"swap_probe.exe"),
                         Quoted(tree.GlobalSettingsPath()) + L" " + stop.name() + L" " +
                             Quoted(versions[0]) + L" " + Quoted(versions[1]));
    ASSERT_TRUE(swapper.started());
    // The creators, then the removers beside another release's default
    // links, each several at once: a start costs more than a run, and the
    // replacements meet more reads that way.
    RunSideBySide(creator, 8);
    for (const std::wstring& entry : Added(before, SnapshotTree(programs))) {
        EXPECT_EQ(1u, allowed.count(entry))
            << "written under none of the release's names: " << Utf8(entry);
    }
    {
        const DefaultLinksOfAnotherRelease defaults;
        const std::set<std::wstring> planted = SnapshotTree(programs);
        RunSideBySide(remover, 8);
        for (const std::wstring& entry : Added(SnapshotTree(programs), planted)) {
            EXPECT_EQ(1u, allowed.count(entry))
                << "removed, none of the release's: " << Utf8(entry);
        }
        defaults.ExpectIntact("after the removers");
    }
    stop.Set();
    EXPECT_TRUE(swapper.EndsWithin(10000));
}

// A release root of exactly `rootLength` characters below the temporary
// folder, made of folders of at most 100 characters.
std::wstring LongRoot(const std::wstring& temp, size_t rootLength)
{
    std::wstring root = temp + L"\\L";
    while (root.size() + 1 < rootLength) {
        const size_t room = rootLength - root.size() - 1;
        root += L"\\" + std::wstring(room < 100 ? room : 100, L'r');
    }
    root.resize(rootLength, L'r');
    return root;
}

// The length of a program's path in a release tree beyond the root.
size_t ProgramPart(const std::wstring& fileName)
{
    return std::wstring(L"\\l1\\l2\\l3\\l4\\").size() + fileName.size();
}

// An executable path the platform cannot give whole (520 characters and
// more) leaves the release root unknown: neither program nor the library's
// reading variants write or delete anything, and another release's default
// links stay. Wine's CreateProcessW takes no such path, so the programs are
// started through the Wine loader there.
TEST_F(BadSettingsTest, UnknownReleaseRoot)
{
    for (const size_t programLength : {size_t{520}, size_t{521}, size_t{600}}) {
        SCOPED_TRACE("executable path of " + std::to_string(programLength) + " characters");
        TemporaryFolder temp(L"unknown");
        const std::string settings =
            SettingsContent("IsUnknown " + std::to_string(GetCurrentProcessId()), "1.0");
        ReleaseTree programsTree(LongRoot(temp.path() + L"\\p",
                                          programLength - ProgramPart(L"RemoveMenuShortcuts.exe")));
        programsTree.WriteGlobalSettings(settings);
        const std::wstring creator = programsTree.PlaceProgram(L"CreateMenuShortcuts.exe");
        const std::wstring remover = programsTree.PlaceProgram(L"RemoveMenuShortcuts.exe");
        ReleaseTree probeTree(
            LongRoot(temp.path() + L"\\q", programLength - ProgramPart(L"shortcut_probe.exe")));
        probeTree.WriteGlobalSettings(settings);
        const std::wstring probe = probeTree.PlaceProgram(L"shortcut_probe.exe");
        ASSERT_EQ(programLength, remover.size());
        ASSERT_EQ(programLength, probe.size());
        DefaultLinksOfAnotherRelease other;
        const std::wstring programs = CommonProgramsFolder();
        const std::set<std::wstring> before = SnapshotTree(programs);

        const ChildResult created = RunChildAtAnyPathLength(creator);
        ASSERT_TRUE(created.started);
        EXPECT_EQ(0u, created.exitCode);
        EXPECT_TRUE(
            RunChildAtAnyPathLength(probe, {L"add-revision", L"\\\\KZM\\", L"KZM"}).started);
        EXPECT_TRUE(
            RunChildAtAnyPathLength(probe, {L"add-local-revision", L"\\\\KZM\\", L"KZM"}).started);
        EXPECT_EQ(before, SnapshotTree(programs))
            << DescribeEntries(Added(before, SnapshotTree(programs)));

        EXPECT_TRUE(
            RunChildAtAnyPathLength(probe, {L"delete-revision", L"\\\\KZM\\", L"KZM"}).started);
        const ChildResult removed = RunChildAtAnyPathLength(remover);
        EXPECT_TRUE(removed.started);
        EXPECT_EQ(0u, removed.exitCode);
        other.ExpectIntact("after the remover");
        EXPECT_EQ(before, SnapshotTree(programs));
        for (const std::wstring& entry : Added(before, SnapshotTree(programs))) {
            DeleteTree(programs + L"\\" + entry);
        }
    }
}

// A release root whose product target passes what a link takes (260
// characters): the product link is not saved at all, rather than saved with
// an empty or cut target; the examples link, whose target is short, is
// written and read back whole. The executable path stays readable (up to 519
// characters), so the root is known.
TEST_F(BadSettingsTest, ProductTargetPastTheLinkLimit)
{
    const size_t longest = 519 - ProgramPart(L"RemoveMenuShortcuts.exe");
    for (const size_t rootLength : {size_t{200}, size_t{247}, size_t{248}, size_t{300}, longest}) {
        SCOPED_TRACE("release root of " + std::to_string(rootLength) + " characters");
        TemporaryFolder temp(L"target");
        ScratchMenuFolder scratch(L"target");
        ReleaseTree tree(LongRoot(temp.path(), rootLength));
        tree.WriteGlobalSettings(SettingsContent(Utf8(scratch.name()), "1.0"));
        const std::wstring creator = tree.PlaceProgram(L"CreateMenuShortcuts.exe");
        const std::wstring remover = tree.PlaceProgram(L"RemoveMenuShortcuts.exe");
        DefaultLinksOfAnotherRelease other;
        const std::wstring product = CommonProgramsFolder() + L"\\" + scratch.name() + L"\\KZM";
        const std::wstring target = tree.root() + L"\\KZM\\KZM.exe";

        const ChildResult created = RunChildAtAnyPathLength(creator);
        ASSERT_TRUE(created.started);
        EXPECT_EQ(0u, created.exitCode);
        const LinkFields productLink = ReadLinkFile(product + L"\\KZM 1.0.lnk");
        if (target.size() < MAX_PATH) {
            EXPECT_TRUE(productLink.readOk) << productLink.error;
            EXPECT_EQ(target, productLink.target);
        } else {
            EXPECT_FALSE(FileExists(product + L"\\KZM 1.0.lnk")) << "target " << target.size();
        }
        const LinkFields examples = ReadLinkFile(product + L"\\KZM Examples 1.0.lnk");
        ASSERT_TRUE(examples.readOk) << examples.error;
        EXPECT_EQ(tree.root() + L"\\KZM\\examples", examples.arguments);

        const ChildResult removed = RunChildAtAnyPathLength(remover);
        EXPECT_TRUE(removed.started);
        EXPECT_FALSE(DirectoryExists(CommonProgramsFolder() + L"\\" + scratch.name()));
        other.ExpectIntact("after the round trip");
    }
}

// Runs a program through the Wine loader with Wine's reports of crashes on:
// a stack overflow ends with the exit status 0 there, and only its report
// tells it apart from a normal end.
ChildResult RunWatchingForCrashes(const std::wstring& program)
{
    return RunChildWithUnixVariables(program, {}, {{"WINEDEBUG", "-all,err+virtual,err+seh"}});
}

void ExpectNormalEnd(const ChildResult& run, const char* who)
{
    ASSERT_TRUE(run.started) << who;
    EXPECT_EQ(0u, run.exitCode) << who;
    EXPECT_EQ(std::string::npos, run.output.find("err:")) << who << " crashed:\n" << run.output;
}

// A folder name of nothing but separators passes every naming rule (each
// component is empty), and its length is the settings' to choose: no length
// may crash either program or make it run for long. While the links' path
// stays within the 259 characters that every Windows takes, they go where
// an empty name puts them (the platform takes the separators as one); past
// it nothing is written, deleted or removed.
// Either way the remover leaves nothing of what the creator wrote, and
// another release's default links keep every byte.
TEST_F(BadSettingsTest, FolderNamesOfManySeparators)
{
    if (!RunningOnWine()) {
        GTEST_SKIP() << "the crash reports read here are Wine's";
    }
    const std::wstring programs = CommonProgramsFolder();
    for (const size_t separators : {size_t{150}, size_t{30000}, size_t{70000}}) {
        SCOPED_TRACE(std::to_string(separators) + " separators");
        TemporaryFolder temp(L"separators");
        ReleaseTree tree(temp.path() + L"\\R");
        tree.WriteGlobalSettings(SettingsContent(std::string(separators, '\\'), "1.0"));
        const std::wstring creator = tree.PlaceProgram(L"CreateMenuShortcuts.exe");
        const std::wstring remover = tree.PlaceProgram(L"RemoveMenuShortcuts.exe");
        DefaultLinksOfAnotherRelease other;
        const std::set<std::wstring> before = SnapshotTree(programs);

        ExpectNormalEnd(RunWatchingForCrashes(creator), "the creator");
        const std::set<std::wstring> created = Added(before, SnapshotTree(programs));
        for (const std::wstring& entry : created) {
            EXPECT_TRUE(ReadLinkFile(programs + L"\\" + entry).readOk)
                << "not a whole link: " << Utf8(entry);
        }
        const std::set<std::wstring> bothLinks{L"KZM\\KZM 1.0.lnk", L"KZM\\KZM Examples 1.0.lnk"};
        // <Programs>\<separators>\KZM\\KZM Examples 1.0.lnk
        const bool fitsThePlatform = programs.size() + separators + 27 <= 259;
        EXPECT_EQ(fitsThePlatform ? bothLinks : std::set<std::wstring>{}, created)
            << DescribeEntries(created);

        ExpectNormalEnd(RunWatchingForCrashes(remover), "the remover");
        EXPECT_EQ(before, SnapshotTree(programs))
            << DescribeEntries(Added(before, SnapshotTree(programs)));
        other.ExpectIntact("after the remover");
    }
}

}  // namespace
