// The example NSIS installer as a packager builds it from examples/nsis:
// installed and uninstalled silently in both of its modes, elevated and
// not, its links and its Add/Remove Programs entry read back, everything
// around them checked to survive; and a newer release installed over an
// older one.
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

std::wstring SpecialFolder(int csidl)
{
    wchar_t path[MAX_PATH + 1] = L"";
    SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
    return path;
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
    const std::wstring uninstaller = L"\"" + root + L"\\uninstall.exe\" " +
        (mode == Mode::AllUsers ? L"/AllUsers" : L"/CurrentUser");
    EXPECT_EQ(std::set<std::wstring>{L"Quorl KZM 18"}, ProductEntries(at));
    EXPECT_EQ(std::set<std::wstring>{}, ProductEntries(OtherEntryRoot(mode)));
    EXPECT_EQ(L"KZM " + version, ReadString(at, L"DisplayName"));
    EXPECT_EQ(version, ReadString(at, L"DisplayVersion"));
    EXPECT_EQ(L"QUORL", ReadString(at, L"Publisher"));
    EXPECT_EQ(root, ReadString(at, L"InstallLocation"));
    EXPECT_EQ(root + L"\\KZM\\share\\images\\kzm.ico", ReadString(at, L"DisplayIcon"));
    EXPECT_TRUE(FileExists(ReadString(at, L"DisplayIcon")));
    EXPECT_EQ(uninstaller, ReadString(at, L"UninstallString"));
    EXPECT_EQ(uninstaller + L" /S", ReadString(at, L"QuietUninstallString"));
    EXPECT_EQ(1u, ReadNumber(at, L"NoModify"));
    EXPECT_EQ(1u, ReadNumber(at, L"NoRepair"));
    // In KiB, of the tree as installed.
    EXPECT_NEAR(static_cast<double>(TreeBytes(root)) / 1024, ReadNumber(at, L"EstimatedSize"), 1.0);
}

