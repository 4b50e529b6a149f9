// SPDX-License-Identifier: MIT
// The Start Menu location, the link writer and the removal operations, in the
// real Programs folders of the prefix, with every link read back through the
// shell and through an independent reader of the file format.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include <InstallSupport/layout.h>
#include <InstallSupport/shortcuts.h>

#include "com_test.h"
#include "files.h"
#include "links.h"
#include "processes.h"
#include "size_query_check.h"
#include "start_menu.h"

namespace {

constexpr int kGeneralFailure = static_cast<int>(0x80004005);

using ShortcutsTest = ComTest;

// ----------------------------------------------------- administrator test

TEST_F(ShortcutsTest, AdministratorTestFollowsTheToken)
{
    EXPECT_NE(0, IsAdministrator()) << "the prefix's user runs elevated";
    {
        NonAdministratorThread restricted;
        ASSERT_TRUE(restricted.active());
        EXPECT_EQ(0, IsAdministrator()) << "Administrators deny-only";
    }
    EXPECT_NE(0, IsAdministrator()) << "back to the process token";
}

TEST_F(ShortcutsTest, ProgramsFolderFollowsTheAdministratorTest)
{
    const std::wstring common = CommonProgramsFolder();
    const std::wstring user = UserProgramsFolder();
    ASSERT_NE(common, user);

    struct Case {
        const char* name;
        bool administrator;
        std::wstring expected;
    };
    const Case cases[] = {{"elevated", true, common}, {"not elevated", false, user}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<NonAdministratorThread> restricted;
        if (!c.administrator) {
            restricted.emplace();
        }
        EXPECT_TRUE(SizeQueryHolds(GetProgramsFolder, c.expected, kStoresEmptyFirst));
    }
}

// ------------------------------------------------------------ link writer

struct LinkCase {
    const char* name;
    const wchar_t* targetFolder;
    const wchar_t* targetFile;
    const wchar_t* arguments;
    const wchar_t* iconPath;
    const wchar_t* linkName;
    int showCommand;
    const wchar_t* suffix;
    bool emptyFolderName;           // subfolder "\\KZM\" instead of "\<F>\KZM\"
    const wchar_t* expectedFile;    // below the product subfolder
    const wchar_t* expectedTarget;  // the shell stores the path without quotes
};

const LinkCase kLinkCases[] = {
    {"product link with a revision", L"C:\\R\\KZM\\", L"KZM.exe", L"",
     L"C:\\R\\KZM\\share\\images\\kzm.ico", L"KZM", SW_SHOWNORMAL, L"18.1", false, L"KZM 18.1.lnk",
     L"C:\\R\\KZM\\KZM.exe"},
    {"empty suffix: no blank before the extension", L"C:\\R\\KZM\\", L"KZM.exe", L"", nullptr,
     L"KZM", SW_SHOWNORMAL, L"", false, L"KZM.lnk", L"C:\\R\\KZM\\KZM.exe"},
    {"empty target folder, arguments with blanks", L"", L"C:\\Windows\\explorer.exe",
     L"C:\\R 1\\KZM\\examples", nullptr, L"KZM Examples", SW_SHOWNORMAL, L"1.0", false,
     L"KZM Examples 1.0.lnk", L"C:\\Windows\\explorer.exe"},
    {"another show command", L"C:\\R\\", L"tool.exe", L"-x", nullptr, L"Tool", SW_SHOWMAXIMIZED,
     L"2", false, L"Tool 2.lnk", L"C:\\R\\tool.exe"},
};

std::wstring ExpectedFolder(const LinkCase& c, const ScratchMenuFolder& scratch)
{
    // With an empty folder name the doubled backslash collapses: P\KZM.
    return CommonProgramsFolder() + (c.emptyFolderName ? L"\\KZM\\" : scratch.ProductSubfolder());
}

void ExpectLink(const LinkCase& c, const std::wstring& path)
{
    const std::wstring icon = c.iconPath != nullptr ? c.iconPath : L"";
    const struct {
        const char* name;
        LinkFields link;
    } readers[] = {{"shell", ReadLinkThroughShell(path)}, {"file format", ReadLinkFile(path)}};
    for (const auto& [reader, link] : readers) {
        SCOPED_TRACE(reader);
        const bool throughShell = &link == &readers[0].link;
        ASSERT_TRUE(link.readOk) << Utf8(path);
        EXPECT_EQ(c.expectedTarget, link.target);
        EXPECT_EQ(c.arguments, link.arguments);
        EXPECT_EQ(L"%HOMEDRIVE%%HOMEPATH%", link.workingDirectory) << "stored unexpanded";
        EXPECT_EQ(L"description", link.description);
        EXPECT_EQ(icon, link.iconLocation);
        EXPECT_EQ(0, link.iconIndex);
        if (RunningOnWine() && throughShell && link.showCommand != c.showCommand) {
            // Platform difference: Wine's shell link object writes the show
            // command into the file but reports SW_SHOWNORMAL after a Load.
            EXPECT_EQ(SW_SHOWNORMAL, link.showCommand);
        } else {
            EXPECT_EQ(c.showCommand, link.showCommand);
        }
    }
}

TEST_F(ShortcutsTest, AddMenuShortcutComposesThePathAndWritesEveryProperty)
{
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(c.name);
        ScratchMenuFolder scratch(L"add");
        const std::wstring subfolder = scratch.ProductSubfolder();
        EXPECT_EQ(0, AddMenuShortcut(c.targetFolder, c.targetFile, c.arguments, c.iconPath,
                                     L"%HOMEDRIVE%%HOMEPATH%", subfolder.c_str(), c.linkName,
                                     L"description", c.showCommand, c.suffix));
        const std::wstring folder = ExpectedFolder(c, scratch);
        EXPECT_EQ(std::set<std::wstring>{c.expectedFile}, SnapshotTree(folder));
        ExpectLink(c, folder + c.expectedFile);

        // A second run replaces the file in place.
        EXPECT_EQ(0, AddMenuShortcut(c.targetFolder, c.targetFile, c.arguments, c.iconPath,
                                     L"%HOMEDRIVE%%HOMEPATH%", subfolder.c_str(), c.linkName,
                                     L"description", c.showCommand, c.suffix));
        EXPECT_EQ(std::set<std::wstring>{c.expectedFile}, SnapshotTree(folder));
    }
}

