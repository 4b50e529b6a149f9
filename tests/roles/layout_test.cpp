// SPDX-License-Identifier: MIT
// Strings, install paths and release settings, against real files, real
// folders and copies of a probe program placed in real release trees.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <InstallSupport/layout.h>

#include "files.h"
#include "guarded_buffer.h"
#include "processes.h"
#include "size_query_check.h"
#include "start_menu.h"

namespace {

// ---------------------------------------------------------------- strings

TEST(JoinWide, JoinsInOrderAndTakesNullAsEmpty)
{
    wchar_t* joined = JoinWide(3, L"\\", static_cast<const wchar_t*>(nullptr), L"\\");
    EXPECT_STREQ(L"\\\\", joined);
    FreeWide(&joined);
    EXPECT_EQ(nullptr, joined);

    wchar_t* empty = JoinWide(0);
    EXPECT_STREQ(L"", empty);
    FreeWide(&empty);

    wchar_t* path = JoinWide(4, L"C:\\R", L"\\KZM\\", L"share", L"\\images");
    EXPECT_STREQ(L"C:\\R\\KZM\\share\\images", path);
    FreeWide(&path);
}

TEST(FreeWide, LeavesNullAlone)
{
    wchar_t* nothing = nullptr;
    FreeWide(&nothing);
    EXPECT_EQ(nullptr, nothing);
    FreeWide(nullptr);
    char* noBytes = nullptr;
    FreeBytes(&noBytes);
    EXPECT_EQ(nullptr, noBytes);
    FreeBytes(nullptr);
}

// The bytes from `address` to the end of the process heap's block that
// holds it, as the heap itself records the block; 0 when no block does. A
// zero read past the end would pass in heap slack: the heap's own size
// cannot.
size_t RoomInHeapBlock(const void* address)
{
    const HANDLE heap = GetProcessHeap();
    const auto* at = static_cast<const unsigned char*>(address);
    size_t room = 0;
    HeapLock(heap);
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
        const auto* data = static_cast<const unsigned char*>(entry.lpData);
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0 && data <= at &&
            at < data + entry.cbData) {
            room = static_cast<size_t>(data + entry.cbData - at);
            break;
        }
    }
    HeapUnlock(heap);
    return room;
}

TEST(AllocateWide, GivesZeroFilledCharacters)
{
    wchar_t* buffer = AllocateWide(8);
    ASSERT_NE(nullptr, buffer);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(L'\0', buffer[i]);
    }
    EXPECT_GE(RoomInHeapBlock(buffer), 8 * sizeof(wchar_t));
    FreeWide(&buffer);
    EXPECT_EQ(nullptr, buffer);

    // A count of 0 still gives room for the terminator that callers write.
    wchar_t* least = AllocateWide(0);
    ASSERT_NE(nullptr, least);
    EXPECT_EQ(L'\0', least[0]);
    EXPECT_GE(RoomInHeapBlock(least), sizeof(wchar_t));
    FreeWide(&least);
}

struct PathCase {
    const wchar_t* input;
    const wchar_t* cut;       // CutLastPathPart
    const wchar_t* stripped;  // StripPathLevels
};