// Runs the entry's quiet uninstall command as Add/Remove Programs would.
DWORD UninstallFromEntry(Mode mode, bool elevated)
{
    const std::wstring command = ReadString(EntryRoot(mode), L"QuietUninstallString");
    const size_t end = command.find(L'"', 1);
    if (command.empty() || command[0] != L'"' || end == std::wstring::npos) {
        ADD_FAILURE() << "QuietUninstallString: " << Utf8(command);
        return ~0u;
    }
    return RunSilently(command.substr(1, end - 1), command.substr(end + 2), elevated);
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
    enum Root { kGivenRoot, kDefaultRoot };        // /D=<root>, or the mode's default folder
    enum Uninstall { kFromEntry, kUninstallerAlone };  // the entry's command, or just /S
    struct Case {
        const char* name;
        bool creatorStarts;  // else the installer holds bytes that are no program
        Mode mode;
        bool elevated;
        Root root;
        bool userFile;  // one of the user's in the tree at uninstall
        Uninstall uninstall;
    };
    // The programs choose the Programs folder by their own elevation, not by
    // the installer's mode: an elevated administrator's install for the
    // current user gets the links in the common folder (README, "Starting
    // the programs from an installer"), and the remover, started the same
    // way, finds them there. Platform difference: Wine never refuses a token
    // of an administrator without elevation a program that asks for the
    // highest available level, where Windows answers CreateProcess with
    // ERROR_ELEVATION_REQUIRED, so on Wine the test cannot tell the two ways
    // of starting apart.
    const Case cases[] = {
        {"for all users; the user's file keeps the folders", true, Mode::AllUsers, true,
         kDefaultRoot, true, kFromEntry},
        {"for the current user, not elevated", true, Mode::CurrentUser, false, kGivenRoot, false,
         kFromEntry},
        {"for the current user, elevated; the uninstaller finds the mode itself", true,
         Mode::CurrentUser, true, kDefaultRoot, false, kUninstallerAlone},
        {"for all users, a creator that cannot start", false, Mode::AllUsers, true, kGivenRoot,
         false, kFromEntry},
        {"for the current user, a creator that cannot start", false, Mode::CurrentUser, false,
         kGivenRoot, false, kFromEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InstallScope scope;
        const ProgramsFolder& programs = c.elevated ? scope.common : scope.user;
        const ProgramsFolder& other = c.elevated ? scope.user : scope.common;
        const std::wstring root = c.root == kGivenRoot ? scope.givenRoot : DefaultRoot(c.mode);

        // NSIS takes the folder unquoted and last. The command line is
        // composed here and reaches the installer as written; started from a
        // Unix shell through the Wine loader instead, an argument holding a
        // blank arrives quoted whole ("/D=C:\...\Release 18"), and NSIS
        // then ignores it and installs to its default folder.
        const std::wstring arguments =
            L"/S " + ModeOption(c.mode) + (c.root == kGivenRoot ? L" /D=" + root : L"");
        const wchar_t* installer =
            c.creatorStarts ? L"kzm-setup.exe" : L"kzm-setup-unstartable.exe";
        EXPECT_EQ(c.creatorStarts ? 0u : kMenuProgramFailed,
                  RunSilently(BuiltProgram(installer), arguments, c.elevated));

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
        EXPECT_EQ(0u, c.uninstall == kFromEntry ? UninstallFromEntry(c.mode, c.elevated)
                                  : RunSilently(root + L"\\uninstall.exe", L"/S", c.elevated));

        programs.ExpectAsBefore();
        other.ExpectAsBefore();
        EXPECT_EQ(std::set<std::wstring>{}, ProductEntries(HKEY_LOCAL_MACHINE));
        EXPECT_EQ(std::set<std::wstring>{}, ProductEntries(HKEY_CURRENT_USER));
        if (c.userFile) {
            EXPECT_EQ((std::set<std::wstring>{L"KZM\\", L"KZM\\examples\\",
                                              L"KZM\\examples\\notes.txt"}),
                      SnapshotTree(root));
            EXPECT_EQ("mine", ReadFileBytes(root + L"\\KZM\\examples\\notes.txt"));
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

    // The same for the uninstaller of a release installed for all users.
    // Its exit code is that of the starter, which hands the run to a copy
    // of itself in the temporary folder and ends with 0; the copy's code
    // reaches only a caller that passes _?=.
    ASSERT_EQ(0u, RunSilently(BuiltProgram(L"kzm-setup.exe"), L"/S /ALLUSERS /D=" + root, true));
    UninstallFromEntry(Mode::AllUsers, false);
    EXPECT_EQ(kElevationRequired,
              RunSilently(root + L"\\uninstall.exe", L"/S /AllUsers _?=" + root, false));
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
    const InstallScope scope;
    const std::wstring& root = scope.givenRoot;
    EXPECT_EQ(0u, RunSilently(OlderInstaller(), L"/S /ALLUSERS /D=" + root, true));
    // An uninstaller that no longer starts.
    ASSERT_TRUE(WriteFileBytes(root + L"\\uninstall.exe", "damaged"));
    const std::set<std::wstring> links = SnapshotTree(scope.common.release());
    ASSERT_EQ(ProductLinkNames(L" " + kOlderVersion), links);

    // NSIS's exit code for an install that the script aborted.
    EXPECT_EQ(2u, RunSilently(BuiltProgram(L"kzm-setup.exe"), L"/S /ALLUSERS", true));

    EXPECT_EQ(InstalledTree(), SnapshotTree(root));
    EXPECT_EQ("damaged", ReadFileBytes(root + L"\\uninstall.exe"));
    EXPECT_EQ(kOlderVersion, ReadString(HKEY_LOCAL_MACHINE, L"DisplayVersion"));
    EXPECT_EQ(links, SnapshotTree(scope.common.release()));
}

}  // namespace