TEST_F(ShortcutsTest, EmptyFolderNameLandsInTheProductFolderOfPrograms)
{
    const std::wstring folder = CommonProgramsFolder() + L"\\KZM";
    const bool existed = DirectoryExists(folder);
    const std::wstring name = L"IsTest empty " + std::to_wstring(GetCurrentProcessId());
    EXPECT_EQ(0, AddMenuShortcut(L"C:\\R\\KZM\\", L"KZM.exe", L"", nullptr, L"", L"\\\\KZM\\",
                                 name.c_str(), L"", SW_SHOWNORMAL, L""));
    const std::wstring link = folder + L"\\" + name + L".lnk";
    EXPECT_TRUE(FileExists(link));
    DeleteFileW(link.c_str());
    if (!existed) {
        RemoveDirectoryW(folder.c_str());
    }
}

TEST_F(ShortcutsTest, FixedSuffixVariantWritesAndDeletesTheSameFile)
{
    ScratchMenuFolder scratch(L"fixed");
    const std::wstring subfolder = scratch.ProductSubfolder();
    const std::wstring folder = CommonProgramsFolder() + subfolder;
    AddMenuShortcutFixedSuffix(L"C:\\R\\", L"a.exe", L"", nullptr, L"", subfolder.c_str(), L"KZM",
                               L"", SW_SHOWNORMAL);
    AddMenuShortcut(L"C:\\R\\", L"a.exe", L"", nullptr, L"", subfolder.c_str(), L"KZM", L"",
                    SW_SHOWNORMAL, L"");
    EXPECT_EQ((std::set<std::wstring>{L"KZM 18.1.lnk", L"KZM.lnk"}), SnapshotTree(folder));

    EXPECT_EQ(0, DeleteMenuShortcutNoSuffix(subfolder.c_str(), L"KZM"));
    EXPECT_EQ(std::set<std::wstring>{L"KZM 18.1.lnk"}, SnapshotTree(folder));
    EXPECT_EQ(0, DeleteMenuShortcutFixedSuffix(subfolder.c_str(), L"KZM"));
    EXPECT_TRUE(SnapshotTree(folder).empty());
    EXPECT_EQ(0, DeleteMenuShortcutFixedSuffix(subfolder.c_str(), L"KZM")) << "missing: still 0";
}

TEST_F(ShortcutsTest, NonAdministratorWritesIntoTheUserPrograms)
{
    ScratchMenuFolder scratch(L"user");
    const std::wstring subfolder = scratch.ProductSubfolder();
    {
        NonAdministratorThread restricted;
        ASSERT_TRUE(restricted.active());
        AddMenuShortcut(L"C:\\R\\", L"a.exe", L"", nullptr, L"", subfolder.c_str(), L"KZM", L"",
                        SW_SHOWNORMAL, L"3");
    }
    EXPECT_TRUE(FileExists(UserProgramsFolder() + subfolder + L"KZM 3.lnk"));
    EXPECT_FALSE(DirectoryExists(CommonProgramsFolder() + L"\\" + scratch.name()));
}

// ---------------------------------------------------------------- removal

// The length limit counts the target without its enclosing quotes, and only
// a pair of them encloses: an unquoted target and one with an opening quote
// alone count every character.
TEST_F(ShortcutsTest, TargetLengthsWithAndWithoutQuotes)
{
    constexpr int kTooLong = static_cast<int>(0x800700CE);
    const std::wstring folder = L"C:\\R\\";
    const auto path = [&folder](size_t length) {
        return folder + std::wstring(length - folder.size() - 4, L'x') + L".exe";
    };
    const struct {
        const char* name;
        std::wstring target;
        int expected;
        std::wstring stored;  // the target read back; empty: no link
    } cases[] = {
        {"unquoted, 259 characters", path(259), 0, path(259)},
        {"unquoted, 260 characters", path(260), kTooLong, L""},
        {"quoted, 259 characters inside", L"\"" + path(259) + L"\"", 0, path(259)},
        {"an opening quote alone, 259 in all", L"\"" + path(258), 0, L"?"},
        {"an opening quote alone, 260 in all", L"\"" + path(259), kTooLong, L""},
    };
    TemporaryFolder temp(L"targets");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring link = temp.path() + L"\\target.lnk";
        DeleteFileW(link.c_str());
        EXPECT_EQ(c.expected, WriteShellLink(link.c_str(), c.target.c_str(), L"", L"", L"", L"", 0,
                                             SW_SHOWNORMAL));
        if (c.stored.empty()) {
            EXPECT_FALSE(FileExists(link));
        } else if (c.stored != L"?") {
            const LinkFields read = ReadLinkFile(link);
            ASSERT_TRUE(read.readOk) << read.error;
            EXPECT_EQ(c.stored, read.target);
        }
    }
}