const PathCase kPathCases[] = {
    {L"C:\\a\\b", L"C:\\a\\", L"C:\\"},
    {L"C:\\a\\b\\", L"C:\\a\\", L"C:\\"},
    {L"C:\\a", L"C:\\", L"C:\\"},
    {L"C:\\", L"C:\\", L"C:\\"},
    {L"abc\\", L"abc", L"abc"},
    {L"abc", L"abc", L"abc"},
    {L"", L"", L""},
    {L"D:\\R\\a\\b\\c\\d\\x.exe", L"D:\\R\\a\\b\\c\\d\\", L"D:\\R"},
    {L"D:\\R\\a\\b\\c\\d\\x.exe\\", L"D:\\R\\a\\b\\c\\d\\", L"D:\\R"},
    {L"D:\\S\\R\\a\\b\\c\\d\\x.exe", L"D:\\S\\R\\a\\b\\c\\d\\", L"D:\\S\\R"},
    {L"D:\\a\\x.exe", L"D:\\a\\", L"D:\\"},
    {L"D:\\a\\b\\c\\d\\x.exe", L"D:\\a\\b\\c\\d\\", L"D:\\"},
    {L"C:\\R 1\\a\\b\\c\\d\\KZM tool.exe", L"C:\\R 1\\a\\b\\c\\d\\", L"C:\\R 1"},
    {L"\\\\server\\share\\R\\a\\b\\c\\d\\x.exe", L"\\\\server\\share\\R\\a\\b\\c\\d\\",
     L"\\\\server\\share\\R"},
    {L"a\\b\\c\\d\\e\\f\\g", L"a\\b\\c\\d\\e\\f\\", L"a\\b"},
};

TEST(PathParts, CutAndStripTable)
{
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(Utf8(c.input));
        std::vector<wchar_t> cut(c.input, c.input + wcslen(c.input) + 1);
        CutLastPathPart(cut.data());
        EXPECT_STREQ(c.cut, cut.data());

        // The destination only has to hold the source: end it at a guard page.
        GuardedBuffer stripped(wcslen(c.input) + 1);
        StripPathLevels(c.input, stripped.data());
        EXPECT_STREQ(c.stripped, stripped.data());
    }
}

// ------------------------------------------------- module path and root

TEST(GetModulePath, SizeQueryAtTheBoundary)
{
    EXPECT_TRUE(SizeQueryHolds(GetModulePath, ExecutablePath()));
}

TEST(GetInstallRoot, NeedsTheModulePathLengthNotTheRootLength)
{
    const std::wstring module = ExecutablePath();
    const int needed = static_cast<int>(module.size()) + 1;
    std::vector<wchar_t> expected(module.size() + 1);
    StripPathLevels(module.c_str(), expected.data());

    EXPECT_GT(needed, static_cast<int>(wcslen(expected.data())) + 1);
    // The root is worked out in place: what lies past its terminator, up to
    // the needed capacity, is scratch.
    EXPECT_TRUE(SizeQueryHolds(GetInstallRoot, expected.data(), needed));
}

// ---------------------------------------------------------- directories

TEST(Directories, CreateDirectoryTreeMakesEveryMissingLevel)
{
    TemporaryFolder temp(L"tree");
    const std::wstring x = temp.path() + L"\\x";
    ASSERT_TRUE(CreateDirectoryW(x.c_str(), nullptr));

    EXPECT_EQ(0, CreateDirectoryTree((x + L"\\y\\z").c_str()));
    EXPECT_TRUE(DirectoryExists(x + L"\\y"));
    EXPECT_TRUE(DirectoryExists(x + L"\\y\\z"));

    // A trailing backslash and a doubled one name the same folders.
    EXPECT_EQ(0, CreateDirectoryTree((x + L"\\p\\\\q\\").c_str()));
    EXPECT_TRUE(DirectoryExists(x + L"\\p\\q"));

    // Existing levels are fine.
    EXPECT_EQ(0, CreateDirectoryTree((x + L"\\y\\z").c_str()));

    // Separators of any number are one level of the walk, not a level each:
    // no depth of the stack or size of the heap follows their count. Wine
    // takes them as one; Windows without long paths takes no such path.
    EXPECT_EQ(0, CreateDirectoryTree((x + std::wstring(30000, L'\\') + L"deep").c_str()));
    EXPECT_TRUE(DirectoryExists(x + L"\\deep") || !RunningOnWine());
}

