// SPDX-License-Identifier: MIT
// Release identifiers against the real environment block and real media tag
// files, every size query through the boundary check.
#include <windows.h>

#include <gtest/gtest.h>

#include <limits.h>

#include <string>
#include <vector>

#include <InstallSupport/release.h>

#include "files.h"
#include "guarded_buffer.h"
#include "import_table.h"
#include "processes.h"
#include "size_query_check.h"
#include "start_menu.h"

namespace {

SizeQuery MediaTagIn(const std::wstring& folder)
{
    return [folder](wchar_t* buffer, int capacity) {
        return ReadMediaTag(folder.c_str(), buffer, capacity);
    };
}

// ------------------------------------------------------- fixed identifiers

TEST(ReleaseIdentifiers, NumberAndFolderNameAtTheBoundary)
{
    EXPECT_TRUE(SizeQueryHolds(GetReleaseNumber, L"182"));
    EXPECT_TRUE(SizeQueryHolds(GetReleaseFolderName, L"v182"));
}

// Capacities that no caller should pass but any may: a negative one is too
// short for anything, and a huge one writes the value and no more (the
// buffer here holds exactly the value and ends at a guard page).
TEST(ReleaseIdentifiers, CapacitiesAtTheEndsOfTheRange)
{
    TemporaryFolder temp(L"capacity");
    ASSERT_TRUE(WriteFileBytes(temp.path() + L"\\182-1.dvd", "DISC1"));
    ScopedVariable root(L"QMR_ROOT182", L"C:\\Apps\\v182");
    struct Operation {
        const char* name;
        SizeQuery call;
        std::wstring value;
    };
    const Operation operations[] = {
        {"GetReleaseNumber", GetReleaseNumber, L"182"},
        {"GetReleaseFolderName", GetReleaseFolderName, L"v182"},
        {"GetReleaseRootFromEnvironment", GetReleaseRootFromEnvironment, L"C:\\Apps\\v182"},
        {"ReadMediaTag", MediaTagIn(temp.path()), L"DISC1"},
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        const int needed = static_cast<int>(operation.value.size()) + 1;
        for (const int capacity : {INT_MIN, -1}) {
            GuardedBuffer buffer(static_cast<size_t>(needed));
            buffer.Fill(kSentinel);
            EXPECT_EQ(needed, operation.call(buffer.data(), capacity)) << capacity;
            EXPECT_TRUE(buffer.Holds(kSentinel)) << capacity;
        }
        GuardedBuffer buffer(static_cast<size_t>(needed));
        EXPECT_EQ(0, operation.call(buffer.data(), INT_MAX));
        EXPECT_EQ(operation.value, std::wstring(buffer.data()));
        // A capacity without a buffer is still a query.
        EXPECT_EQ(needed, operation.call(nullptr, 100));
    }
}

// ------------------------------------------------------ release root variable

// The value is handed out as it stands, whatever path form it holds, at the
// lengths where paths change their rules.
TEST(ReleaseRootFromEnvironment, HandsOutTheValueUnchanged)
{
    const std::wstring values[] = {
        L"",
        L"C:\\Apps\\v182",
        L"C:\\Apps\\..\\..\\Windows",
        L"C:\\Apps\\v182. ",
        L"C:/Apps/v182/",
        L"NUL",
        L"\\\\?\\C:\\Apps\\v182",
        L"R\u00E9lease \u65E5\u672C",
        L"C:\\" + std::wstring(257, L'a'),  // 260 characters
        L"C:\\" + std::wstring(517, L'b'),  // 520 characters
        std::wstring(32766, L'c'),          // the longest value a variable holds
    };
    for (const std::wstring& value : values) {
        SCOPED_TRACE(Utf8(value.substr(0, 40)) + " (" + std::to_string(value.size()) + ")");
        ScopedVariable root(L"QMR_ROOT182", value.c_str());
        EXPECT_TRUE(SizeQueryHolds(GetReleaseRootFromEnvironment, value));
    }
}

TEST(ReleaseRootFromEnvironment, ThirteenForTheExampleRoot)
{
    ScopedVariable root(L"QMR_ROOT182", L"C:\\Apps\\v182");
    EXPECT_EQ(13, GetReleaseRootFromEnvironment(nullptr, 0));
    wchar_t buffer[13];
    EXPECT_EQ(13, GetReleaseRootFromEnvironment(buffer, 12));
    EXPECT_EQ(0, GetReleaseRootFromEnvironment(buffer, 13));
    EXPECT_STREQ(L"C:\\Apps\\v182", buffer);
}

// A value holds at most 32,767 characters, but a caller may pass any room:
// one past 16 bits must not pass for its low half (65537 for 1).
TEST(ReleaseRootFromEnvironment, CapacitiesPastSixteenBits)
{
    ScopedVariable root(L"QMR_ROOT182", L"C:\\Apps\\v182");
    for (const int capacity : {32767, 32768, 32769, 40000, 65536, 65537, 65549}) {
        SCOPED_TRACE(capacity);
        GuardedBuffer buffer(static_cast<size_t>(capacity));
        buffer.Fill(kSentinel);
        EXPECT_EQ(0, GetReleaseRootFromEnvironment(buffer.data(), capacity));
        EXPECT_EQ(std::wstring(L"C:\\Apps\\v182"), std::wstring(buffer.data()));
    }
}

// Not set: 0 for every capacity, and a default that the caller put in the
// buffer stays. Variables of other names are not consulted.
TEST(ReleaseRootFromEnvironment, UnsetLeavesTheCallersBufferAlone)
{
    const struct {
        const char* name;
        const wchar_t* variable;
    } others[] = {
        {"nothing else set", nullptr},
        {"QMR_ROOT set", L"QMR_ROOT"},
        {"QMR_ROOT181 set", L"QMR_ROOT181"},
        {"QMR_ROOT1820 set", L"QMR_ROOT1820"},
    };
    ScopedVariable unset(L"QMR_ROOT182", nullptr);
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        const bool set = other.variable != nullptr;
        ScopedVariable variable(set ? other.variable : L"QMR_ROOT_UNRELATED", L"C:\\Other");
        EXPECT_EQ(0, GetReleaseRootFromEnvironment(nullptr, 0));
        for (const int capacity : {0, 1, 13, 4096}) {
            GuardedBuffer buffer(static_cast<size_t>(capacity));
            buffer.Fill(kSentinel);
            EXPECT_EQ(0, GetReleaseRootFromEnvironment(buffer.data(), capacity)) << capacity;
            EXPECT_TRUE(buffer.Holds(kSentinel)) << capacity;
        }
    }
}