// No target names nothing to start: the link object refuses it (E_INVALIDARG
// here), that failure is the answer, and no link is saved.
TEST_F(ShortcutsTest, NoTargetSavesNoLink)
{
    TemporaryFolder temp(L"no-target");
    const std::wstring link = temp.path() + L"\\none.lnk";
    const int result = WriteShellLink(link.c_str(), nullptr, L"", L"", L"", L"", 0, SW_SHOWNORMAL);
    EXPECT_LT(result, 0) << "a failure code";
    EXPECT_FALSE(FileExists(link));
}

TEST_F(ShortcutsTest, DeleteLinkFile)
{
    TemporaryFolder temp(L"delete");
    const std::wstring path = temp.path() + L"\\KZM 1.0.lnk";
    EXPECT_EQ(kGeneralFailure, DeleteLinkFile(path.c_str()));
    ASSERT_TRUE(WriteFileBytes(path, "L"));
    EXPECT_EQ(0, DeleteLinkFile(path.c_str()));
    EXPECT_FALSE(FileExists(path));
}

TEST_F(ShortcutsTest, RemoveFolderIfNoFilesTable)
{
    enum class Content { Missing, Empty, VisibleFile, OnlySubfolder, OnlyHiddenFile };
    struct Case {
        const char* name;
        Content content;
        int expected;
        bool folderStays;
    };
    const Case cases[] = {
        {"missing", Content::Missing, kGeneralFailure, false},
        {"empty", Content::Empty, 0, false},
        {"one visible file", Content::VisibleFile, ERROR_FILE_EXISTS, true},
        {"only a subfolder", Content::OnlySubfolder, 0, true},
        {"only a hidden file", Content::OnlyHiddenFile, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder temp(L"remove");
        const std::wstring folder = temp.path() + L"\\target";
        std::set<std::wstring> content;
        if (c.content != Content::Missing) {
            ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        }
        if (c.content == Content::VisibleFile) {
            WriteFileBytes(folder + L"\\other.lnk", "x");
        } else if (c.content == Content::OnlySubfolder) {
            CreateDirectoryW((folder + L"\\Other product").c_str(), nullptr);
        } else if (c.content == Content::OnlyHiddenFile) {
            WriteFileBytes(folder + L"\\desktop.ini", "x");
            SetFileAttributesW((folder + L"\\desktop.ini").c_str(), FILE_ATTRIBUTE_HIDDEN);
        }
        content = SnapshotTree(folder);

        EXPECT_EQ(c.expected, RemoveFolderIfNoFiles(folder.c_str()));
        EXPECT_EQ(c.folderStays, DirectoryExists(folder));
        EXPECT_EQ(content, SnapshotTree(folder)) << "content is never touched";
    }
}

TEST_F(ShortcutsTest, DoubledBackslashInAFolderPath)
{
    TemporaryFolder temp(L"doubled");
    const std::wstring folder = temp.path() + L"\\KZM";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const int result = RemoveFolderIfNoFiles((temp.path() + L"\\\\KZM\\").c_str());
    if (RunningOnWine()) {
        // Platform difference: Wine's shell refuses to parse the doubled
        // backslash that Windows takes as one separator, so the folder stays.
        EXPECT_LT(result, 0);
        EXPECT_TRUE(DirectoryExists(folder));
    } else {
        EXPECT_EQ(0, result);
        EXPECT_FALSE(DirectoryExists(folder));
    }
}

TEST_F(ShortcutsTest, MenuFoldersGoOnlyWhenTheyHoldNoFiles)
{
    ScratchMenuFolder scratch(L"folders");
    const std::wstring subfolder = scratch.ProductSubfolder();
    const std::wstring release = CommonProgramsFolder() + L"\\" + scratch.name();
    const std::wstring other = release + L"\\Other product";

    AddMenuShortcut(L"C:\\R\\", L"a.exe", L"", nullptr, L"", subfolder.c_str(), L"KZM", L"",
                    SW_SHOWNORMAL, L"");
    MakeDirectories(other);
    WriteFileBytes(other + L"\\Other.lnk", "x");

    // The product's subfolder still holds its link: nothing goes.
    EXPECT_EQ(0, RemoveMenuSubfolder(subfolder.c_str()));
    EXPECT_TRUE(FileExists(release + L"\\KZM\\KZM.lnk"));

    DeleteMenuShortcutNoSuffix(subfolder.c_str(), L"KZM");
    EXPECT_EQ(0, RemoveMenuSubfolder(subfolder.c_str()));
    EXPECT_FALSE(DirectoryExists(release + L"\\KZM"));
    // Another product's subfolder keeps the release's folder.
    EXPECT_EQ(0, RemoveMenuFolder(scratch.name().c_str()));
    EXPECT_TRUE(FileExists(other + L"\\Other.lnk"));

    DeleteTree(other);
    EXPECT_EQ(0, RemoveMenuFolder(scratch.name().c_str()));
    EXPECT_FALSE(DirectoryExists(release));
}

TEST_F(ShortcutsTest, TheProgramsFolderItselfIsNeverRemoved)
{
    // An empty Programs folder of a new user: the empty folder name and a
    // bare backslash both address the Programs folder itself.
    const std::wstring programs = UserProgramsFolder();
    const std::set<std::wstring> before = SnapshotTree(programs);
    {
        NonAdministratorThread restricted;
        ASSERT_TRUE(restricted.active());
        // Separators alone, of either kind, name it too.
        for (const wchar_t* path : {L"", L"\\", L"/", L"\\/", L"//", L"\\\\"}) {
            EXPECT_EQ(0, RemoveMenuFolder(path)) << Utf8(path);
            EXPECT_EQ(0, RemoveMenuSubfolder(path)) << Utf8(path);
        }
        EXPECT_EQ(0, RemoveMenuFolder(nullptr));
        EXPECT_EQ(0, RemoveMenuSubfolder(nullptr));
    }
    EXPECT_TRUE(DirectoryExists(programs));
    EXPECT_EQ(before, SnapshotTree(programs));
}

// Moves everything in a folder aside into a sibling folder while it lives,
// and back when it goes.
class EmptiedFolder {
public:
    explicit EmptiedFolder(std::wstring folder)
        : folder_(std::move(folder)), aside_(folder_ + L".aside")
    {
        MakeDirectories(aside_);
        for (const std::wstring& entry : SnapshotTree(folder_)) {
            const std::wstring name = entry.substr(0, entry.find(L'\\'));
            if (name.size() + 1 >= entry.size()) {
                MoveFileW((folder_ + L"\\" + name).c_str(), (aside_ + L"\\" + name).c_str());
            }
        }
    }
    EmptiedFolder(const EmptiedFolder&) = delete;
    EmptiedFolder& operator=(const EmptiedFolder&) = delete;
    ~EmptiedFolder()
    {
        MakeDirectories(folder_);
        for (const std::wstring& entry : SnapshotTree(aside_)) {
            const std::wstring name = entry.substr(0, entry.find(L'\\'));
            if (name.size() + 1 >= entry.size()) {
                MoveFileW((aside_ + L"\\" + name).c_str(), (folder_ + L"\\" + name).c_str());
            }
        }
        RemoveDirectoryW(aside_.c_str());
    }

private:
    std::wstring folder_;
    std::wstring aside_;
};

// The Programs folder is the shell's: the names that address it (empty, or
// separators alone, of either kind) remove nothing even when it is empty,
// as a new user's may be. The test empties both Programs folders, so it
// runs only in a prefix of its own (INSTALLSUPPORT_OWN_START_MENU set).
TEST_F(ShortcutsTest, AnEmptyProgramsFolderIsNeverRemoved)
{
    if (GetEnvironmentVariableW(L"INSTALLSUPPORT_OWN_START_MENU", nullptr, 0) == 0) {
        GTEST_SKIP() << "empties the Start Menu: runs in a prefix of its own";
    }
    for (const Account account : {Account::Administrator, Account::NonAdministrator}) {
        SCOPED_TRACE(account == Account::Administrator ? "administrator" : "non-administrator");
        const std::wstring programs =
            account == Account::Administrator ? CommonProgramsFolder() : UserProgramsFolder();
        const EmptiedFolder emptied(programs);
        ASSERT_TRUE(DirectoryExists(programs));
        ASSERT_TRUE(SnapshotTree(programs).empty()) << DescribeEntries(SnapshotTree(programs));
        std::optional<NonAdministratorThread> restricted;
        if (account == Account::NonAdministrator) {
            restricted.emplace();
            ASSERT_TRUE(restricted->active());
        }
        for (const wchar_t* path : {L"", L"\\", L"/", L"\\/", L"//", L"\\\\"}) {
            EXPECT_EQ(0, RemoveMenuFolder(path)) << Utf8(path);
            EXPECT_EQ(0, RemoveMenuSubfolder(path)) << Utf8(path);
            EXPECT_TRUE(DirectoryExists(programs)) << Utf8(path);
        }
        EXPECT_EQ(0, RemoveMenuFolder(nullptr));
        EXPECT_EQ(0, RemoveMenuSubfolder(nullptr));
        EXPECT_TRUE(DirectoryExists(programs));
    }
}

// A link named after a device would open the device. Reserved: the four
// names and COM or LPT with a digit, superscripts one to three included, in
// any case, with or without an extension and blanks before it. The names
// beside them are anyone's.
TEST_F(ShortcutsTest, LinkNamesOfDevicesAreRefused)
{
    struct Case {
        const wchar_t* linkName;
        bool reserved;
    };
    const Case cases[] = {
        {L"CON", true},        {L"prn", true},   {L"Aux", true},       {L"nul.txt", true},
        {L"COM0", true},       {L"com9", true},  {L"COM\u00B9", true}, {L"lpt\u00B2 .x", true},
        {L"LPT\u00B3", true},  {L"CONS", false}, {L"COM10", false},    {L"LPTA", false},
        {L"COM\u2074", false}, {L"AUX1", false}, {L"NU", false},
    };
    ScratchMenuFolder scratch(L"devices");
    const std::wstring subfolder = scratch.ProductSubfolder();
    const std::wstring folder = CommonProgramsFolder() + subfolder;
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.linkName));
        EXPECT_EQ(0, AddMenuShortcut(L"C:\\R\\", L"KZM.exe", L"", nullptr, L"", subfolder.c_str(),
                                     c.linkName, L"", SW_SHOWNORMAL, L""));
        const std::set<std::wstring> written = SnapshotTree(folder);
        EXPECT_EQ(c.reserved ? 0u : 1u, written.count(std::wstring(c.linkName) + L".lnk"));
        DeleteMenuShortcutNoSuffix(subfolder.c_str(), c.linkName);
        EXPECT_TRUE(SnapshotTree(folder).empty());
    }
}