TEST(Directories, CreateDirectoryTreeOnAMissingDriveCreatesNothing)
{
    wchar_t drive = 0;
    const DWORD drives = GetLogicalDrives();
    for (wchar_t letter = L'Q'; letter >= L'D'; --letter) {
        if (!(drives & (1u << (letter - L'A')))) {
            drive = letter;
            break;
        }
    }
    ASSERT_NE(0, drive);
    const std::wstring path = std::wstring(1, drive) + L":\\x\\y\\z";
    EXPECT_EQ(0, CreateDirectoryTree(path.c_str()));
    EXPECT_FALSE(DirectoryExists(std::wstring(1, drive) + L":\\x"));
}

TEST(Directories, EnsureDirectoryAndPathExists)
{
    TemporaryFolder temp(L"ensure");
    const std::wstring file = temp.path() + L"\\file.txt";
    ASSERT_TRUE(WriteFileBytes(file, "x"));

    EXPECT_EQ(1, PathExists(temp.path().c_str()));
    EXPECT_EQ(1, PathExists(file.c_str()));
    EXPECT_EQ(0, PathExists((temp.path() + L"\\none").c_str()));

    // An existing file counts as present and nothing is created in its place.
    EXPECT_EQ(1, EnsureDirectory(file.c_str()));
    EXPECT_TRUE(FileExists(file));

    const std::wstring one = temp.path() + L"\\one";
    EXPECT_NE(0, EnsureDirectory(one.c_str()));
    EXPECT_TRUE(DirectoryExists(one));
    EXPECT_EQ(1, EnsureDirectory(one.c_str()));

    // One level only: a missing parent is a failure.
    EXPECT_EQ(0, EnsureDirectory((temp.path() + L"\\two\\three").c_str()));
    EXPECT_FALSE(DirectoryExists(temp.path() + L"\\two"));
}

// ------------------------------------------------------------ whole files

TEST(ReadWholeFile, ContentIsFollowedByAZeroByte)
{
    TemporaryFolder temp(L"whole");
    const std::wstring path = temp.path() + L"\\data.bin";
    const std::string bytes("ab\0cd", 5);
    ASSERT_TRUE(WriteFileBytes(path, bytes));

    char* content = nullptr;
    EXPECT_EQ(1, ReadWholeFile(path.c_str(), &content));
    ASSERT_NE(nullptr, content);
    EXPECT_EQ(bytes, std::string(content, 5));
    EXPECT_EQ('\0', content[5]);
    FreeBytes(&content);
    EXPECT_EQ(nullptr, content);
}

TEST(ReadWholeFile, EmptyAndMissingFilesReadAsEmpty)
{
    TemporaryFolder temp(L"whole");
    const std::wstring empty = temp.path() + L"\\empty.xml";
    ASSERT_TRUE(WriteFileBytes(empty, ""));
    char* content = nullptr;
    EXPECT_EQ(1, ReadWholeFile(empty.c_str(), &content));
    ASSERT_NE(nullptr, content);
    EXPECT_EQ('\0', content[0]);
    FreeBytes(&content);

    // OPEN_ALWAYS: the missing file is created, empty, as a side effect.
    const std::wstring missing = temp.path() + L"\\missing.xml";
    EXPECT_EQ(1, ReadWholeFile(missing.c_str(), &content));
    ASSERT_NE(nullptr, content);
    EXPECT_EQ('\0', content[0]);
    FreeBytes(&content);
    EXPECT_TRUE(FileExists(missing));
    EXPECT_EQ("", ReadFileBytes(missing));

    // A missing folder cannot hold the new file: no buffer at all.
    const std::wstring unreachable = temp.path() + L"\\no\\such.xml";
    EXPECT_EQ(0, ReadWholeFile(unreachable.c_str(), &content));
    EXPECT_EQ(nullptr, content);
}

