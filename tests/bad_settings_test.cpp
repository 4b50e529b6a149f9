// Bad values in the release settings, end to end through both programs: the
// programs must exit with 0, leave no half-written link, touch nothing that
// is not theirs, and the remover must take away what the creator made.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "com_test.h"
#include "files.h"
#include "links.h"
#include "processes.h"
#include "start_menu.h"

namespace {

std::string Describe(const std::set<std::wstring>& entries)
{
    std::string text;
    for (const std::wstring& entry : entries) {
        text += "  " + Utf8(entry) + "\n";
    }
    return text;
}

// Entries of `after` that `before` does not hold.
std::set<std::wstring> Added(const std::set<std::wstring>& before, const std::set<std::wstring>& after)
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
        {"colon in the folder name", "Rel:1", "1.0", Outcome::BothOrNothing, nullptr},
        {"star in the folder name", "Rel*", "1.0", Outcome::BothOrNothing, nullptr},
        {"question mark in the folder name", "Rel?", "1.0", Outcome::BothOrNothing, nullptr},
        {"angle brackets in the folder name", "<Rel>", "1.0", Outcome::BothOrNothing, nullptr},
        {"bar in the folder name", "Rel|1", "1.0", Outcome::BothOrNothing, nullptr},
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
        {"non-ASCII letters", "Gr\xC3\xB6\xC3\x9F" "e \xCE\xA9", "\xC3\xA9t\xC3\xA9 1",
         Outcome::BothLinks, nullptr},
        {"link path past 260 characters", longName, longName, Outcome::BothOrNothing, nullptr},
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
            EXPECT_EQ(2u, links) << Describe(created);
            break;
        case Outcome::NoLinks:
            EXPECT_TRUE(created.empty()) << Describe(created);
            break;
        case Outcome::BothOrNothing:
            EXPECT_TRUE(links == 2 || created.empty()) << Describe(created);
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
            EXPECT_TRUE(left.empty()) << "left behind:\n" << Describe(left);
        }
        EXPECT_TRUE(Added(after, before).empty()) << "not ours, but gone:\n" << Describe(Added(after, before));
        for (const std::wstring& entry : left) {
            DeleteTree(programs + L"\\" + entry);
        }
        if (!existing.empty()) {
            DeleteTree(existing);
        }
    }
}

// A settings file that another process holds open without sharing: both
// programs read no settings at all, exit with 0 and leave the release's
// links alone.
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

    HANDLE lock = CreateFileW(tree.GlobalSettingsPath().c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    EXPECT_EQ(0u, Run(creator));
    EXPECT_EQ(0u, Run(remover));
    CloseHandle(lock);
    EXPECT_EQ(links, SnapshotTree(release));
    // Without settings the names are "KZM" and "KZM Examples" in <Programs>\KZM:
    // those the locked runs made and removed again.
    EXPECT_TRUE(SnapshotTree(unsuffixed).empty());
    RemoveDirectoryW(unsuffixed.c_str());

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

}  // namespace