// A folder of the path that turns out to be another's file is not made
// into a folder, and the file keeps its bytes.
TEST_F(ShortcutsTest, AFileWhereTheFolderPathGoesIsLeftAlone)
{
    ScratchMenuFolder scratch(L"file");
    const std::wstring release = CommonProgramsFolder() + L"\\" + scratch.name();
    ASSERT_TRUE(WriteFileBytes(release, "someone's file"));
    const std::wstring subfolder = L"\\" + scratch.name() + L"\\KZM\\";
    EXPECT_EQ(0, AddMenuShortcut(L"C:\\R\\", L"KZM.exe", L"", nullptr, L"", subfolder.c_str(),
                                 L"KZM", L"", SW_SHOWNORMAL, L""));
    EXPECT_EQ(0, DeleteMenuShortcutNoSuffix(subfolder.c_str(), L"KZM"));
    EXPECT_EQ(0, RemoveMenuSubfolder(subfolder.c_str()));
    EXPECT_EQ("someone's file", ReadFileBytes(release));
    DeleteFileW(release.c_str());
}

// Paths are joined as they stand, so a subfolder without its separator first
// would name a folder beside the Programs folder: "<Programs>Old\...".
// Another product's link and empty folder planted there stay, and nothing
// is written there.
TEST_F(ShortcutsTest, SubfoldersWithoutTheirSeparatorFirstAreRefused)
{
    const std::wstring programs = CommonProgramsFolder();
    const std::wstring old = L"Old" + std::to_wstring(GetCurrentProcessId());
    const std::wstring sibling = programs + old;
    const OwnedTree planted(sibling);
    ASSERT_TRUE(MakeDirectories(sibling + L"\\Quorl 18"));
    ASSERT_TRUE(MakeDirectories(sibling + L"\\Empty"));
    ASSERT_TRUE(WriteFileBytes(sibling + L"\\Quorl 18\\KZM.lnk", "not ours"));
    ASSERT_TRUE(WriteFileBytes(sibling + L"\\Quorl 18\\KZM 18.1.lnk", "not ours"));
    const std::wstring startMenu = programs.substr(0, programs.find_last_of(L'\\'));
    const std::set<std::wstring> before = SnapshotTree(startMenu);

    for (const std::wstring separator : {L"\\", L"/"}) {
        const std::wstring release = old + separator + L"Quorl 18" + separator;
        SCOPED_TRACE(Utf8(release));
        EXPECT_EQ(0, DeleteMenuShortcut(release.c_str(), L"KZM", L""));
        EXPECT_EQ(0, DeleteMenuShortcutNoSuffix(release.c_str(), L"KZM"));
        EXPECT_EQ(0, DeleteMenuShortcutFixedSuffix(release.c_str(), L"KZM"));
        // Beside a folder that is there, and where nothing is yet: the
        // separator rule alone must refuse the second.
        for (const std::wstring& beside :
             {old, L"Absent" + std::to_wstring(GetCurrentProcessId())}) {
            const std::wstring fresh = beside + separator + L"New" + separator;
            EXPECT_EQ(0, AddMenuShortcut(L"C:\\R\\", L"a.exe", L"", nullptr, L"", fresh.c_str(),
                                         L"KZM", L"", SW_SHOWNORMAL, L""));
            EXPECT_EQ(0, AddMenuShortcutFixedSuffix(L"C:\\R\\", L"a.exe", L"", nullptr, L"",
                                                    fresh.c_str(), L"KZM", L"", SW_SHOWNORMAL));
        }
        for (const std::wstring& empty :
             {old + separator + L"Empty" + separator, old + separator + L"Empty"}) {
            EXPECT_EQ(0, RemoveMenuSubfolder(empty.c_str()));
        }
    }
    EXPECT_EQ(before, SnapshotTree(startMenu));
    EXPECT_EQ("not ours", ReadFileBytes(sibling + L"\\Quorl 18\\KZM.lnk"));
}