// What another thread does between the library's size query of the
// variable and its read: the redirected GetEnvironmentVariableW sets the
// variable to `changedTo` (null: removes it) right after the first query
// that it passes on.
const wchar_t* changedTo = nullptr;
bool changePending = false;
ULONG_PTR realGetEnvironmentVariableW = 0;

DWORD WINAPI ChangingGetEnvironmentVariableW(LPCWSTR name, LPWSTR value, DWORD capacity)
{
    const DWORD answer = reinterpret_cast<decltype(&GetEnvironmentVariableW)>(
        realGetEnvironmentVariableW)(name, value, capacity);
    if (changePending && value == nullptr) {
        changePending = false;
        SetEnvironmentVariableW(name, changedTo);
    }
    return answer;
}

// Sized for the value it had, the caller's buffer meets a longer one: it
// is left untouched and the answer is the new capacity, by the convention.
// A value removed in between leaves the empty string and the answer 0.
TEST(ReleaseRootFromEnvironment, AValueThatChangesBetweenTheLibrarysQueryAndItsRead)
{
    const struct {
        const wchar_t* changedTo;
        int expected;
    } cases[] = {{L"C:\\Apps\\v182 moved elsewhere", 29}, {nullptr, 0}};
    for (const auto& c : cases) {
        ScopedVariable root(L"QMR_ROOT182", L"C:\\Apps");
        GuardedBuffer buffer(8);
        buffer.Fill(L'#');
        const RedirectedImport changing(
            "GetEnvironmentVariableW",
            reinterpret_cast<ULONG_PTR>(&ChangingGetEnvironmentVariableW));
        ASSERT_TRUE(changing.active());
        realGetEnvironmentVariableW = changing.original();
        changedTo = c.changedTo;
        changePending = true;
        EXPECT_EQ(c.expected, GetReleaseRootFromEnvironment(buffer.data(), 8));
        EXPECT_FALSE(changePending);
        if (c.changedTo != nullptr) {
            EXPECT_TRUE(buffer.Holds(L'#'));
        } else {
            EXPECT_STREQ(L"", buffer.data());
        }
    }
}

TEST(ReleaseRootFromEnvironment, NameIsCaseInsensitiveAsWindowsHasIt)
{
    ScopedVariable unset(L"QMR_ROOT182", nullptr);
    ScopedVariable lower(L"qmr_root182", L"C:\\lower");
    EXPECT_TRUE(SizeQueryHolds(GetReleaseRootFromEnvironment, L"C:\\lower"));
}

// ----------------------------------------------------------------- media tag

struct TagCase {
    const char* name;
    const wchar_t* fileName;  // null: no file
    std::string bytes;
    const wchar_t* tag;
};

