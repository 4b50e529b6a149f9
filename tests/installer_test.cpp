// The example NSIS installer as a packager builds it from examples/nsis:
// installed and uninstalled silently, elevated and per user, its links read
// back and everything around them checked to survive.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "com_test.h"
#include "files.h"
#include "handles.h"
#include "processes.h"
#include "product_links.h"
#include "start_menu.h"

namespace {

// What the sample release's relinfo.xml names.
const std::wstring kFolderName = L"Quorl 18";
const std::wstring kSuffix = L" 18.1";

// Runs an installer or uninstaller and waits for every process it starts:
// the uninstaller hands its work to a copy of itself and exits at once.
void RunSilently(const std::wstring& program, const std::wstring& arguments, bool elevated)
{
    const KernelHandle token(elevated ? nullptr : CreateNonAdministratorToken());
    ASSERT_TRUE(elevated || token);
    const ChildResult result = RunChildTree(program, arguments, token.get());
    ASSERT_TRUE(result.started) << Utf8(program);
    EXPECT_TRUE(result.treeEnded) << Utf8(program) << " left processes running";
    EXPECT_EQ(0u, result.exitCode) << Utf8(program);
}

using InstallerTest = ComTest;

TEST_F(InstallerTest, InstallsTheLinksAndUninstallsThemWithTheirFoldersOnly)
{
    struct Case {
        const char* name;
        const wchar_t* installer;  // built next to this test
        bool elevated;
    };
    // The elevated installer starts the programs with CreateProcess, the
    // per-user one with ShellExecuteEx; it runs with a token of an
    // administrator without elevation. Platform difference: Wine never
    // refuses such a token a program that asks for the highest available
    // level, where Windows answers CreateProcess with ERROR_ELEVATION_REQUIRED,
    // so on Wine the test cannot tell the two ways of starting apart.
    const Case cases[] = {
        {"elevated, common Programs", L"kzm-setup-elevated.exe", true},
        {"per user, the user's Programs", L"kzm-setup-per-user.exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring programs = c.elevated ? CommonProgramsFolder() : UserProgramsFolder();
        const std::wstring other = c.elevated ? UserProgramsFolder() : CommonProgramsFolder();
        // Whatever becomes of the uninstaller, nothing of the release stays.
        const OwnedTree release(programs + L"\\" + kFolderName);
        const OwnedTree misplaced(other + L"\\" + kFolderName);
        // Another release's folder with links of the same names, beside ours.
        const OwnedTree neighbour(programs + L"\\" + kFolderName + L" Extras");
        MakeDirectories(neighbour.path() + L"\\KZM");
        WriteFileBytes(neighbour.path() + L"\\KZM\\KZM" + kSuffix + L".lnk", "not ours");
        const std::set<std::wstring> programsBefore = SnapshotTree(programs);
        const std::set<std::wstring> otherBefore = SnapshotTree(other);

        // Blanks in the root: the installer and the programs quote it.
        const TemporaryFolder temp(L"nsis");
        const std::wstring root = temp.path() + L"\\Quorl\\Release 18";
        // NSIS takes the folder unquoted and last. The command line is
        // composed here and reaches the installer as written; started from a
        // Unix shell through the Wine loader instead, an argument holding a
        // blank arrives quoted whole ("/D=C:\...\Release 18"), and NSIS
        // then ignores it and installs to its default folder.
        RunSilently(BuiltProgram(c.installer), L"/S /D=" + root, c.elevated);

        EXPECT_EQ((std::set<std::wstring>{
                      L"KZM\\", L"KZM\\bin\\", L"KZM\\bin\\tools\\", L"KZM\\bin\\tools\\setup\\",
                      L"KZM\\bin\\tools\\setup\\CreateMenuShortcuts.exe",
                      L"KZM\\bin\\tools\\setup\\RemoveMenuShortcuts.exe", L"KZM\\examples\\",
                      L"KZM\\examples\\README.txt", L"KZM\\share\\", L"KZM\\share\\images\\",
                      L"KZM\\share\\images\\kzm.ico", L"commonfiles\\",
                      L"commonfiles\\globalsettings\\", L"commonfiles\\globalsettings\\relinfo.xml",
                      L"uninstall.exe"}),
                  SnapshotTree(root));
        EXPECT_EQ(ProductLinkNames(kSuffix), SnapshotTree(release.path()));
        ExpectProductLinks(release.path() + L"\\KZM", kSuffix, root);
        EXPECT_EQ(otherBefore, SnapshotTree(other)) << "the other Programs folder got:\n"
                                                    << DescribeEntries(SnapshotTree(other));

        // The user's own file in the release tree outlives the uninstaller.
        WriteFileBytes(root + L"\\KZM\\examples\\notes.txt", "mine");
        RunSilently(root + L"\\uninstall.exe", L"/S", c.elevated);

        EXPECT_EQ(programsBefore, SnapshotTree(programs)) << "now there:\n"
                                                          << DescribeEntries(SnapshotTree(programs));
        EXPECT_EQ(otherBefore, SnapshotTree(other));
        EXPECT_EQ((std::set<std::wstring>{L"KZM\\", L"KZM\\examples\\", L"KZM\\examples\\notes.txt"}),
                  SnapshotTree(root));
        EXPECT_EQ("mine", ReadFileBytes(root + L"\\KZM\\examples\\notes.txt"));
    }
}

}  // namespace