// ------------------------------------------------------------ null texts

// What a folder holds, and every field of each link in it as the file
// format gives it: two runs that leave the same picture did the same thing.
std::string Picture(const std::wstring& folder)
{
    std::string picture;
    for (const std::wstring& entry : SnapshotTree(folder)) {
        picture += Utf8(entry);
        const LinkFields link = ReadLinkFile(folder + L"\\" + entry);
        if (link.readOk) {
            picture += " -> " + Utf8(link.target) + " | " + Utf8(link.arguments) + " | " +
                       Utf8(link.workingDirectory) + " | " + Utf8(link.description) + " | " +
                       Utf8(link.iconLocation) + "," + std::to_string(link.iconIndex) + " | " +
                       std::to_string(link.showCommand);
        }
        picture += "\n";
    }
    return picture;
}

// A null text in any position does what an empty one does there, in every
// operation of the role: no fault inside the link object or the file calls.
TEST_F(ShortcutsTest, NullTextsCountAsEmpty)
{
    ScratchMenuFolder scratch(L"null");
    const std::wstring release = CommonProgramsFolder() + L"\\" + scratch.name();
    const std::wstring subfolder = scratch.ProductSubfolder();
    // The link name and the subfolder: null ones put the link elsewhere,
    // under a name of this test's alone.
    const std::wstring alone = L"IsNull " + std::to_wstring(GetCurrentProcessId());
    const std::wstring nestedAlone = L"\\" + scratch.name() + L"\\" + alone + L"\\";
    const wchar_t* defaults[10] = {
        L"C:\\R\\",        L"KZM.exe", L"-x",          L"C:\\R\\kzm.ico", L"C:\\Work",
        subfolder.c_str(), L"KZM",     L"description", nullptr,           L"1.0"};
    for (int position = 0; position < 10; ++position) {
        if (position == 8) {
            continue;  // the show command
        }
        SCOPED_TRACE("AddMenuShortcut, text argument " + std::to_string(position + 1));
        std::string pictures[2];
        for (int run = 0; run < 2; ++run) {
            const wchar_t* texts[10];
            std::copy(std::begin(defaults), std::end(defaults), texts);
            texts[position] = run == 0 ? nullptr : L"";
            if (position == 5) {
                texts[6] = alone.c_str();
            }
            if (position == 6) {
                texts[5] = nestedAlone.c_str();
            }
            EXPECT_EQ(0, AddMenuShortcut(texts[0], texts[1], texts[2], texts[3], texts[4], texts[5],
                                         texts[6], texts[7], SW_SHOWNORMAL, texts[9]));
            const std::wstring aloneLink = CommonProgramsFolder() + L"\\" + alone + L" 1.0.lnk";
            pictures[run] = Picture(release) + Picture(CommonProgramsFolder() + L"\\" + alone) +
                            (FileExists(aloneLink) ? "a link beside the folders" : "");
            DeleteTree(release);
            DeleteTree(CommonProgramsFolder() + L"\\" + alone);
            DeleteFileW(aloneLink.c_str());
        }
        EXPECT_EQ(pictures[1], pictures[0]);
        EXPECT_FALSE(pictures[0].empty());
    }

    TemporaryFolder temp(L"null");
    const std::wstring link = temp.path() + L"\\written.lnk";
    const wchar_t* writeDefaults[6] = {link.c_str(), L"\"C:\\R\\KZM.exe\"", L"-x",
                                       L"C:\\Work",  L"description",        L"C:\\R\\kzm.ico"};
    for (int position = 0; position < 6; ++position) {
        SCOPED_TRACE("WriteShellLink, text argument " + std::to_string(position + 1));
        int results[2];
        std::string pictures[2];
        for (int run = 0; run < 2; ++run) {
            const wchar_t* texts[6];
            std::copy(std::begin(writeDefaults), std::end(writeDefaults), texts);
            texts[position] = run == 0 ? nullptr : L"";
            results[run] = WriteShellLink(texts[0], texts[1], texts[2], texts[3], texts[4],
                                          texts[5], 0, SW_SHOWNORMAL);
            pictures[run] = Picture(temp.path());
            DeleteFileW(link.c_str());
        }
        EXPECT_EQ(results[1], results[0]);
        EXPECT_EQ(pictures[1], pictures[0]);
    }

    // The deletions and removals: each null position against its empty twin,
    // with a file planted where the empty one points.
    EXPECT_EQ(kGeneralFailure, DeleteLinkFile(nullptr));
    EXPECT_EQ(kGeneralFailure, RemoveFolderIfNoFiles(nullptr));
    struct Deletion {
        const wchar_t* subfolder;
        const wchar_t* linkName;
        const wchar_t* suffix;
        std::wstring planted;  // what the empty twin deletes
    };
    const Deletion deletions[] = {
        {nullptr, alone.c_str(), L"1.0", CommonProgramsFolder() + L"\\" + alone + L" 1.0.lnk"},
        {subfolder.c_str(), nullptr, L"1.0", release + L"\\KZM\\ 1.0.lnk"},
        {subfolder.c_str(), L"KZM", nullptr, release + L"\\KZM\\KZM.lnk"},
    };
    for (const Deletion& d : deletions) {
        SCOPED_TRACE(Utf8(d.planted));
        ASSERT_TRUE(MakeDirectories(d.planted.substr(0, d.planted.find_last_of(L'\\'))));
        ASSERT_TRUE(WriteFileBytes(d.planted, "a link"));
        EXPECT_EQ(0, DeleteMenuShortcut(d.subfolder, d.linkName, d.suffix));
        EXPECT_FALSE(FileExists(d.planted));
        DeleteFileW(d.planted.c_str());
    }
}