TEST(ReadWholeFile, LockedFileGivesNoBufferAndKeepsThePointer)
{
    TemporaryFolder temp(L"whole");
    const std::wstring path = temp.path() + L"\\locked.xml";
    ASSERT_TRUE(WriteFileBytes(path, "startMenuFolderName=\"Rel\""));
    HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);

    char sentinel = 'x';
    char* content = &sentinel;
    EXPECT_EQ(0, ReadWholeFile(path.c_str(), &content));
    EXPECT_EQ(&sentinel, content);

    GuardedBuffer value(8, GuardedBuffer::Shape::LibraryBlock);
    value.Fill(L'#');
    EXPECT_EQ(1, ReadReleaseSetting(path.c_str(), "startMenuFolderName", value.reference()));
    // Absent as for a missing file, but not taken for one.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    EXPECT_STREQ(L"", value.data());
    CloseHandle(lock);
}

// What the last-error value tells after a read: 0 for a file read whole or
// not there, the failure for one that is there and was not read whole.
TEST(ReadReleaseSetting, TheLastErrorTellsAnUnreadableFileFromAMissingOne)
{
    TemporaryFolder temp(L"unread");
    const std::wstring readable = temp.path() + L"\\relinfo.xml";
    ASSERT_TRUE(WriteFileBytes(readable, "startMenuFolderName=\"Rel\""));
    const std::wstring folder = temp.path() + L"\\folder.xml";
    ASSERT_TRUE(MakeDirectories(folder));
    const struct {
        const char* name;
        std::wstring path;
        int needed;
        bool readWhole;
    } cases[] = {
        {"read whole", readable, 4, true},
        {"missing, created empty", temp.path() + L"\\missing.xml", 1, true},
        {"missing, in a missing folder", temp.path() + L"\\none\\relinfo.xml", 1, true},
        {"a folder of the file's name", folder, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(ERROR_INVALID_FUNCTION);
        EXPECT_EQ(c.needed, ReadReleaseSetting(c.path.c_str(), "startMenuFolderName", nullptr));
        if (c.readWhole) {
            EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
        } else {
            EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
        }
    }
}

// A file of `size` bytes that starts with `head` and ends with a 'z', made
// sparse by moving its end rather than by writing: 4 GiB cost nothing.
void MakeFileOfSize(const std::wstring& path, unsigned long long size, const std::string& head)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD ignored = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, head.data(), static_cast<DWORD>(head.size()), &written, nullptr));
    LARGE_INTEGER last;
    last.QuadPart = static_cast<LONGLONG>(size - 1);
    EXPECT_TRUE(SetFilePointerEx(file, last, nullptr, FILE_BEGIN));
    EXPECT_TRUE(WriteFile(file, "z", 1, &written, nullptr));
    CloseHandle(file);
}

// The size limit holds on both architectures alike: a file of the limit is
// read whole, one byte more counts as unreadable, and so do the sizes whose
// low 32 bits wrap (0xFFFFFFFF + 1 is 0) or look small (4 GiB + 26).
TEST(ReadWholeFile, SizeLimit)
{
    const std::string head = "startMenuFolderName=\"Rel\"";
    struct Case {
        const char* name;
        unsigned long long size;
        bool read;
    };
    const Case cases[] = {
        {"small", head.size() + 1, true},
        {"at the limit", static_cast<unsigned long long>(kMaxWholeFileBytes), true},
        {"one byte over the limit", static_cast<unsigned long long>(kMaxWholeFileBytes) + 1, false},
        {"0x7FFFFFFF bytes", 0x7FFFFFFFull, false},
        {"0xFFFFFFFF bytes", 0xFFFFFFFFull, false},
        {"4 GiB and a few bytes", 0x100000000ull + head.size() + 1, false},
    };
    TemporaryFolder temp(L"size");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = temp.path() + L"\\relinfo.xml";
        MakeFileOfSize(path, c.size, head);
        char* content = nullptr;
        EXPECT_EQ(c.read ? 1 : 0, ReadWholeFile(path.c_str(), &content));
        EXPECT_EQ(c.read, content != nullptr);
        if (content != nullptr) {
            EXPECT_EQ(head, std::string(content, head.size()));
            EXPECT_EQ('z', content[c.size - 1]);
            EXPECT_EQ('\0', content[c.size]);
        }
        FreeBytes(&content);
        GuardedBuffer value(4, GuardedBuffer::Shape::LibraryBlock);
        EXPECT_EQ(c.read ? 4 : 1,
                  ReadReleaseSetting(path.c_str(), "startMenuFolderName", value.reference()));
        EXPECT_EQ(static_cast<DWORD>(c.read ? ERROR_SUCCESS : ERROR_FILE_TOO_LARGE),
                  GetLastError());
        EXPECT_STREQ(c.read ? L"Rel" : L"", value.data());
        DeleteFileW(path.c_str());
    }
}

