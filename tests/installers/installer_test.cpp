// SPDX-License-Identifier: MIT
// The example NSIS installer as a packager builds it from examples/nsis:
// installed and uninstalled silently in both of its modes, elevated and
// not, its links and its Add/Remove Programs entry read back, everything
// around them checked to survive; a newer release installed over an older
// one, in the same mode or the other; the log of a failed silent run; and a
// signed build.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "com_test.h"
#include "files.h"
#include "handles.h"
#include "processes.h"
#include "product_links.h"
#include "registry.h"
#include "start_menu.h"

namespace {

// What the sample release's relinfo.xml names, and the revision of the older
// release that tests/CMakeLists.txt builds.
const std::wstring kFolderName = L"Quorl 18";
const std::wstring kVersion = L"18.1";
const std::wstring kOlderVersion = L"18.0";

const wchar_t kUninstallKeys[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::wstring kUninstallKey = std::wstring(kUninstallKeys) + L"\\Quorl KZM 18";

// The installer's exit codes when the creator could not be started, and
// for a silent run for all users without the rights for it
// (ERROR_ELEVATION_REQUIRED, which MinGW's headers do not name).
const DWORD kMenuProgramFailed = 3;
const DWORD kElevationRequired = 740;

enum class Mode { AllUsers, CurrentUser };

HKEY EntryRoot(Mode mode)
{
    return mode == Mode::AllUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

HKEY OtherEntryRoot(Mode mode)
{
    return mode == Mode::AllUsers ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::wstring ModeOption(Mode mode)
{
    return mode == Mode::AllUsers ? L"/ALLUSERS" : L"/CURRENTUSER";
}

// Where the installer puts the release when neither /D= nor an installed
// release names a folder. The test has the installer's architecture, so
// it sees the same Program Files folder.
std::wstring DefaultRoot(Mode mode)
{
    const std::wstring base = mode == Mode::AllUsers
                                  ? SpecialFolder(CSIDL_PROGRAM_FILES)
                                  : SpecialFolder(CSIDL_LOCAL_APPDATA) + L"\\Programs";
    return base + L"\\Quorl\\Release 18";
}

std::wstring Parent(const std::wstring& path)
{
    return path.substr(0, path.rfind(L'\\'));
}

// Runs an installer or uninstaller, waits for every process it starts (the
// uninstaller hands its work to a copy of itself and exits at once) and
// gives its exit code.
DWORD RunSilently(const std::wstring& program, const std::wstring& arguments, bool elevated)
{
    const KernelHandle token(elevated ? nullptr : CreateNonAdministratorToken());
    if (!elevated && !token) {
        ADD_FAILURE() << "no token without Administrators";
        return ~0u;
    }
    const ChildResult result = RunChildTree(program, arguments, token.get());
    EXPECT_TRUE(result.started) << Utf8(program) << ": error " << result.startError;
    EXPECT_TRUE(result.treeEnded) << Utf8(program) << " left processes running";
    return result.exitCode;
}

// A value of the entry, or "<missing>" (which no written value is).
std::wstring ReadString(HKEY root, const wchar_t* name)
{
    wchar_t value[1024] = L"";
    DWORD size = sizeof value;
    if (RegGetValueW(root, kUninstallKey.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return L"<missing>";
    }
    return value;
}

DWORD ReadNumber(HKEY root, const wchar_t* name)
{
    DWORD value = ~0u;
    DWORD size = sizeof value;
    RegGetValueW(root, kUninstallKey.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

// The subkeys of the root's Uninstall key that are entries of KZM.
std::set<std::wstring> ProductEntries(HKEY root)
{
    std::set<std::wstring> names;
    const OpenedKey keys(root, kUninstallKeys, KEY_READ);
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = ARRAYSIZE(name);
        if (!keys || RegEnumKeyExW(keys.get(), index, name, &length, nullptr, nullptr, nullptr,
                                   nullptr) != ERROR_SUCCESS) {
            break;
        }
        wchar_t displayName[256] = L"";
        DWORD size = sizeof displayName;
        if (RegGetValueW(keys.get(), name, L"DisplayName", RRF_RT_REG_SZ, nullptr, displayName,
                         &size) == ERROR_SUCCESS &&
            std::wstring(displayName).rfind(L"KZM", 0) == 0) {
            names.insert(name);
        }
    }
    return names;
}

// The bytes of every file below `folder`.
ULONGLONG TreeBytes(const std::wstring& folder)
{
    ULONGLONG total = 0;
    for (const std::wstring& entry : SnapshotTree(folder)) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (entry.back() != L'\\' &&
            GetFileAttributesExW((folder + L"\\" + entry).c_str(), GetFileExInfoStandard, &data)) {
            total += (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        }
    }
    return total;
}

// The entry of a release of `version` at `root`, as Add/Remove Programs
// reads it, in `mode`'s registry root and only there.
void ExpectUninstallEntry(Mode mode, const std::wstring& root, const std::wstring& version)
{
    const HKEY at = EntryRoot(mode);
    const std::wstring modeOption = mode == Mode::AllUsers ? L"/AllUsers" : L"/CurrentUser";
    const std::wstring copy = L"%TEMP%\\kzm-18-uninstall.exe";
    EXPECT_EQ(std::set<std::wstring>{L"Quorl KZM 18"}, ProductEntries(at));
    EXPECT_EQ(std::set<std::wstring>{}, ProductEntries(OtherEntryRoot(mode)));
    EXPECT_EQ(L"KZM " + version, ReadString(at, L"DisplayName"));
    EXPECT_EQ(version, ReadString(at, L"DisplayVersion"));
    EXPECT_EQ(L"QUORL", ReadString(at, L"Publisher"));
    EXPECT_EQ(root, ReadString(at, L"InstallLocation"));
    EXPECT_EQ(root + L"\\KZM\\share\\images\\kzm.ico", ReadString(at, L"DisplayIcon"));
    EXPECT_TRUE(FileExists(ReadString(at, L"DisplayIcon")));
    EXPECT_EQ(L"\"" + root + L"\\uninstall.exe\" " + modeOption,
              ReadString(at, L"UninstallString"));
    EXPECT_EQ(L"\"" + SpecialFolder(CSIDL_SYSTEM) + L"\\cmd.exe\" /d /c \"copy /y \"" + root +
                  L"\\uninstall.exe\" \"" + copy + L"\" >nul && \"" + copy + L"\" " + modeOption +
                  L" /S _?=" + root + L"\"",
              ReadString(at, L"QuietUninstallString"));
    EXPECT_EQ(1u, ReadNumber(at, L"NoModify"));
    EXPECT_EQ(1u, ReadNumber(at, L"NoRepair"));
    // In KiB, of the tree as installed.
    EXPECT_NEAR(static_cast<double>(TreeBytes(root)) / 1024, ReadNumber(at, L"EstimatedSize"), 1.0);
}

// Runs the entry's quiet uninstall command as a deployment tool does: it
// waits for that process alone, and whatever the command removes must be
// gone when it returns.
DWORD UninstallFromEntry(Mode mode, bool elevated)
{
    const std::wstring command = ReadString(EntryRoot(mode), L"QuietUninstallString");
    const size_t end = command.find(L'"', 1);
    if (command.empty() || command[0] != L'"' || end == std::wstring::npos) {
        ADD_FAILURE() << "QuietUninstallString: " << Utf8(command);
        return ~0u;
    }
    const KernelHandle token(elevated ? nullptr : CreateNonAdministratorToken());
    if (!elevated && !token) {
        ADD_FAILURE() << "no token without Administrators";
        return ~0u;
    }
    const ChildResult result =
        RunChild(command.substr(1, end - 1), command.substr(end + 2), token.get());
    EXPECT_TRUE(result.started) << Utf8(command) << ": error " << result.startError;
    return result.exitCode;
}

// Where a run that was given no /LOG= leaves its log.
std::wstring DefaultLog(const wchar_t* name)
{
    wchar_t temp[MAX_PATH + 1] = L"";
    GetTempPathW(ARRAYSIZE(temp), temp);
    return temp + std::wstring(name);
}

// The sample release and the uninstaller beside it.
std::set<std::wstring> InstalledTree()
{
    std::set<std::wstring> tree = SampleReleaseFiles();
    tree.insert(L"uninstall.exe");
    return tree;
}

// A Programs folder, and what of it this test may change: the release's
// folder goes however the test ends, and another release's folder with
// links of the same names stands beside it throughout.
class ProgramsFolder {
public:
    explicit ProgramsFolder(std::wstring path)
        : path_(std::move(path)), release_(path_ + L"\\" + kFolderName),
          neighbour_(path_ + L"\\" + kFolderName + L" Extras")
    {
        MakeDirectories(neighbour_.path() + L"\\KZM");
        WriteFileBytes(neighbour_.path() + L"\\KZM\\KZM " + kVersion + L".lnk", "not ours");
        before_ = SnapshotTree(path_);
    }
    const std::wstring& release() const { return release_.path(); }
    void ExpectAsBefore() const
    {
        EXPECT_EQ(before_, SnapshotTree(path_)) << Utf8(path_) << " now holds:\n"
                                                << DescribeEntries(SnapshotTree(path_));
    }
    // As before, with the release's two links added and nothing else.
    void ExpectLinksAdded(const std::wstring& root) const
    {
        std::set<std::wstring> expected = before_;
        expected.insert(kFolderName + L"\\");
        for (const std::wstring& entry : ProductLinkNames(L" " + kVersion)) {
            expected.insert(kFolderName + L"\\" + entry);
        }
        EXPECT_EQ(expected, SnapshotTree(path_)) << Utf8(path_) << " now holds:\n"
                                                 << DescribeEntries(SnapshotTree(path_));
        ExpectProductLinks(release() + L"\\KZM", L" " + kVersion, root);
    }

private:
    std::wstring path_;
    OwnedTree release_;
    OwnedTree neighbour_;
    std::set<std::wstring> before_;
};

// Everything a case may leave behind, gone when it ends.
struct InstallScope {
    ProgramsFolder common{CommonProgramsFolder()};
    ProgramsFolder user{UserProgramsFolder()};
    RemovedKey machineEntry{HKEY_LOCAL_MACHINE, kUninstallKey};
    RemovedKey userEntry{HKEY_CURRENT_USER, kUninstallKey};
    OwnedTree machineDefault{Parent(DefaultRoot(Mode::AllUsers))};
    OwnedTree userDefault{Parent(DefaultRoot(Mode::CurrentUser))};
    // Blanks in the root: the installer and the programs quote it.
    TemporaryFolder temp{L"nsis"};
    std::wstring givenRoot = temp.path() + L"\\Quorl\\Release 18";
};

using InstallerTest = ComTest;

TEST_F(InstallerTest, InstallsTheLinksAndTheEntryAndUninstallsThemWithTheirFoldersOnly)
{
    // /D=<root>, /D= below a folder not named Quorl, or the mode's default
    enum Root { kGivenRoot, kOtherMakersRoot, kDefaultRoot };
    enum Uninstall { kFromEntry, kUninstallerAlone };  // the entry's command, or just /S
    struct Case {
        const char* name;
        bool creatorStarts;  // else the installer holds bytes that are no program
        Mode mode;
        bool elevated;
        Root root;
        bool userFile;  // one of the user's in the tree at uninstall
        Uninstall uninstall;
        const wchar_t* log;  // a /LOG= file name in the case's folder, else the default
    };
    // The programs choose the Programs folder by their own elevation, not by
    // the installer's mode: an administrator's install for the current user
    // gets the links in the common folder (README, "Starting the programs
    // from an installer"), and the remover, started the same way, finds them
    // there. The tokens are those Windows gives this installer, which asks
    // for the highest available level: an administrator's is elevated (this
    // test's own), in either mode; "not elevated" is a user who is no
    // administrator (a token with Administrators deny-only stands in). An
    // administrator's token without elevation never runs it. Platform
    // difference: Wine never refuses such a token a program that asks for
    // the highest available level, where Windows answers CreateProcess with
    // ERROR_ELEVATION_REQUIRED, so on Wine the test cannot tell the two ways
    // of starting apart.
    const Case cases[] = {
        {"for all users; the user's file keeps the folders", true, Mode::AllUsers, true,
         kDefaultRoot, true, kFromEntry, nullptr},
        {"for the current user, not elevated", true, Mode::CurrentUser, false, kGivenRoot, false,
         kFromEntry, nullptr},
        {"for the current user, elevated; the uninstaller finds the mode itself", true,
         Mode::CurrentUser, true, kDefaultRoot, false, kUninstallerAlone, nullptr},
        {"for all users, below a folder of another name, which stays", true, Mode::AllUsers, true,
         kOtherMakersRoot, false, kFromEntry, nullptr},
        {"for all users, a creator that cannot start", false, Mode::AllUsers, true, kGivenRoot,
         false, kFromEntry, nullptr},
        {"for the current user, a creator that cannot start, with /LOG=", false, Mode::CurrentUser,
         false, kGivenRoot, false, kFromEntry, L"setup.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InstallScope scope;
        const ProgramsFolder& programs = c.elevated ? scope.common : scope.user;
        const ProgramsFolder& other = c.elevated ? scope.user : scope.common;
        const std::wstring root = c.root == kGivenRoot ? scope.givenRoot
                                  : c.root == kOtherMakersRoot
                                      ? scope.temp.path() + L"\\Vendor\\Release 18"
                                      : DefaultRoot(c.mode);
        const std::wstring log =
            c.log ? scope.temp.path() + L"\\" + c.log : DefaultLog(L"kzm-setup.log");
        DeleteFileW(log.c_str());

        // NSIS takes the folder unquoted and last. The command line is
        // composed here and reaches the installer as written; started from a
        // Unix shell through the Wine loader instead, an argument holding a
        // blank arrives quoted whole ("/D=C:\...\Release 18"), and NSIS
        // then ignores it and installs to its default folder.
        const std::wstring arguments = L"/S " + ModeOption(c.mode) +
                                       (c.log ? L" /LOG=\"" + log + L"\"" : L"") +
                                       (c.root != kDefaultRoot ? L" /D=" + root : L"");
        const wchar_t* installer =
            c.creatorStarts ? L"kzm-setup.exe" : L"kzm-setup-unstartable.exe";
        EXPECT_EQ(c.creatorStarts ? 0u : kMenuProgramFailed,
                  RunSilently(BuiltProgram(installer), arguments, c.elevated));
        // A silent run shows nothing: its log says why the links are missing.
        const std::string logged = ReadFileBytes(log);
        EXPECT_EQ(!c.creatorStarts,
                  logged.find("CreateMenuShortcuts.exe could not be started from " + Utf8(root) +
                              "\\KZM\\bin\\tools\\setup") != std::string::npos)
            << Utf8(log) << ":\n"
            << logged;

        EXPECT_EQ(InstalledTree(), SnapshotTree(root));
        if (c.creatorStarts) {
            programs.ExpectLinksAdded(root);
        } else {
            programs.ExpectAsBefore();
        }
        other.ExpectAsBefore();
        ExpectUninstallEntry(c.mode, root, kVersion);

        if (c.userFile) {
            WriteFileBytes(root + L"\\KZM\\examples\\notes.txt", "mine");
        }
        EXPECT_EQ(0u, c.uninstall == kFromEntry
                          ? UninstallFromEntry(c.mode, c.elevated)
                          : RunSilently(root + L"\\uninstall.exe", L"/S", c.elevated));

        programs.ExpectAsBefore();
        other.ExpectAsBefore();
        EXPECT_EQ(std::set<std::wstring>{}, ProductEntries(HKEY_LOCAL_MACHINE));
        EXPECT_EQ(std::set<std::wstring>{}, ProductEntries(HKEY_CURRENT_USER));
        if (c.userFile) {
            EXPECT_EQ(
                (std::set<std::wstring>{L"KZM\\", L"KZM\\examples\\", L"KZM\\examples\\notes.txt"}),
                SnapshotTree(root));
            EXPECT_EQ("mine", ReadFileBytes(root + L"\\KZM\\examples\\notes.txt"));
        } else if (c.root == kOtherMakersRoot) {
            EXPECT_FALSE(DirectoryExists(root));
            EXPECT_TRUE(DirectoryExists(Parent(root))) << "a folder not the maker's goes";
        } else {
            EXPECT_FALSE(DirectoryExists(root));
            EXPECT_FALSE(DirectoryExists(Parent(root))) << "the empty maker's folder stays";
        }
    }
}

TEST_F(InstallerTest, ASilentRunForAllUsersWithoutElevationEndsAtOnceAndChangesNothing)
{
    const InstallScope scope;
    const std::wstring& root = scope.givenRoot;
    EXPECT_EQ(kElevationRequired,
              RunSilently(BuiltProgram(L"kzm-setup.exe"), L"/S /ALLUSERS /D=" + root, false));
    EXPECT_FALSE(DirectoryExists(root));
    EXPECT_EQ(std::set<std::wstring>{}, ProductEntries(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(std::set<std::wstring>{}, ProductEntries(HKEY_CURRENT_USER));
    scope.common.ExpectAsBefore();
    scope.user.ExpectAsBefore();

    // The same for the uninstaller of a release installed for all users,
    // whose entry's command runs it in place and so hands on its exit code.
    ASSERT_EQ(0u, RunSilently(BuiltProgram(L"kzm-setup.exe"), L"/S /ALLUSERS /D=" + root, true));
    EXPECT_EQ(kElevationRequired, UninstallFromEntry(Mode::AllUsers, false));
    EXPECT_EQ(InstalledTree(), SnapshotTree(root));
    scope.common.ExpectLinksAdded(root);
    ExpectUninstallEntry(Mode::AllUsers, root, kVersion);
}

std::wstring OlderInstaller()
{
    return BuiltProgram((L"kzm-setup-" + kOlderVersion + L".exe").c_str());
}

TEST_F(InstallerTest, ANewerReleaseRemovesTheInstalledOneWithItsOwnUninstallerFirst)
{
    struct Case {
        const char* name;
        Mode mode;
        bool elevated;
        bool moved;  // the newer release to another folder, else to the installed one's
    };
    const Case cases[] = {
        {"for all users", Mode::AllUsers, true, false},
        {"for the current user, not elevated", Mode::CurrentUser, false, false},
        {"for all users, to another folder", Mode::AllUsers, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InstallScope scope;
        const ProgramsFolder& programs = c.elevated ? scope.common : scope.user;
        const ProgramsFolder& other = c.elevated ? scope.user : scope.common;
        const std::wstring& olderRoot = scope.givenRoot;
        const TemporaryFolder elsewhere(L"nsis-moved");
        const std::wstring root = c.moved ? elsewhere.path() + L"\\Quorl\\Release 18" : olderRoot;

        EXPECT_EQ(0u, RunSilently(OlderInstaller(),
                                  L"/S " + ModeOption(c.mode) + L" /D=" + olderRoot, c.elevated));
        ASSERT_EQ(ProductLinkNames(L" " + kOlderVersion), SnapshotTree(programs.release()));
        ASSERT_EQ(kOlderVersion, ReadString(EntryRoot(c.mode), L"DisplayVersion"));

        // Without /D=, the installed release names the folder.
        EXPECT_EQ(0u, RunSilently(BuiltProgram(L"kzm-setup.exe"),
                                  L"/S " + ModeOption(c.mode) + (c.moved ? L" /D=" + root : L""),
                                  c.elevated));

        EXPECT_EQ(InstalledTree(), SnapshotTree(root));
        if (c.moved) {
            EXPECT_FALSE(DirectoryExists(Parent(olderRoot))) << "the older release's folders stay";
        }
        EXPECT_FALSE(DirectoryExists(DefaultRoot(c.mode)));
        programs.ExpectLinksAdded(root);
        other.ExpectAsBefore();
        ExpectUninstallEntry(c.mode, root, kVersion);

        EXPECT_EQ(0u, UninstallFromEntry(c.mode, c.elevated));
        programs.ExpectAsBefore();
        EXPECT_EQ(std::set<std::wstring>{}, ProductEntries(EntryRoot(c.mode)));
        EXPECT_FALSE(DirectoryExists(Parent(root)));
    }
}

TEST_F(InstallerTest, AnInstalledReleaseThatCannotBeRemovedStopsTheNewerOneBeforeItChangesAnything)
{
    const std::string idle = ReadFileBytes(BuiltProgram(L"idle_program.exe"));
    ASSERT_FALSE(idle.empty());
    const struct {
        const char* name;
        std::string uninstaller;
        const char* logged;
    } cases[] = {
        {"an uninstaller that no longer starts", "damaged", "could not be started"},
        {"an uninstaller that starts and removes nothing", idle, "was not removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InstallScope scope;
        const std::wstring& root = scope.givenRoot;
        EXPECT_EQ(0u, RunSilently(OlderInstaller(), L"/S /ALLUSERS /D=" + root, true));
        ASSERT_TRUE(WriteFileBytes(root + L"\\uninstall.exe", c.uninstaller));
        const std::set<std::wstring> links = SnapshotTree(scope.common.release());
        ASSERT_EQ(ProductLinkNames(L" " + kOlderVersion), links);

        // NSIS's exit code for an install that the script aborted.
        EXPECT_EQ(2u, RunSilently(BuiltProgram(L"kzm-setup.exe"), L"/S /ALLUSERS", true));

        EXPECT_EQ(InstalledTree(), SnapshotTree(root));
        EXPECT_TRUE(c.uninstaller == ReadFileBytes(root + L"\\uninstall.exe"))
            << "the older uninstaller was replaced";
        EXPECT_EQ(kOlderVersion, ReadString(HKEY_LOCAL_MACHINE, L"DisplayVersion"));
        EXPECT_EQ(links, SnapshotTree(scope.common.release()));
        EXPECT_FALSE(DirectoryExists(DefaultRoot(Mode::AllUsers)));
        const std::string logged = ReadFileBytes(DefaultLog(L"kzm-setup.log"));
        EXPECT_NE(std::string::npos, logged.find(c.logged)) << logged;
    }
}

TEST_F(InstallerTest, AReleaseOfTheOtherModeIsRemovedFirstWhereTheRightsAllowAndElseStopsTheInstall)
{
    struct Case {
        const char* name;
        Mode olderMode;
        Mode mode;
        bool elevated;  // the newer installer's token; the older one ran elevated
    };
    // The tokens Windows gives this installer: an administrator's elevated
    // in either mode, and that of a user who is no administrator, who can
    // install only for the current user. Both of an administrator's releases
    // have their links in the common folder.
    const Case cases[] = {
        {"for all users, then for the current user by an administrator", Mode::AllUsers,
         Mode::CurrentUser, true},
        {"for the current user, then for all users", Mode::CurrentUser, Mode::AllUsers, true},
        {"for all users, then for the current user by a user without the rights", Mode::AllUsers,
         Mode::CurrentUser, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InstallScope scope;
        const std::wstring& olderRoot = scope.givenRoot;
        ASSERT_EQ(0u, RunSilently(OlderInstaller(),
                                  L"/S " + ModeOption(c.olderMode) + L" /D=" + olderRoot, true));
        const std::set<std::wstring> olderLinks = SnapshotTree(scope.common.release());
        ASSERT_EQ(ProductLinkNames(L" " + kOlderVersion), olderLinks);

        const DWORD exitCode =
            RunSilently(BuiltProgram(L"kzm-setup.exe"), L"/S " + ModeOption(c.mode), c.elevated);

        scope.user.ExpectAsBefore();
        if (!c.elevated) {
            EXPECT_EQ(kElevationRequired, exitCode);
            EXPECT_EQ(InstalledTree(), SnapshotTree(olderRoot));
            EXPECT_EQ(olderLinks, SnapshotTree(scope.common.release()));
            ExpectUninstallEntry(c.olderMode, olderRoot, kOlderVersion);
            EXPECT_FALSE(DirectoryExists(DefaultRoot(c.mode)));
            const std::string logged = ReadFileBytes(DefaultLog(L"kzm-setup.log"));
            EXPECT_NE(std::string::npos,
                      logged.find("installed for all users in " + Utf8(olderRoot)))
                << logged;
            continue;
        }
        EXPECT_EQ(0u, exitCode);
        EXPECT_FALSE(DirectoryExists(Parent(olderRoot))) << "the older release's folders stay";
        const std::wstring root = DefaultRoot(c.mode);
        EXPECT_EQ(InstalledTree(), SnapshotTree(root));
        scope.common.ExpectLinksAdded(root);
        ExpectUninstallEntry(c.mode, root, kVersion);
    }
}

// A copy of the release tree at `from`, file by file.
void CopyTree(const std::wstring& from, const std::wstring& to)
{
    for (const std::wstring& entry : SnapshotTree(from)) {
        if (entry.back() == L'\\') {
            MakeDirectories(to + L"\\" + entry);
        } else {
            MakeDirectories(Parent(to + L"\\" + entry));
            CopyFileW((from + L"\\" + entry).c_str(), (to + L"\\" + entry).c_str(), TRUE);
        }
    }
}

TEST_F(InstallerTest, TheUninstallerOfATreeTheEntryDoesNotNameRemovesThatTreeAndLeavesTheEntry)
{
    const InstallScope scope;
    const std::wstring& listed = scope.givenRoot;
    const TemporaryFolder elsewhere(L"nsis-copy");
    const std::wstring copy = elsewhere.path() + L"\\Quorl\\Release 18";
    ASSERT_EQ(0u, RunSilently(BuiltProgram(L"kzm-setup.exe"), L"/S /ALLUSERS /D=" + listed, true));
    CopyTree(listed, copy);
    ASSERT_EQ(InstalledTree(), SnapshotTree(copy));

    // Run from elsewhere, as the entry's quiet command runs an uninstaller.
    const std::wstring uninstaller = elsewhere.path() + L"\\uninstall.exe";
    ASSERT_TRUE(CopyFileW((copy + L"\\uninstall.exe").c_str(), uninstaller.c_str(), TRUE));
    EXPECT_EQ(0u, RunSilently(uninstaller, L"/S /AllUsers _?=" + copy, true));

    EXPECT_FALSE(DirectoryExists(Parent(copy)));
    EXPECT_EQ(InstalledTree(), SnapshotTree(listed));
    EXPECT_EQ(listed, ReadString(HKEY_LOCAL_MACHINE, L"InstallLocation"));
}

// osslsigncode's check of a signed program against the test's certificate
// as the only trusted root.
bool SignatureVerifies(const std::wstring& program)
{
    const ChildResult result = RunUnixProgram({"osslsigncode", "verify", "-CAfile",
                                               UnixPathOf(BuiltProgram(L"kzm-signing-test.pem")),
                                               "-in", UnixPathOf(program)});
    EXPECT_TRUE(result.started);
    return result.started && result.exitCode == 0;
}

TEST_F(InstallerTest, ASignedBuildsInstallerUninstallerAndProgramsVerify)
{
    // Platform difference: the signed build needs osslsigncode, which only
    // the Linux build machine has, and the test runs it from Wine; on
    // Windows, signtool verify /pa with the certificate installed as a root
    // would take its place.
    if (!RunningOnWine() || !FileExists(BuiltProgram(L"kzm-setup-signed.exe"))) {
        GTEST_SKIP() << "no signed build";
    }
    const InstallScope scope;
    const std::wstring& root = scope.givenRoot;
    EXPECT_TRUE(SignatureVerifies(BuiltProgram(L"kzm-setup-signed.exe")));
    EXPECT_FALSE(SignatureVerifies(BuiltProgram(L"kzm-setup.exe"))) << "an unsigned build verifies";

    ASSERT_EQ(0u,
              RunSilently(BuiltProgram(L"kzm-setup-signed.exe"), L"/S /ALLUSERS /D=" + root, true));
    scope.common.ExpectLinksAdded(root);
    EXPECT_TRUE(SignatureVerifies(root + L"\\uninstall.exe"));
    EXPECT_TRUE(SignatureVerifies(root + L"\\KZM\\bin\\tools\\setup\\CreateMenuShortcuts.exe"));
    EXPECT_TRUE(SignatureVerifies(root + L"\\KZM\\bin\\tools\\setup\\RemoveMenuShortcuts.exe"));

    EXPECT_EQ(0u, UninstallFromEntry(Mode::AllUsers, true));
    scope.common.ExpectAsBefore();
    EXPECT_FALSE(DirectoryExists(Parent(root)));
}

}  // namespace