// ------------------------------------------------- another file's alias

// The platform opens a file by its 8.3 alias as well as by its name: a link
// name that is another product's link's alias must neither overwrite it nor
// delete it. The same name in another case is the same file, and ours.
TEST_F(ShortcutsTest, LinkNameThatIsAnotherFilesAliasIsLeftAlone)
{
    ScratchMenuFolder scratch(L"AliasT");
    const std::wstring subfolder = scratch.ProductSubfolder();
    const std::wstring folder = CommonProgramsFolder() + subfolder;
    const std::wstring foreign = folder + L"Other Product Link.lnk";
    ASSERT_TRUE(MakeDirectories(folder));
    ASSERT_TRUE(WriteFileBytes(foreign, "not ours"));
    wchar_t alias[MAX_PATH] = L"";
    const std::wstring shortPath =
        GetShortPathNameW(foreign.c_str(), alias, MAX_PATH) != 0 ? alias : L"";
    const std::wstring shortName = shortPath.substr(shortPath.find_last_of(L'\\') + 1);
    if (shortName.empty() || shortName == L"Other Product Link.lnk") {
        GTEST_SKIP() << "this file system makes no 8.3 aliases";
    }
    const std::wstring stem = shortName.substr(0, shortName.find_last_of(L'.'));
    SCOPED_TRACE(Utf8(stem));

    EXPECT_EQ(0, AddMenuShortcut(L"C:\\R\\", L"KZM.exe", L"", nullptr, L"", subfolder.c_str(),
                                 stem.c_str(), L"", SW_SHOWNORMAL, L""));
    EXPECT_EQ(0, DeleteMenuShortcut(subfolder.c_str(), stem.c_str(), L""));
    EXPECT_EQ(0, DeleteMenuShortcutNoSuffix(subfolder.c_str(), stem.c_str()));
    EXPECT_EQ("not ours", ReadFileBytes(foreign));
    EXPECT_EQ(std::set<std::wstring>{L"Other Product Link.lnk"}, SnapshotTree(folder));

    EXPECT_EQ(0, AddMenuShortcut(L"C:\\R\\", L"KZM.exe", L"", nullptr, L"", subfolder.c_str(),
                                 L"OTHER product LINK", L"", SW_SHOWNORMAL, L""));
    EXPECT_TRUE(ReadLinkFile(foreign).readOk) << "the same name in another case is ours";
    EXPECT_EQ(0, DeleteMenuShortcutNoSuffix(subfolder.c_str(), L"other PRODUCT link"));
    EXPECT_TRUE(SnapshotTree(folder).empty());
}