// On i686 a count of 2^31 characters or more would wrap the block's byte
// size; no block is handed out rather than a tiny one.
TEST(AllocateWide, CountsThatWouldWrapTheSize)
{
    if (sizeof(void*) != 4) {
        GTEST_SKIP() << "the byte size of a count cannot wrap on 64-bit";
    }
    for (const unsigned int count : {0x80000000u, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
        wchar_t* buffer = AllocateWide(count);
        EXPECT_EQ(nullptr, buffer) << count;
        FreeWide(&buffer);
    }
}

// Parts of 2^32 characters in all, one part of 2^26 characters handed over
// 64 times: on i686 the sum of their lengths would wrap to 0, and a block of
// one character would take them. No block is handed out, on either
// architecture (the allocator's count is 32 bits), and a part after the
// limit is not even measured.
TEST(JoinWide, PartsOfFourBillionCharactersInAll)
{
    constexpr size_t kPartLength = size_t{1} << 26;
    auto* part = static_cast<wchar_t*>(VirtualAlloc(nullptr, (kPartLength + 1) * sizeof(wchar_t),
                                                    MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(nullptr, part);
    wmemset(part, L'x', kPartLength);
    part[kPartLength] = L'\0';
#define SIXTEEN_PARTS \
    part, part, part, part, part, part, part, part, part, part, part, part, part, part, part, part
    wchar_t* joined =
        JoinWide(65, SIXTEEN_PARTS, SIXTEEN_PARTS, SIXTEEN_PARTS, SIXTEEN_PARTS, part);
#undef SIXTEEN_PARTS
    EXPECT_EQ(nullptr, joined);
    FreeWide(&joined);
    VirtualFree(part, 0, MEM_RELEASE);
}

// ------------------------------------------------------- release settings

struct SettingCase {
    const char* name;
    std::string content;
    const char* key;
    int expectedSize;
    const wchar_t* expectedValue;
};

const SettingCase kSettingCases[] = {
    {"attribute", "startMenuFolderName=\"Rel\"", "startMenuFolderName", 4, L"Rel"},
    {"other attribute between", "startMenuFolderName attr=\"Rel\"", "startMenuFolderName", 4,
     L"Rel"},
    {"unquoted", "startMenuFolderName=Rel", "startMenuFolderName", 1, L""},
    {"only an opening quote", "startMenuFolderName=\"Rel", "startMenuFolderName", 1, L""},
    {"adjacent quotes", "startMenuFolderName=\"\"", "startMenuFolderName", 1, L""},
    {"two-byte character",
     "startMenuShortcutAppendRevision=\"\xC3\xA9"
     "ab\"",
     "startMenuShortcutAppendRevision", 5, L"\u00E9ab"},
    {"four-byte character", "k=\"\xF0\x9F\x98\x80\"", "k", 5, L"\U0001F600"},
    {"first occurrence decides", "startMenuFolderName=\"One\" startMenuFolderName=\"Two\"",
     "startMenuFolderName", 4, L"One"},
    {"longer name first", "startMenuFolderNameOld=\"Old\" startMenuFolderName=\"New\"",
     "startMenuFolderName", 4, L"Old"},
    {"zero byte before the key", std::string("x\0startMenuFolderName=\"Rel\"", 27),
     "startMenuFolderName", 1, L""},
    {"zero byte inside the value", std::string("startMenuFolderName=\"R\0l\"", 25),
     "startMenuFolderName", 1, L""},
    {"key case matters", "STARTMENUFOLDERNAME=\"Rel\"", "startMenuFolderName", 1, L""},
    {"empty file", "", "startMenuFolderName", 1, L""},
    {"markup and line ends skipped", "<release>\r\n <startMenuFolderName>\r\n <value v=\"Rel 2\"/>",
     "startMenuFolderName", 6, L"Rel 2"},
    {"blanks kept", "startMenuFolderName=\"  a b  \"", "startMenuFolderName", 8, L"  a b  "},
    {"references not decoded", "startMenuFolderName=\"a&amp;b\"", "startMenuFolderName", 8,
     L"a&amp;b"},
    {"quote in the key's own text", "xstartMenuFolderName\"=\"Rel\"", "startMenuFolderName", 2,
     L"="},
    {"utf-16 file", std::string("s\0t\0a\0r\0t\0", 10), "start", 1, L""},
    {"invalid utf-8 byte",
     "k=\"a\xFF"
     "b\"",
     "k", 4, L"a\uFFFDb"},
};

TEST(ReadReleaseSetting, Table)
{
    TemporaryFolder temp(L"settings");
    const std::wstring path = temp.path() + L"\\relinfo.xml";
    for (const SettingCase& c : kSettingCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(path, c.content));

        const SizeQuery read = ThroughBufferReference([&path, &c](wchar_t** value) {
            return ReadReleaseSetting(path.c_str(), c.key, value);
        });
        // The size counts the value's bytes in the file, not its characters.
        EXPECT_TRUE(SizeQueryHolds(read, c.expectedValue, c.expectedSize, kReleaseSettingReader));
    }
}

TEST(ReadReleaseSetting, MissingFileIsAbsentAndCreatedEmpty)
{
    TemporaryFolder temp(L"settings");
    const std::wstring path = temp.path() + L"\\relinfo.xml";
    wchar_t* value = AllocateWide(1);
    value[0] = L'#';
    EXPECT_EQ(1, ReadReleaseSetting(path.c_str(), "startMenuFolderName", &value));
    EXPECT_STREQ(L"", value);
    FreeWide(&value);
    EXPECT_TRUE(FileExists(path));
}

TEST(ReadReleaseSetting, TwoCallsWithTheLibraryAllocator)
{
    TemporaryFolder temp(L"settings");
    const std::wstring path = temp.path() + L"\\relinfo.xml";
    ASSERT_TRUE(WriteFileBytes(path, SettingsContent("Quorl Rel", "18.1")));
    const int needed = ReadReleaseSetting(path.c_str(), "startMenuFolderName", nullptr);
    ASSERT_EQ(10, needed);
    wchar_t* value = AllocateWide(static_cast<unsigned int>(needed));
    EXPECT_EQ(needed, ReadReleaseSetting(path.c_str(), "startMenuFolderName", &value));
    EXPECT_STREQ(L"Quorl Rel", value);
    FreeWide(&value);
}

// No key names no value; the address of a null buffer, as a caller whose
// allocation failed hands it, is answered like the size query.
TEST(ReadReleaseSetting, NoKeyAndNoBuffer)
{
    TemporaryFolder temp(L"settings");
    const std::wstring path = temp.path() + L"\\relinfo.xml";
    ASSERT_TRUE(WriteFileBytes(path, SettingsContent("Quorl Rel", "18.1")));
    wchar_t* value = AllocateWide(4);
    value[0] = L'#';
    EXPECT_EQ(1, ReadReleaseSetting(path.c_str(), nullptr, &value));
    EXPECT_STREQ(L"", value);
    FreeWide(&value);
    wchar_t* none = nullptr;
    EXPECT_EQ(10, ReadReleaseSetting(path.c_str(), "startMenuFolderName", &none));
    EXPECT_EQ(nullptr, none);
}

TEST(ReadReleaseSetting, ValueThatGrewAfterTheQueryIsNotWritten)
{
    TemporaryFolder temp(L"settings");
    const std::wstring path = temp.path() + L"\\relinfo.xml";
    ASSERT_TRUE(WriteFileBytes(path, "startMenuFolderName=\"Rel\""));
    const int needed = ReadReleaseSetting(path.c_str(), "startMenuFolderName", nullptr);
    ASSERT_EQ(4, needed);

    // Sized by the query, ending at a no-access page.
    GuardedBuffer value(static_cast<size_t>(needed), GuardedBuffer::Shape::LibraryBlock);
    value.Fill(L'#');
    ASSERT_TRUE(WriteFileBytes(path, "startMenuFolderName=\"Release 18.1\""));
    EXPECT_EQ(13, ReadReleaseSetting(path.c_str(), "startMenuFolderName", value.reference()));
    EXPECT_STREQ(L"", value.data());

    // A value that shrank still fits and is written.
    ASSERT_TRUE(WriteFileBytes(path, "startMenuFolderName=\"R\""));
    EXPECT_EQ(2, ReadReleaseSetting(path.c_str(), "startMenuFolderName", value.reference()));
    EXPECT_STREQ(L"R", value.data());
}

TEST(ReadReleaseSetting, ForeignBufferGetsOnlyTheEmptyString)
{
    TemporaryFolder temp(L"settings");
    const std::wstring path = temp.path() + L"\\relinfo.xml";
    ASSERT_TRUE(WriteFileBytes(path, "startMenuFolderName=\"Rel\""));
    // Not from AllocateWide: its room cannot be known, so nothing but the
    // terminator goes into it.
    GuardedBuffer value(4);
    value.Fill(L'#');
    EXPECT_EQ(4, ReadReleaseSetting(path.c_str(), "startMenuFolderName", value.reference()));
    EXPECT_STREQ(L"", value.data());
}

// ------------------------------------- readers run from a real release tree

std::map<std::string, std::string> RunProbeIn(const ReleaseTree& tree)
{
    const std::wstring probe = tree.PlaceProgram(L"layout_probe.exe");
    const ChildResult result = RunChild(probe);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(0u, result.exitCode);
    const auto fields = ParseReportLines(result.output);
    for (const char* reader : {"module", "root", "folder", "revision", "local"}) {
        const auto boundary = fields.find(std::string(reader) + ".boundary");
        EXPECT_TRUE(boundary != fields.end() && boundary->second == "ok")
            << reader << ": " << (boundary != fields.end() ? boundary->second : "no report");
    }
    return fields;
}

TEST(Readers, FromAProgramFourLevelsBelowTheRoot)
{
    TemporaryFolder temp(L"readers");
    ReleaseTree tree(temp.path() + L"\\Quorl release");
    tree.WriteGlobalSettings(SettingsContent("Rel \xC3\xA9", "1.0"));
    tree.WriteLocalSettings(SettingsContent("Local", "local 2"));

    const auto fields = RunProbeIn(tree);
    const std::string module = Utf8(tree.ProgramFolder() + L"layout_probe.exe");
    const std::string moduleSize = std::to_string(module.size() + 1);
    EXPECT_EQ(moduleSize + "|0|" + module, fields.at("module"));
    EXPECT_EQ(moduleSize + "|0|" + Utf8(tree.root()), fields.at("root"));
    EXPECT_EQ("7|7|Rel \xC3\xA9", fields.at("folder"));
    EXPECT_EQ("4|4|1.0", fields.at("revision"));
    EXPECT_EQ("8|8|local 2", fields.at("local"));
}

TEST(Readers, MissingSettingsFilesAreAbsentAndCreatedEmpty)
{
    TemporaryFolder temp(L"readers");
    ReleaseTree tree(temp.path() + L"\\R");
    const auto fields = RunProbeIn(tree);
    EXPECT_EQ("1|1|", fields.at("folder"));
    EXPECT_EQ("1|1|", fields.at("revision"));
    EXPECT_EQ("1|1|", fields.at("local"));
    EXPECT_TRUE(FileExists(tree.GlobalSettingsPath()));
    EXPECT_TRUE(FileExists(tree.LocalSettingsPath()));
}

TEST(Readers, FromATreeWhoseRootIsADriveRoot)
{
    // The test run maps R: to a folder of its own.
    if (!DirectoryExists(L"R:\\")) {
        GTEST_SKIP() << "no spare drive R: on this machine";
    }
    ReleaseTree tree(L"R:\\");
    tree.WriteGlobalSettings(SettingsContent("DriveRel", "9"));
    const auto fields = RunProbeIn(tree);
    const std::string module = Utf8(tree.ProgramFolder() + L"layout_probe.exe");
    EXPECT_EQ(std::to_string(module.size() + 1) + "|0|R:\\", fields.at("root"));
    // R:\ followed by \commonfiles...: the doubled backslash is accepted.
    EXPECT_EQ("9|9|DriveRel", fields.at("folder"));
    EXPECT_EQ("2|2|9", fields.at("revision"));
    DeleteTree(L"R:\\commonfiles");
    DeleteTree(L"R:\\l1");
}

TEST(Readers, ClimbStopsAtTheDriveRoot)
{
    if (!DirectoryExists(L"R:\\")) {
        GTEST_SKIP() << "no spare drive R: on this machine";
    }
    const OwnedTree shallow(L"R:\\shallow");
    const OwnedTree settings(L"R:\\commonfiles");
    MakeDirectories(L"R:\\shallow");
    MakeDirectories(L"R:\\commonfiles\\globalsettings");
    WriteFileBytes(L"R:\\commonfiles\\globalsettings\\relinfo.xml", SettingsContent("Top", "3"));
    const std::wstring probe = L"R:\\shallow\\layout_probe.exe";
    ASSERT_TRUE(CopyFileW(BuiltProgram(L"layout_probe.exe").c_str(), probe.c_str(), FALSE));
    const ChildResult result = RunChild(probe);
    const auto fields = ParseReportLines(result.output);
    EXPECT_EQ(std::to_string(probe.size() + 1) + "|0|R:\\", fields.at("root"));
    EXPECT_EQ("4|4|Top", fields.at("folder"));
}

TEST(Readers, ModulePathTooLongToReadCountsAsEmpty)
{
    // A program placed deeper than the 520-character module buffer: its path
    // arrives cut short, so it is treated as unreadable and no settings file
    // is looked for anywhere.
    TemporaryFolder temp(L"long");
    std::wstring deep = L"\\\\?\\" + temp.path();
    while (deep.size() < 560) {
        deep += L"\\" + std::wstring(60, L'd');
        CreateDirectoryW(deep.c_str(), nullptr);
    }
    const std::wstring probe = deep + L"\\layout_probe.exe";
    if (!CopyFileW(BuiltProgram(L"layout_probe.exe").c_str(), probe.c_str(), FALSE)) {
        GTEST_SKIP() << "the file system refuses paths of this length";
    }
    const ChildResult result = RunChild(probe);
    if (!result.started) {
        // Wine cannot start a program whose path passes MAX_PATH.
        GTEST_SKIP() << "the platform cannot start a program at this path";
    }
    const auto fields = ParseReportLines(result.output);
    EXPECT_EQ("1|0|", fields.at("module"));
    EXPECT_EQ("1|0|", fields.at("root"));
    EXPECT_EQ("1|1|", fields.at("folder"));
    EXPECT_EQ("1|1|", fields.at("local"));
}

}  // namespace
