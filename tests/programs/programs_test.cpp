// SPDX-License-Identifier: MIT
// The built programs end to end: copied into a real release tree, started as
// real child processes as an administrator and as a non-administrator, their
// links read back and every other file around them checked to survive.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "com_test.h"
#include "files.h"
#include "processes.h"
#include "product_links.h"
#include "start_menu.h"

namespace {

const char* Describe(Account account)
{
    return account == Account::Administrator ? "administrator" : "non-administrator";
}

// A release of the product: a release tree with both programs four levels
// below its root, and the Start Menu folder name its settings give.
class Release {
public:
    Release(const std::wstring& rootName, const std::string& revision, bool withSettings = true)
        : scratch_(L"e2e"), tree_(temp_.path() + L"\\" + rootName)
    {
        if (withSettings) {
            WriteRevision(revision);
        }
        creator_ = tree_.PlaceProgram(L"CreateMenuShortcuts.exe");
        remover_ = tree_.PlaceProgram(L"RemoveMenuShortcuts.exe");
    }

    void WriteRevision(const std::string& revision) const
    {
        tree_.WriteGlobalSettings(SettingsContent(Utf8(scratch_.name()), revision));
    }
    DWORD Create(Account account, const std::wstring& arguments = L"") const
    {
        return Run(creator_, account, arguments);
    }
    DWORD Remove(Account account, const std::wstring& arguments = L"") const
    {
        return Run(remover_, account, arguments);
    }
    const std::wstring& root() const { return tree_.root(); }
    const std::wstring& folderName() const { return scratch_.name(); }
    static std::wstring Programs(Account account)
    {
        return account == Account::Administrator ? CommonProgramsFolder() : UserProgramsFolder();
    }
    // <Programs>\<F>
    std::wstring ReleaseFolder(Account account) const
    {
        return Programs(account) + L"\\" + scratch_.name();
    }

private:
    static DWORD Run(const std::wstring& program, Account account, const std::wstring& arguments)
    {
        const ChildResult result = RunChildAs(account, program, arguments);
        EXPECT_TRUE(result.started) << "start failed with " << result.startError;
        return result.exitCode;
    }