// ---------------------------------------------------- the longest paths

// A link's path of at most 259 characters and its folder's of at most 246
// (closing separators aside) are written and taken away again; one
// character more in either names nothing: no link, no folder, no removal.
// Past them, a link could be written where the shell cannot list its folder
// to remove it (Wine's shell parses no folder path of 260 characters or
// more), or on one Windows and not another.
TEST_F(ShortcutsTest, PathsPastTheLengthsEveryWindowsTakesNameNothing)
{
    const std::wstring programs = CommonProgramsFolder();
    ScratchMenuFolder scratch(L"longest");
    const std::wstring name = scratch.name();
    const std::wstring folder = programs + L"\\" + name;
    for (const size_t pathLength : {size_t{259}, size_t{260}}) {
        SCOPED_TRACE("link path of " + std::to_string(pathLength) + " characters");
        const std::wstring linkName(pathLength - folder.size() - 1 - 4, L'k');
        const std::wstring link = folder + L"\\" + linkName + L".lnk";
        ASSERT_EQ(pathLength, link.size());
        const bool fits = pathLength <= 259;
        EXPECT_EQ(0,
                  AddMenuShortcut(L"C:\\R\\", L"KZM.exe", L"", nullptr, L"", (L"\\" + name).c_str(),
                                  linkName.c_str(), L"", SW_SHOWNORMAL, L""));
        EXPECT_EQ(fits, FileExists(link));
        if (!fits) {
            EXPECT_FALSE(DirectoryExists(folder));
            ASSERT_TRUE(MakeDirectories(folder));
            ASSERT_TRUE(WriteFileBytes(link, "a link"));
        }
        EXPECT_EQ(0, DeleteMenuShortcutNoSuffix((L"\\" + name).c_str(), linkName.c_str()));
        EXPECT_EQ(!fits, FileExists(link));
        DeleteTree(folder);
    }
    for (const size_t folderLength : {size_t{246}, size_t{247}}) {
        SCOPED_TRACE("folder path of " + std::to_string(folderLength) + " characters");
        const std::wstring longFolder = folder + std::wstring(folderLength - folder.size(), L'f');
        const std::wstring relative = longFolder.substr(programs.size());
        const bool fits = folderLength <= 246;
        EXPECT_EQ(0, AddMenuShortcut(L"C:\\R\\", L"KZM.exe", L"", nullptr, L"",
                                     (relative + L"\\").c_str(), L"K", L"", SW_SHOWNORMAL, L""));
        EXPECT_EQ(fits, FileExists(longFolder + L"\\K.lnk"));
        EXPECT_EQ(fits, DirectoryExists(longFolder));
        EXPECT_EQ(0, DeleteMenuShortcutNoSuffix((relative + L"\\").c_str(), L"K"));
        ASSERT_TRUE(MakeDirectories(longFolder));
        EXPECT_EQ(0, RemoveMenuSubfolder((relative + L"\\").c_str()));
        EXPECT_EQ(!fits, DirectoryExists(longFolder)) << "removed by RemoveMenuSubfolder";
        ASSERT_TRUE(MakeDirectories(longFolder));
        EXPECT_EQ(0, RemoveMenuFolder(relative.substr(1).c_str()));
        EXPECT_EQ(!fits, DirectoryExists(longFolder)) << "removed by RemoveMenuFolder";
        DeleteTree(longFolder);
    }
    // Separators alone past the longest path the platform takes.
    ASSERT_TRUE(MakeDirectories(folder));
    const std::wstring tooLong = L"\\" + std::wstring(32768, L'\\') + name;
    EXPECT_EQ(0, RemoveMenuSubfolder(tooLong.c_str()));
    EXPECT_EQ(0, RemoveMenuFolder(tooLong.substr(1).c_str()));
    EXPECT_TRUE(DirectoryExists(folder));
}