// clang-format off
const TagCase kTagCases[] = {
    {"two blanks, a tag and more words", L"182-1.dvd", "  DISC1 more words", L"DISC1"},
    {"the tag alone", L"182-1.dvd", "DISC1", L"DISC1"},
    {"line ends and tabs first, a line end after", L"182-1.dvd", "\r\n\t\r\nDISC2\r\nDISC3",
     L"DISC2"},
    {"no file", nullptr, "", L""},
    {"only another release's file", L"181-1.dvd", "DISC1", L""},
    {"a similar name", L"182-2.dvd", "DISC1", L""},
    {"an empty file", L"182-1.dvd", "", L""},
    {"white space alone", L"182-1.dvd", " \t\r\n\v\f ", L""},
    {"nine characters", L"182-1.dvd", "ABCDEFGHI", L"ABCDEFGHI"},
    {"nine characters and a line end", L"182-1.dvd", "ABCDEFGHI\r\n", L"ABCDEFGHI"},
    {"ten characters are no tag", L"182-1.dvd", "ABCDEFGHIJ", L""},
    {"ten characters after blanks are no tag", L"182-1.dvd", "   ABCDEFGHIJ rest", L""},
    {"a long token is no tag", L"182-1.dvd", std::string(200, 'T') + " DISC1", L""},
    {"bytes above 0x7F, one character each", L"182-1.dvd", "\xC4\xD6\xDC\xE9",
     L"\u00C4\u00D6\u00DC\u00E9"},
    {"a UTF-8 byte-order mark belongs to the token", L"182-1.dvd", "\xEF\xBB\xBF" "DISC1",
     L"\u00EF\u00BB\u00BF" L"DISC1"},
    {"text mode ends the file at Ctrl-Z", L"182-1.dvd", "DI\x1A" "SC1", L"DI"},
    {"a no-break space is no white space", L"182-1.dvd", "DI\xA0SC1 rest", L"DI\u00A0SC1"},
    {"a leading 0xFF is kept", L"182-1.dvd", " \xFF" "DISC1", L"\u00FF" L"DISC1"},
};
// clang-format on

TEST(ReadMediaTag, FilesAsTheyMayBe)
{
    for (const TagCase& c : kTagCases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder(L"tag");
        if (c.fileName != nullptr) {
            ASSERT_TRUE(WriteFileBytes(folder.path() + L"\\" + c.fileName, c.bytes));
        }
        EXPECT_TRUE(SizeQueryHolds(MediaTagIn(folder.path()), c.tag));
    }
}

TEST(ReadMediaTag, FolderForms)
{
    TemporaryFolder temp(L"tagfolder");
    const std::wstring folder = temp.path() + L"\\media";
    ASSERT_TRUE(MakeDirectories(folder + L"\\sub"));
    ASSERT_TRUE(WriteFileBytes(folder + L"\\182-1.dvd", "DISC7"));
    const struct {
        const char* name;
        std::wstring folder;
        const wchar_t* tag;
    } forms[] = {
        {"as given", folder, L"DISC7"},
        {"with a trailing backslash: a doubled one before the name", folder + L"\\", L"DISC7"},
        {"through a climb", folder + L"\\sub\\..", L"DISC7"},
        {"with slashes", temp.path() + L"/media", L"DISC7"},
        {"a folder that is not there", folder + L"\\missing", L""},
        {"a device name", L"NUL", L""},
        {"the file itself as the folder", folder + L"\\182-1.dvd", L""},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        EXPECT_TRUE(SizeQueryHolds(MediaTagIn(form.folder), form.tag));
    }
}

// A folder that names nothing reads no file at the root of the current
// drive, where an empty folder would put the path.
TEST(ReadMediaTag, NoFolderReadsNothing)
{
    TemporaryFolder temp(L"tagnone");
    const ScopedCurrentDirectory current(temp.path());
    const std::wstring rootFile = temp.path().substr(0, 3) + L"182-1.dvd";
    ASSERT_FALSE(FileExists(rootFile)) << "left behind by some other run";
    const OwnedTree planted(rootFile);
    ASSERT_TRUE(WriteFileBytes(rootFile, "ROOT1"));
    for (const wchar_t* folder : {static_cast<const wchar_t*>(nullptr), L""}) {
        SCOPED_TRACE(folder == nullptr ? "null" : "empty");
        EXPECT_TRUE(SizeQueryHolds(
            [folder](wchar_t* buffer, int capacity) {
                return ReadMediaTag(folder, buffer, capacity);
            },
            L""));
    }
}

// Folders whose tag file's path passes 260 and 520 characters.
TEST(ReadMediaTag, LongFolders)
{
    TemporaryFolder temp(L"taglong");
    for (const size_t pathLength : {size_t{260}, size_t{520}}) {
        SCOPED_TRACE(pathLength);
        std::wstring folder = temp.path();
        const size_t fileName = wcslen(L"\\182-1.dvd");
        while (folder.size() + fileName < pathLength) {
            const size_t room = pathLength - fileName - folder.size() - 1;
            folder += L"\\" + std::wstring(room < 100 ? room : 100, L'f');
        }
        ASSERT_EQ(pathLength, folder.size() + fileName);
        if (!MakeDirectories(folder)) {
            // Windows without long paths enabled makes no such folder; then
            // no tag can be read from it either.
            ASSERT_FALSE(RunningOnWine());
            EXPECT_TRUE(SizeQueryHolds(MediaTagIn(folder), L""));
            continue;
        }
        ASSERT_TRUE(WriteFileBytes(folder + L"\\182-1.dvd", "LONG1"));
        EXPECT_TRUE(SizeQueryHolds(MediaTagIn(folder), L"LONG1"));
    }
}

}  // namespace