    TemporaryFolder temp_{L"release"};
    ScratchMenuFolder scratch_;
    ReleaseTree tree_;
    std::wstring creator_;
    std::wstring remover_;
};

using ProgramsTest = ComTest;

// ---------------------------------------------------------------- creator

TEST_F(ProgramsTest, CreatorMakesExactlyTheTwoLinks)
{
    struct Case {
        const char* name;
        Account account;
        const wchar_t* root;
        const wchar_t* arguments;
    };
    const Case cases[] = {
        {"elevated", Account::Administrator, L"R", L""},
        {"elevated, with arguments", Account::Administrator, L"R", L"/uninstall --help x"},
        {"not elevated, root with blanks", Account::NonAdministrator, L"Quorl R 1", L""},
        {"not elevated, with arguments", Account::NonAdministrator, L"R", L"-q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Release release(c.root, "1.0");
        const Account other = c.account == Account::Administrator ? Account::NonAdministrator
                                                                  : Account::Administrator;
        EXPECT_EQ(0u, release.Create(c.account, c.arguments));
        const std::wstring folder = release.ReleaseFolder(c.account);
        EXPECT_EQ(ProductLinkNames(L" 1.0"), SnapshotTree(folder));
        ExpectProductLinks(folder + L"\\KZM", L" 1.0", release.root());
        EXPECT_FALSE(DirectoryExists(release.ReleaseFolder(other)));

        // A second run replaces the links.
        EXPECT_EQ(0u, release.Create(c.account, c.arguments));
        EXPECT_EQ(ProductLinkNames(L" 1.0"), SnapshotTree(folder));
    }
}

TEST_F(ProgramsTest, MissingSettingsGiveUnsuffixedLinksInTheProductFolder)
{
    const std::wstring folder = CommonProgramsFolder() + L"\\KZM";
    ASSERT_FALSE(DirectoryExists(folder)) << "left over from another run";
    const OwnedTree madeHere(folder);
    Release release(L"R", "", false);
    EXPECT_EQ(0u, release.Create(Account::Administrator));
    EXPECT_EQ((std::set<std::wstring>{L"KZM.lnk", L"KZM Examples.lnk"}), SnapshotTree(folder));
    ExpectProductLinks(folder, L"", release.root());

    EXPECT_EQ(0u, release.Remove(Account::Administrator));
    if (RunningOnWine()) {
        // Platform difference: Wine's shell does not parse the doubled
        // backslash of "<Programs>\\KZM\", so the emptied folder stays.
        EXPECT_TRUE(SnapshotTree(folder).empty());
        RemoveDirectoryW(folder.c_str());
    } else {
        EXPECT_FALSE(DirectoryExists(folder));
    }
    EXPECT_TRUE(DirectoryExists(CommonProgramsFolder()));
}

// ---------------------------------------------------------------- remover

TEST_F(ProgramsTest, RoundTripRemovesLinksAndFolders)
{
    for (Account account : {Account::Administrator, Account::NonAdministrator}) {
        SCOPED_TRACE(Describe(account));
        Release release(L"R", "1.0");
        ASSERT_EQ(0u, release.Create(account));
        EXPECT_EQ(0u, release.Remove(account, L"--anything"));
        EXPECT_FALSE(DirectoryExists(release.ReleaseFolder(account)));
    }
}

TEST_F(ProgramsTest, RemoverDeletesNothingButTheTwoLinks)
{
    Release release(L"R", "1.0");
    ASSERT_EQ(0u, release.Create(Account::Administrator));
    const std::wstring folder = release.ReleaseFolder(Account::Administrator);
    // Things that are not the product's links, placed around them.
    MakeDirectories(folder + L"\\Other product");
    WriteFileBytes(folder + L"\\Other product\\Other.lnk", "x");
    WriteFileBytes(folder + L"\\KZM\\KZM 0.9.lnk", "older revision");
    WriteFileBytes(folder + L"\\KZM\\readme.txt", "extra");
    WriteFileBytes(folder + L"\\KZM\\desktop.ini", "hidden");
    SetFileAttributesW((folder + L"\\KZM\\desktop.ini").c_str(), FILE_ATTRIBUTE_HIDDEN);
    std::set<std::wstring> expected = SnapshotTree(folder);
    expected.erase(L"KZM\\KZM 1.0.lnk");
    expected.erase(L"KZM\\KZM Examples 1.0.lnk");

    EXPECT_EQ(0u, release.Remove(Account::Administrator));
    EXPECT_EQ(expected, SnapshotTree(folder));
    EXPECT_EQ("older revision", ReadFileBytes(folder + L"\\KZM\\KZM 0.9.lnk"));

    // Twice: the second run finds nothing and changes nothing.
    EXPECT_EQ(0u, release.Remove(Account::Administrator));
    EXPECT_EQ(expected, SnapshotTree(folder));
}

TEST_F(ProgramsTest, HiddenFileOrSubfolderKeepsTheProductFolder)
{
    struct Case {
        const char* name;
        const wchar_t* path;  // below <Programs>\<F>\KZM
        bool directory;
    };
    const Case cases[] = {{"hidden file", L"\\notes.txt", false}, {"subfolder", L"\\Tools", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Release release(L"R", "1.0");
        ASSERT_EQ(0u, release.Create(Account::Administrator));
        const std::wstring product = release.ReleaseFolder(Account::Administrator) + L"\\KZM";
        const std::wstring extra = product + c.path;
        if (c.directory) {
            CreateDirectoryW(extra.c_str(), nullptr);
        } else {
            WriteFileBytes(extra, "x");
            SetFileAttributesW(extra.c_str(), FILE_ATTRIBUTE_HIDDEN);
        }
        EXPECT_EQ(0u, release.Remove(Account::Administrator));
        EXPECT_EQ(c.directory ? DirectoryExists(extra) : FileExists(extra), true);
        EXPECT_FALSE(FileExists(product + L"\\KZM 1.0.lnk"));
    }
}

TEST_F(ProgramsTest, ChangedRevisionLeavesLinksAndFolders)
{
    Release release(L"R", "1.0");
    ASSERT_EQ(0u, release.Create(Account::Administrator));
    release.WriteRevision("1.1");
    EXPECT_EQ(0u, release.Remove(Account::Administrator));
    EXPECT_EQ(ProductLinkNames(L" 1.0"),
              SnapshotTree(release.ReleaseFolder(Account::Administrator)));
}

// The four ways an installer may mix elevation between install and removal.
TEST_F(ProgramsTest, ElevationMatrix)
{
    struct Case {
        Account creator;
        Account remover;
        bool linksRemoved;
    };
    const Case cases[] = {
        {Account::Administrator, Account::Administrator, true},
        {Account::Administrator, Account::NonAdministrator, false},
        {Account::NonAdministrator, Account::Administrator, false},
        {Account::NonAdministrator, Account::NonAdministrator, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("creator ") + Describe(c.creator) + ", remover " +
                     Describe(c.remover));
        Release release(L"R", "2.0");
        ASSERT_EQ(0u, release.Create(c.creator));
        const std::wstring created = release.ReleaseFolder(c.creator);
        const std::set<std::wstring> before = SnapshotTree(created);
        ASSERT_EQ(ProductLinkNames(L" 2.0"), before);

        EXPECT_EQ(0u, release.Remove(c.remover));
        if (c.linksRemoved) {
            EXPECT_FALSE(DirectoryExists(created));
        } else {
            // The remover looks in the other Programs folder and finds nothing.
            EXPECT_EQ(before, SnapshotTree(created));
        }
        if (c.creator != c.remover) {
            EXPECT_FALSE(DirectoryExists(release.ReleaseFolder(c.remover)))
                << "the remover creates nothing where it looked";
        }
    }
}

}  // namespace
