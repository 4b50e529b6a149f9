// The example Windows Installer package as a packager builds it from
// examples/msi with wixl: installed, repaired, upgraded, rolled back and
// removed silently by the platform's msiexec, per machine, its links read
// back and everything around them checked to survive.
#include <windows.h>
#include <msi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "com_test.h"
#include "files.h"
#include "processes.h"
#include "product_links.h"
#include "start_menu.h"

namespace {

// What the sample release's relinfo.xml names; the older package's differs
// in its revision only.
const std::wstring kFolderName = L"Quorl 18";
const std::wstring kSuffix = L" 18.1";
const std::wstring kOlderSuffix = L" 18.0";
// The UpgradeCode of examples/msi/kzm.wxs, shared by every release.
const wchar_t kUpgradeCode[] = L"{5B0E9C47-3A1D-4F62-8E1B-7C2D9A4F6E30}";

// The Program Files folder of this test's architecture, which is the
// package's: the i686 tree builds a 32-bit package, the x86_64 tree an x64
// one.
std::wstring ProgramFilesFolder()
{
    wchar_t path[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

std::wstring ReleaseRoot()
{
    return ProgramFilesFolder() + L"\\Quorl\\Release 18";
}

// The msiexec of this test's architecture. Platform difference: on Windows
// either one hands the installation to the Windows Installer service; on
// Wine the msiexec process installs by itself, and a 32-bit one installs an
// x64 package as well (seen on Wine 8), so the test takes its own.
std::wstring Msiexec()
{
    wchar_t system[MAX_PATH] = L"";
    GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system) + L"\\msiexec.exe";
}

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

std::wstring Package(const wchar_t* fileName)
{
    return Quoted(BuiltProgram(fileName));
}

// Runs msiexec silently with these arguments, checks its exit code and
// returns its verbose log, which goes into the failure message of a run
// that ended otherwise.
std::string RunMsiexec(const std::wstring& arguments, DWORD expectedExitCode)
{
    const TemporaryFolder temp(L"msi");
    const std::wstring logFile = temp.path() + L"\\msiexec.log";
    const ChildResult result =
        RunChildTree(Msiexec(), arguments + L" /qn /l*v " + Quoted(logFile));
    const std::string log = ReadFileBytes(logFile);
    EXPECT_TRUE(result.started) << Utf8(arguments);
    EXPECT_TRUE(result.treeEnded) << Utf8(arguments) << " left processes running";
    EXPECT_EQ(expectedExitCode, result.exitCode) << Utf8(arguments) << "\n" << log;
    return log;
}

// The product codes of the package's line that the prefix has installed,
// as the installer's registration gives them.
std::vector<std::wstring> InstalledProducts()
{
    std::vector<std::wstring> products;
    wchar_t product[39] = L"";
    for (DWORD index = 0; MsiEnumRelatedProductsW(kUpgradeCode, 0, index, product) == ERROR_SUCCESS;
         ++index) {
        products.push_back(product);
    }
    return products;
}

// The version of each of them.
std::vector<std::wstring> InstalledVersions()
{
    std::vector<std::wstring> versions;
    for (const std::wstring& product : InstalledProducts()) {
        wchar_t version[64] = L"";
        DWORD length = 64;
        MsiGetProductInfoW(product.c_str(), INSTALLPROPERTY_VERSIONSTRING, version, &length);
        versions.push_back(version);
    }
    return versions;
}

// Whatever a test leaves installed of the package's line is removed when
// the object comes and when it goes, so that a test that stopped halfway
// leaves the next a prefix without KZM, and the release's folder below
// Program Files goes too.
class ProductsRemoved {
public:
    ProductsRemoved() { RemoveAll(); }
    ProductsRemoved(const ProductsRemoved&) = delete;
    ProductsRemoved& operator=(const ProductsRemoved&) = delete;
    ~ProductsRemoved() { RemoveAll(); }

private:
    void RemoveAll() const
    {
        for (const std::wstring& product : InstalledProducts()) {
            RunChildTree(Msiexec(), L"/x " + product + L" /qn");
        }
        DeleteTree(folder_);
    }

    std::wstring folder_ = ProgramFilesFolder() + L"\\Quorl";
};

// What stays of the release's folder below Program Files once the package
// is gone. Platform difference: Wine removes the folder of each component
// once empty, but not the emptied folders above it that hold no component,
// which Windows removes too.
std::set<std::wstring> LeftOverFolders()
{
    if (!RunningOnWine()) {
        return {};
    }
    return {L"Release 18\\", L"Release 18\\KZM\\", L"Release 18\\KZM\\bin\\",
            L"Release 18\\KZM\\bin\\tools\\", L"Release 18\\KZM\\share\\",
            L"Release 18\\commonfiles\\"};
}

// The common and the user's Programs folders, with the release's Start Menu
// folder removed from both whatever becomes of the test, and another
// release's folder beside it with a link of the same name as ours.
class MsiTest : public ComTest {
protected:
    MsiTest()
    {
        MakeDirectories(neighbour_.path() + L"\\KZM");
        WriteFileBytes(neighbour_.path() + L"\\KZM\\KZM" + kSuffix + L".lnk", "not ours");
        commonBefore_ = SnapshotTree(common_);
        userBefore_ = SnapshotTree(user_);
    }

    void ExpectUserProgramsUnchanged() const
    {
        EXPECT_EQ(userBefore_, SnapshotTree(user_)) << "the user's Programs folder now holds:\n"
                                                   << DescribeEntries(SnapshotTree(user_));
    }

    // The common Programs folder as before, with `added`.
    void ExpectCommonPrograms(const std::set<std::wstring>& added) const
    {
        std::set<std::wstring> expected = commonBefore_;
        expected.insert(added.begin(), added.end());
        EXPECT_EQ(expected, SnapshotTree(common_)) << "the common Programs folder now holds:\n"
                                                  << DescribeEntries(SnapshotTree(common_));
    }

    // Entries of the common Programs folder for the release's Start Menu
    // folder holding just these links.
    static std::set<std::wstring> ReleaseLinks(const std::wstring& suffix)
    {
        std::set<std::wstring> entries = {kFolderName + L"\\"};
        for (const std::wstring& entry : ProductLinkNames(suffix)) {
            entries.insert(kFolderName + L"\\" + entry);
        }
        return entries;
    }

    const std::wstring common_ = CommonProgramsFolder();
    const std::wstring user_ = UserProgramsFolder();
    const std::wstring release_ = common_ + L"\\" + kFolderName;

private:
    const OwnedTree releaseLinks_{release_};
    const OwnedTree misplacedLinks_{user_ + L"\\" + kFolderName};
    const OwnedTree neighbour_{common_ + L"\\" + kFolderName + L" Extras"};
    // After the folders, so that it goes first: the remover of a release
    // left installed runs while they still stand.
    const ProductsRemoved products_;
    std::set<std::wstring> commonBefore_;
    std::set<std::wstring> userBefore_;
};

TEST_F(MsiTest, InstallsRepairsAndRemovesTheLinks)
{
    const std::wstring package = Package(L"kzm-18.1.msi");
    const std::wstring root = ReleaseRoot();

    // The package's actions are not impersonated: on Windows they run as
    // the system account in the Windows Installer service, elevated, and
    // the links go to the common Programs folder. Platform difference: Wine
    // runs them as the installing user instead, here an administrator, so
    // the links go there too.
    RunMsiexec(L"/i " + package, 0);
    EXPECT_EQ(SampleReleaseFiles(), SnapshotTree(root));
    ExpectCommonPrograms(ReleaseLinks(kSuffix));
    ExpectProductLinks(release_ + L"\\KZM", kSuffix, root);
    ExpectUserProgramsUnchanged();
    EXPECT_EQ(std::vector<std::wstring>{L"18.1.0"}, InstalledVersions());

    // A repair puts back a lost link and a lost file, and removes nothing.
    // Platform difference: Wine's msiexec /f takes the package for a product
    // code and does not take a product code, and fails with 1605 either way;
    // the same repair is asked for through the package's properties.
    DeleteFileW((release_ + L"\\KZM\\KZM" + kSuffix + L".lnk").c_str());
    DeleteFileW((root + L"\\KZM\\examples\\README.txt").c_str());
    RunMsiexec(RunningOnWine() ? L"/i " + package + L" REINSTALL=ALL REINSTALLMODE=a"
                               : L"/fa " + package,
               0);
    EXPECT_EQ(SampleReleaseFiles(), SnapshotTree(root));
    ExpectCommonPrograms(ReleaseLinks(kSuffix));
    ExpectProductLinks(release_ + L"\\KZM", kSuffix, root);
    ExpectUserProgramsUnchanged();

    RunMsiexec(L"/x " + package, 0);
    ExpectCommonPrograms({});
    ExpectUserProgramsUnchanged();
    EXPECT_EQ(LeftOverFolders(), SnapshotTree(ProgramFilesFolder() + L"\\Quorl"));
    EXPECT_TRUE(InstalledVersions().empty());
}

TEST_F(MsiTest, AnUpgradeRemovesTheOlderReleaseBeforeInstalling)
{
    const std::wstring root = ReleaseRoot();
    RunMsiexec(L"/i " + Package(L"kzm-18.0.msi"), 0);
    ExpectCommonPrograms(ReleaseLinks(kOlderSuffix));
    ExpectProductLinks(release_ + L"\\KZM", kOlderSuffix, root);
    // Another file in the release's Start Menu folder: the older remover
    // leaves it, and the folders that hold it.
    const std::wstring foreign = kFolderName + L"\\KZM\\KZM 17.lnk";
    WriteFileBytes(common_ + L"\\" + foreign, "not ours");

    // The older release's remover must run with its own settings, before
    // the newer relinfo.xml replaces them: only 18.0's links go.
    RunMsiexec(L"/i " + Package(L"kzm-18.1.msi"), 0);
    std::set<std::wstring> upgraded = ReleaseLinks(kSuffix);
    upgraded.insert(foreign);
    ExpectCommonPrograms(upgraded);
    ExpectProductLinks(release_ + L"\\KZM", kSuffix, root);
    ExpectUserProgramsUnchanged();
    EXPECT_EQ(SampleReleaseFiles(), SnapshotTree(root));
    EXPECT_EQ(std::vector<std::wstring>{L"18.1.0"}, InstalledVersions());

    // The older package refuses to replace the newer release (exit code
    // 1603, ERROR_INSTALL_FAILURE), which keeps its links.
    RunMsiexec(L"/i " + Package(L"kzm-18.0.msi"), ERROR_INSTALL_FAILURE);
    ExpectCommonPrograms(upgraded);
    ExpectProductLinks(release_ + L"\\KZM", kSuffix, root);
    EXPECT_EQ(std::vector<std::wstring>{L"18.1.0"}, InstalledVersions());
}

TEST_F(MsiTest, AFailureAfterTheCreatorRollsTheLinksBack)
{
    // The test-only package runs a program that exits with 1 after the
    // creator, just before InstallFinalize: everything is undone, the
    // creator's links by the rollback action, which runs the remover.
    // Platform difference: Wine ends such an installation with 1627
    // (ERROR_FUNCTION_FAILED), Windows with 1603 (ERROR_INSTALL_FAILURE).
    const std::string log = RunMsiexec(L"/i " + Package(L"kzm-18.1-failing.msi"),
                                       RunningOnWine() ? ERROR_FUNCTION_FAILED
                                                       : ERROR_INSTALL_FAILURE);
    ExpectUserProgramsUnchanged();
    EXPECT_EQ(LeftOverFolders(), SnapshotTree(ProgramFilesFolder() + L"\\Quorl"));
    EXPECT_TRUE(InstalledVersions().empty());
    if (!RunningOnWine()) {
        ExpectCommonPrograms({});
        return;
    }
    // Platform difference: Wine puts a rollback action into the rollback
    // script when it schedules it, ahead of the undo steps that the
    // standard actions add as they run, so the rollback, run backwards,
    // starts the remover last, once the files are gone; a program that
    // cannot be started counts as a success there, and the links stay. The
    // log still shows the rollback action started after the failing step:
    // it is a rollback action, and it stands where a failure after the
    // creator reaches it.
    ExpectCommonPrograms(ReleaseLinks(kSuffix));
    const size_t failure = log.rfind(": FailingStep.");
    const size_t rollback = log.rfind(": UndoMenuShortcuts.");
    EXPECT_TRUE(failure != std::string::npos && rollback != std::string::npos &&
                rollback > failure)
        << "the rollback action did not start after the failure:\n" << log;
}

}  // namespace