// ------------------------------------- revision variants in a release tree

TEST_F(ShortcutsTest, RevisionVariantsFindWhatTheyWrote)
{
    struct Case {
        const char* name;
        const char* globalRevision;
        const char* localRevision;
        const wchar_t* add;
        const wchar_t* remove;
        const wchar_t* expectedFile;
    };
    const Case cases[] = {
        {"global revision", "7.2", "L9", L"add-revision", L"delete-revision", L"KZM 7.2.lnk"},
        {"no global revision", "", "L9", L"add-revision", L"delete-revision", L"KZM.lnk"},
        {"local revision", "7.2", "L9", L"add-local-revision", L"delete-local-revision",
         L"KZM L9.lnk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchMenuFolder scratch(L"revision");
        TemporaryFolder temp(L"revision");
        ReleaseTree tree(temp.path() + L"\\R");
        tree.WriteGlobalSettings(SettingsContent("ignored", c.globalRevision));
        tree.WriteLocalSettings(SettingsContent("ignored", c.localRevision));
        const std::wstring probe = tree.PlaceProgram(L"shortcut_probe.exe");
        const std::wstring subfolder = scratch.ProductSubfolder();
        // The closing backslash is doubled so that it does not escape the quote.
        const std::wstring arguments = L"\"" + subfolder + L"\\\" KZM";
        const std::wstring folder = CommonProgramsFolder() + subfolder;

        EXPECT_EQ(0u, RunChild(probe, std::wstring(c.add) + L" " + arguments).exitCode);
        EXPECT_EQ(std::set<std::wstring>{c.expectedFile}, SnapshotTree(folder));
        EXPECT_EQ(0u, RunChild(probe, std::wstring(c.remove) + L" " + arguments).exitCode);
        EXPECT_TRUE(SnapshotTree(folder).empty());
    }
}

// An installer that writes the next release's settings while an operation
// runs: the revision's query and its read then see two files. A read that
// does not confirm the query is no revision at all, so nothing is written
// or deleted, not even the revision-less names of another release; a read
// that confirms it (the same length) takes the value it read.
TEST_F(ShortcutsTest, RevisionThatChangesBetweenItsTwoReads)
{
    struct Case {
        const char* name;
        const wchar_t* rewrittenTo;
        const wchar_t* written;  // by the add; null for nothing
    };
    const Case cases[] = {
        {"a longer revision", L"1.0.1", nullptr},
        {"no revision", L"", nullptr},
        {"a shorter revision", L"1", nullptr},
        {"another revision of the same length", L"2.0", L"KZM 2.0.lnk"},
    };
    const std::set<std::wstring> others{L"KZM.lnk", L"KZM 1.0.lnk", L"KZM 1.0.1.lnk", L"KZM 1.lnk"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchMenuFolder scratch(L"changing");
        TemporaryFolder temp(L"changing");
        ReleaseTree tree(temp.path() + L"\\R");
        const std::wstring probe = tree.PlaceProgram(L"shortcut_probe.exe");
        const std::wstring subfolder = scratch.ProductSubfolder();
        const std::wstring folder = CommonProgramsFolder() + subfolder;
        // The closing backslash is doubled so that it does not escape the quote.
        const std::wstring arguments =
            L"\"" + subfolder + L"\\\" KZM \"" + std::wstring(c.rewrittenTo) + L"\"";

        ASSERT_TRUE(tree.WriteGlobalSettings(SettingsContent("ignored", "1.0")));
        EXPECT_EQ(0u, RunChild(probe, L"add-revision " + arguments).exitCode);
        const std::set<std::wstring> expected =
            c.written != nullptr ? std::set<std::wstring>{c.written} : std::set<std::wstring>{};
        EXPECT_EQ(expected, SnapshotTree(folder)) << DescribeEntries(SnapshotTree(folder));
        EXPECT_NE(std::string::npos,
                  ReadFileBytes(tree.GlobalSettingsPath()).find(Utf8(c.rewrittenTo) + "\""))
            << "the settings were not rewritten between the reads";

        // The delete takes only the link that a confirmed read names.
        std::set<std::wstring> planted = others;
        if (c.written != nullptr) {
            planted.insert(c.written);
        }
        ASSERT_TRUE(MakeDirectories(folder));
        for (const std::wstring& file : planted) {
            ASSERT_TRUE(WriteFileBytes(folder + file, "a link"));
        }
        ASSERT_TRUE(tree.WriteGlobalSettings(SettingsContent("ignored", "1.0")));
        EXPECT_EQ(0u, RunChild(probe, L"delete-revision " + arguments).exitCode);
        EXPECT_EQ(others, SnapshotTree(folder)) << DescribeEntries(SnapshotTree(folder));
    }
}

}  // namespace
