// SPDX-License-Identifier: MIT
// The interface language against real language files below a temporary
// APPDATA and release root, the real environment block, and children that
// run under the locales Wine gives them. Where a locale cannot be had (Wine
// installs only some), the library's variants that take the locale as an
// argument stand in.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <wchar.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <InstallSupport/language.h>

#include "fault_injection.h"
#include "files.h"
#include "guarded_buffer.h"
#include "import_table.h"
#include "probes.h"
#include "processes.h"
#include "size_query_check.h"
#include "start_menu.h"

#include "internal/first_token.h"
#include "language_locale.h"

using installsupport::internal::GetInterfaceLanguageWith;
using installsupport::internal::GetLanguageSettingWith;
using installsupport::internal::LanguageFromCodeWith;
using installsupport::internal::LanguageOfLocale;
using installsupport::internal::ReadFirstToken;
using installsupport::internal::UserLocale;

namespace {

// The lists as the design gives them, in decimal, written apart from the
// library's (hexadecimal) ones so that a slip in either shows.
const LCID kEnglish[] = {1033, 2057, 3081,  10249, 4105,  9225,  15369, 16393, 14345,
                         6153, 8201, 17417, 5129,  13321, 18441, 7177,  11273, 12297};
const LCID kGerman[] = {1031, 3079, 5127, 4103, 2055};
const LCID kFrench[] = {1036,  2060, 11276, 3084,  9228, 12300, 15372, 5132,
                        13324, 6156, 14348, 58380, 8204, 10252, 4108,  7180};
const LCID kJapanese[] = {1041};

struct Listed {
    const LCID* begin;
    const LCID* end;
    LanguageKind kind;
};
const Listed kListed[] = {
    {std::begin(kEnglish), std::end(kEnglish), kLanguageEnglish},
    {std::begin(kGerman), std::end(kGerman), kLanguageGerman},
    {std::begin(kFrench), std::end(kFrench), kLanguageFrench},
    {std::begin(kJapanese), std::end(kJapanese), kLanguageJapanese},
};

bool IsListed(LCID locale)
{
    for (const Listed& list : kListed) {
        for (const LCID* at = list.begin; at != list.end; ++at) {
            if (*at == locale) {
                return true;
            }
        }
    }
    return false;
}

// Locales for the variants that take the locale as an argument.
template <LCID Locale>
LCID Fixed()
{
    return Locale;
}

// A listed locale that this system does not install (on Wine, 58380), or
// else an identifier that no system installs: either way one for which the
// test of installation decides.
LCID NotInstalled()
{
    for (const Listed& list : kListed) {
        for (const LCID* at = list.begin; at != list.end; ++at) {
            if (!IsValidLocale(*at, LCID_INSTALLED)) {
                return *at;
            }
        }
    }
    return 0x7FFF;
}

std::wstring Code(LanguageKind kind)
{
    const wchar_t* codes[] = {L"en-us", L"de", L"fr", L"ja"};
    return codes[kind];
}

// Byte-exact content, or "(absent)" when there is no file.
std::string FileState(const std::wstring& path)
{
    return FileExists(path) ? ReadFileBytes(path) : std::string("(absent)");
}

// A temporary APPDATA and release root for each test; APPDATA of the
// process points at the former while the test runs.
class LanguageTest : public testing::Test {
protected:
    LanguageTest()
        : appData_(temp_.path() + L"\\AppData\\Roaming"), root_(temp_.path() + L"\\Release 182"),
          variable_(L"APPDATA", appData_.c_str())
    {
        MakeDirectories(appData_);
        MakeDirectories(root_);
    }

    const std::wstring& appData() const { return appData_; }
    const std::wstring& root() const { return root_; }
    std::wstring UserFolder() const { return appData_ + L"\\Quorl\\v182"; }
    std::wstring UserFile() const { return UserFolder() + L"\\languagesettings.txt"; }
    std::wstring CommonFile() const
    {
        return root_ + L"\\commonfiles\\Language\\languagesettings.txt";
    }

    void WriteUserFile(const std::string& bytes) const
    {
        ASSERT_TRUE(MakeDirectories(UserFolder()));
        ASSERT_TRUE(WriteFileBytes(UserFile(), bytes));
    }
    void WriteCommonFile(const std::string& bytes) const
    {
        ASSERT_TRUE(MakeDirectories(root_ + L"\\commonfiles\\Language"));
        ASSERT_TRUE(WriteFileBytes(CommonFile(), bytes));
    }
    // Both language files as a case has them; null means no such file.
    void PlantLanguageFiles(const char* userFile, const char* commonFile) const
    {
        DeleteTree(appData_ + L"\\Quorl");
        DeleteTree(root_ + L"\\commonfiles");
        if (userFile != nullptr) {
            WriteUserFile(userFile);
        }
        if (commonFile != nullptr) {
            WriteCommonFile(commonFile);
        }
    }

    SizeQuery SettingWith(UserLocale locale) const
    {
        const std::wstring root = root_;
        return ThroughSizedReference([root, locale](wchar_t** value, int capacity) {
            return GetLanguageSettingWith(root.c_str(), value, capacity, locale);
        });
    }

    TemporaryFolder temp_{L"language"};

private:
    std::wstring appData_;
    std::wstring root_;
    ScopedVariable variable_;
};

SizeQuery LanguageFileAt(const std::wstring& path)
{
    return ThroughSizedReference([path](wchar_t** value, int capacity) {
        return ReadLanguageFile(path.c_str(), value, capacity);
    });
}

// A source without a value: every call returns 0; with a buffer (which
// holds one character at least, whatever the capacity says), every capacity
// from `emptyFrom` on gets the empty string and nothing more, and smaller
// ones get nothing.
constexpr int kEveryCapacity = INT_MIN;

testing::AssertionResult NoValueHolds(const SizeQuery& operation, int emptyFrom)
{
    if (const int query = operation(nullptr, 0); query != 0) {
        return testing::AssertionFailure() << "the query returned " << query << ", expected 0";
    }
    for (const int capacity : {INT_MIN, -1, 0, 1, 2, 3, 50}) {
        GuardedBuffer buffer(static_cast<size_t>(capacity > 1 ? capacity : 1));
        buffer.Fill(kSentinel);
        if (const int result = operation(buffer.data(), capacity); result != 0) {
            return testing::AssertionFailure()
                   << "capacity " << capacity << " returned " << result << ", expected 0";
        }
        const bool empty = capacity >= emptyFrom;
        if (empty && buffer.data()[0] != L'\0') {
            return testing::AssertionFailure()
                   << "capacity " << capacity << " left no empty string";
        }
        if (!buffer.Holds(kSentinel, empty ? 1 : 0)) {
            return testing::AssertionFailure() << "capacity " << capacity << " wrote more";
        }
    }
    return testing::AssertionSuccess();
}

// ---------------------------------------------------------- first token

// The token buffer of both small files ends at a guard page here: a width
// one too large faults at once, whatever the file holds.
TEST(ReadFirstToken, NeverWritesPastItsBuffer)
{
    TemporaryFolder folder(L"token");
    const std::wstring path = folder.path() + L"\\token.txt";
    for (const size_t capacity : {size_t{2}, size_t{10}, size_t{50}}) {
        for (const size_t length : {capacity - 1, capacity, capacity + 1, size_t{200}}) {
            SCOPED_TRACE(std::to_string(capacity) + " " + std::to_string(length));
            ASSERT_TRUE(WriteFileBytes(path, "  " + std::string(length, 'k') + " more"));
            GuardedBuffer token(capacity);
            token.Fill(kSentinel);
            ReadFirstToken(path.c_str(), token.data(), capacity);
            EXPECT_EQ(length < capacity ? std::wstring(length, L'k') : std::wstring(),
                      std::wstring(token.data()));
        }
    }
    GuardedBuffer token(10);
    ReadFirstToken(nullptr, token.data(), 10);
    EXPECT_EQ(L'\0', token.data()[0]);
}

// ---------------------------------------------------------------- codes

TEST(GetLanguageCode, EachKindAtTheBoundary)
{
    for (LanguageKind kind = kLanguageEnglish; kind <= kLanguageJapanese; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(
            SizeQueryHolds([kind](wchar_t* buffer,
                                  int capacity) { return GetLanguageCode(kind, buffer, capacity); },
                           Code(kind), kLanguageCodeProtocol));
    }
}

TEST(GetLanguageCode, OtherKindsHaveNoCode)
{
    for (const LanguageKind kind : {-1, 4, 7, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(
            NoValueHolds([kind](wchar_t* buffer,
                                int capacity) { return GetLanguageCode(kind, buffer, capacity); },
                         2));
    }
}

// --------------------------------------------------------- locale lists

TEST(LanguageOfLocale, ListedLocalesWhereInstalled)
{
    for (const Listed& list : kListed) {
        for (const LCID* at = list.begin; at != list.end; ++at) {
            SCOPED_TRACE(*at);
            const bool installed = IsValidLocale(*at, LCID_INSTALLED) != FALSE;
            EXPECT_EQ(installed ? list.kind : kLanguageEnglish, LanguageOfLocale(*at));
        }
    }
    if (RunningOnWine()) {
        // Platform difference: Wine 8 does not install 58380 (0xE40C), so
        // the test of installation is seen to decide for a listed locale.
        EXPECT_FALSE(IsValidLocale(58380, LCID_INSTALLED));
    }
}

// The lists hold exact identifiers: other installed locales of the same
// primary languages (neutral ones, other regions, other sort orders) are
// not theirs, and neither are locales of other languages.
TEST(LanguageOfLocale, MembershipIsExactNotByPrimaryLanguage)
{
    int unlisted = 0;
    for (const LCID primary : {0x09u, 0x07u, 0x0Cu, 0x11u}) {
        for (LCID sub = 0; sub < 64; ++sub) {
            for (const LCID sort : {0u, 1u}) {
                const LCID locale = (sort << 16) | (sub << 10) | primary;
                if (IsListed(locale) || !IsValidLocale(locale, LCID_INSTALLED)) {
                    continue;
                }
                SCOPED_TRACE(locale);
                ++unlisted;
                EXPECT_EQ(kLanguageEnglish, LanguageOfLocale(locale));
            }
        }
    }
    // 0x0007, 0x0009, 0x000C, 0x0011, 0x4C09 and 0x10407 at least, on Wine.
    EXPECT_GE(unlisted, 4);
    for (const LCID other : {0x0416u, 0x0410u, 0x0419u, 0x0804u, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(kLanguageEnglish, LanguageOfLocale(other));
    }
}

// --------------------------------------------------------- language file

enum class Place { NoFile, File, Folder };

struct FileCase {
    const char* name;
    Place place;
    std::string bytes;
    bool hasValue;
    const wchar_t* value;
};

const std::string k49 = "lang=" + std::string(44, 'x');

const FileCase kFileCases[] = {
    {"lang=de and a line end", Place::File, "lang=de\r\n", true, L"de"},
    {"x=y=z: everything after the first =", Place::File, "x=y=z", true, L"y=z"},
    {"two blanks, lang=fr, a blank, lang=de", Place::File, "  lang=fr lang=de", true, L"fr"},
    {"what stands before = is not examined", Place::File, "LANG=de", true, L"de"},
    {"leading line ends and tabs", Place::File, "\r\n\t\r\n lang=ja\r\n", true, L"ja"},
    {"an empty value", Place::File, "lang=", true, L""},
    {"= alone", Place::File, "=", true, L""},
    {"bytes above 0x7F, one character each", Place::File, "lang=\xE9t\xE9\xFF", true,
     L"\u00E9t\u00E9\u00FF"},
    {"a UTF-8 byte-order mark stands before the =", Place::File, "\xEF\xBB\xBFlang=de", true,
     L"de"},
    {"49 characters", Place::File, k49 + "\r\n", true,
     L"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    {"text mode ends the file at Ctrl-Z", Place::File,
     "lang=de\x1A"
     "fr",
     true, L"de"},
    {"a missing file", Place::NoFile, "", false, nullptr},
    {"an empty file", Place::File, "", false, nullptr},
    {"white space alone", Place::File, " \t\r\n\v\f", false, nullptr},
    {"a token without =", Place::File, "de lang=fr", false, nullptr},
    {"50 characters are no token", Place::File, k49 + "x", false, nullptr},
    {"a long token, even one whose first 49 characters end in lang=de", Place::File,
     std::string(42, 'x') + "lang=de" + "zzz", false, nullptr},
    {"200 characters", Place::File, std::string(200, '='), false, nullptr},
    {"stored as UTF-16", Place::File, std::string("\xFF\xFEl\0a\0n\0g\0=\0d\0e\0", 16), false,
     nullptr},
    {"a folder of the name", Place::Folder, "", false, nullptr},
};

TEST(ReadLanguageFile, ContentsAsTheyMayBe)
{
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder(L"langfile");
        const std::wstring path = folder.path() + L"\\languagesettings.txt";
        if (c.place == Place::Folder) {
            ASSERT_TRUE(MakeDirectories(path));
        } else if (c.place == Place::File) {
            ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        }
        if (c.hasValue) {
            EXPECT_TRUE(SizeQueryHolds(LanguageFileAt(path), c.value, kLanguageFileReader));
        } else {
            EXPECT_TRUE(NoValueHolds(LanguageFileAt(path), kEveryCapacity));
        }
    }
}

TEST(ReadLanguageFile, AReferenceToNoBufferIsAQuery)
{
    TemporaryFolder folder(L"langref");
    const std::wstring path = folder.path() + L"\\f.txt";
    ASSERT_TRUE(WriteFileBytes(path, "lang=de"));
    wchar_t* none = nullptr;
    EXPECT_EQ(3, ReadLanguageFile(path.c_str(), &none, 3));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(0, ReadLanguageFile(nullptr, nullptr, 0));
}

// ------------------------------------------------------- saving a choice

TEST_F(LanguageTest, SavedFileHoldsExactlyLangAndTheCode)
{
    const struct {
        LanguageKind kind;
        std::string bytes;
    } saved[] = {{0, "lang=en-us"}, {1, "lang=de"}, {2, "lang=fr"}, {3, "lang=ja"}};
    for (const auto& s : saved) {
        SCOPED_TRACE(s.kind);
        SaveLanguageChoice(s.kind, 1);
        EXPECT_EQ(s.bytes, FileState(UserFile()));
        EXPECT_TRUE(SizeQueryHolds(LanguageFileAt(UserFile()), Code(s.kind), kLanguageFileReader));
    }
}

TEST_F(LanguageTest, SavingReplacesWhatTheFileHeld)
{
    WriteUserFile("lang=xx and a much longer rest\r\nlang=de\r\n");
    SaveLanguageChoice(kLanguageFrench, 1);
    EXPECT_EQ("lang=fr", FileState(UserFile()));
}

// Removes the file or folder at `path` and tells whether its folder is
// empty then: whether nothing stood beside it.
bool StoodAlone(const std::wstring& path)
{
    DeleteTree(path);
    return PathIsDirectoryEmptyW(path.substr(0, path.rfind(L'\\')).c_str()) != FALSE;
}

// The save's steps made to fail where the library calls them: a write
// refused, a write cut short as on a disk that fills up, the replacement
// refused as while another program holds the file.
ULONG_PTR redirectedOriginal = 0;

BOOL WINAPI RefusedWrite(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED)
{
    *written = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

BOOL WINAPI ShortWrite(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written,
                       LPOVERLAPPED overlapped)
{
    const auto realWrite = reinterpret_cast<decltype(&WriteFile)>(redirectedOriginal);
    return realWrite(file, bytes, count / 2, written, overlapped);
}

// A write that the system deferred and could not make, as it reports it.
BOOL WINAPI RefusedFlush(HANDLE)
{
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

// The rename refused, as while another program holds the user's file; the
// removal of the file beside still goes through.
BOOL WINAPI RefusedRename(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                          DWORD size)
{
    if (kind == FileRenameInfo) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const auto realSet =
        reinterpret_cast<decltype(&SetFileInformationByHandle)>(redirectedOriginal);
    return realSet(file, kind, information, size);
}

// The user's file is replaced whole or not at all, and a failed save leaves
// nothing beside it.
TEST_F(LanguageTest, ASaveThatFailsLeavesTheFileAsItWas)
{
    const struct {
        const char* name;
        const char* function;
        ULONG_PTR replacement;
    } failures[] = {
        {"a write refused", "WriteFile", reinterpret_cast<ULONG_PTR>(&RefusedWrite)},
        {"a write cut short", "WriteFile", reinterpret_cast<ULONG_PTR>(&ShortWrite)},
        {"a deferred write that failed", "FlushFileBuffers",
         reinterpret_cast<ULONG_PTR>(&RefusedFlush)},
        {"the replacement refused", "SetFileInformationByHandle",
         reinterpret_cast<ULONG_PTR>(&RefusedRename)},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        WriteUserFile("lang=de");
        {
            const RedirectedImport failing(failure.function, failure.replacement);
            ASSERT_TRUE(failing.active());
            redirectedOriginal = failing.original();
            SaveLanguageChoice(kLanguageJapanese, 1);
        }
        EXPECT_EQ("lang=de", FileState(UserFile()));
        EXPECT_TRUE(StoodAlone(UserFile()));
    }

    // The platform's own refusal: a folder where the file belongs.
    ASSERT_TRUE(MakeDirectories(UserFile()));
    SaveLanguageChoice(kLanguageJapanese, 1);
    EXPECT_TRUE(DirectoryExists(UserFile()));
    EXPECT_TRUE(StoodAlone(UserFile()));

    // And without a failure, over what an earlier save that was cut off left.
    ASSERT_TRUE(WriteFileBytes(UserFile() + L".new", "lang=x"));
    SaveLanguageChoice(kLanguageJapanese, 1);
    EXPECT_EQ("lang=ja", FileState(UserFile()));
    EXPECT_TRUE(StoodAlone(UserFile()));
}

TEST_F(LanguageTest, AnyNonzeroFlagSaves)
{
    for (const unsigned char flag : {1, 2, 0x80, 0xFF}) {
        SCOPED_TRACE(flag);
        DeleteTree(appData() + L"\\Quorl");
        SaveLanguageChoice(kLanguageJapanese, flag);
        EXPECT_EQ("lang=ja", FileState(UserFile()));
    }
}

TEST_F(LanguageTest, NothingIsSavedWithoutTheFlagOrForAnotherKind)
{
    const struct {
        LanguageKind kind;
        unsigned char save;
    } cases[] = {{kLanguageGerman, 0}, {-1, 1}, {4, 1}, {7, 1}, {INT_MIN, 1}, {INT_MAX, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.save));
        {
            // Nothing is asked of the platform either, not even memory.
            const InjectedFaults counted(0);
            ASSERT_TRUE(counted.patched());
            SaveLanguageChoice(c.kind, c.save);
            EXPECT_EQ(0, counted.run().calls);
        }
        EXPECT_FALSE(DirectoryExists(appData() + L"\\Quorl"));
    }
}

// Each folder is made only when its parent is there: APPDATA itself, then
// Quorl, then the release's folder. A missing parent of APPDATA is not made.
TEST_F(LanguageTest, FoldersAreMadeOneLevelAtATime)
{
    const struct {
        const char* name;
        std::wstring appData;   // below the temporary folder
        const wchar_t* before;  // a folder or, ending in "|file", a file made first
        bool saved;
    } cases[] = {
        {"APPDATA without Quorl", L"\\a1", L"\\a1", true},
        {"Quorl without the release folder", L"\\a2", L"\\a2\\Quorl", true},
        {"APPDATA missing, its parent there", L"\\a3", nullptr, true},
        {"APPDATA and its parent missing: neither is made", L"\\a4\\below", nullptr, false},
        {"a file named Quorl", L"\\a5", L"\\a5\\Quorl|file", false},
        {"a folder named like the file", L"\\a6", L"\\a6\\Quorl\\v182\\languagesettings.txt",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring appData = temp_.path() + c.appData;
        if (c.before != nullptr) {
            std::wstring before = temp_.path() + c.before;
            const size_t file = before.find(L"|file");
            if (file != std::wstring::npos) {
                before.resize(file);
                ASSERT_TRUE(MakeDirectories(before.substr(0, before.rfind(L'\\'))));
                ASSERT_TRUE(WriteFileBytes(before, "not a folder"));
            } else {
                ASSERT_TRUE(MakeDirectories(before));
            }
        }
        ScopedVariable variable(L"APPDATA", appData.c_str());
        SaveLanguageChoice(kLanguageGerman, 1);
        const std::wstring file = appData + L"\\Quorl\\v182\\languagesettings.txt";
        if (c.saved) {
            EXPECT_EQ("lang=de", FileState(file));
        } else {
            EXPECT_NE("lang=de", FileState(file));
        }
    }
    EXPECT_FALSE(DirectoryExists(temp_.path() + L"\\a4"));
}

// Without APPDATA there is no user's file: nothing is saved anywhere, not
// below the current directory nor at its drive's root, and the common file
// and the locale decide.
TEST_F(LanguageTest, WithoutAppDataThereIsNoUsersFile)
{
    WriteUserFile("lang=fr");
    const std::wstring driveQuorl = temp_.path().substr(0, 3) + L"Quorl";
    const bool driveQuorlBefore = DirectoryExists(driveQuorl);
    const ScopedCurrentDirectory current(temp_.path());
    for (const wchar_t* value : {static_cast<const wchar_t*>(nullptr), L""}) {
        SCOPED_TRACE(value == nullptr ? "not set" : "empty");
        ScopedVariable variable(L"APPDATA", value);

        DeleteTree(CommonFile());
        EXPECT_TRUE(SizeQueryHolds(SettingWith(Fixed<1041>), L"ja", kLanguageSettingProtocol));
        WriteCommonFile("lang=de");
        EXPECT_TRUE(SizeQueryHolds(SettingWith(Fixed<1041>), L"de", kLanguageSettingProtocol));

        WriteCommonFile("lang=xx");
        EXPECT_EQ(kLanguageJapanese, GetInterfaceLanguageWith(1, root().c_str(), Fixed<1041>));
        SaveLanguageChoice(kLanguageGerman, 1);
        EXPECT_EQ("lang=fr", FileState(UserFile()));
        EXPECT_EQ("lang=xx", FileState(CommonFile()));
        EXPECT_FALSE(DirectoryExists(temp_.path() + L"\\Quorl"));
        EXPECT_EQ(driveQuorlBefore, DirectoryExists(driveQuorl));
    }
}

// APPDATA in other spellings of the same folder.
TEST_F(LanguageTest, AppDataForms)
{
    const std::wstring canonical = temp_.path() + L"\\Forms";
    ASSERT_TRUE(MakeDirectories(canonical + L"\\sub"));
    const struct {
        const char* name;
        std::wstring appData;
        std::wstring folder;  // where the file lands
    } forms[] = {
        {"a trailing backslash", canonical + L"\\", canonical},
        {"a climb", canonical + L"\\sub\\..", canonical},
        {"slashes", temp_.path() + L"/Forms", canonical},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        ScopedVariable variable(L"APPDATA", form.appData.c_str());
        const std::wstring file = form.folder + L"\\Quorl\\v182\\languagesettings.txt";
        SaveLanguageChoice(kLanguageFrench, 1);
        EXPECT_EQ("lang=fr", FileState(file));
        ASSERT_TRUE(WriteFileBytes(file, "lang=ja"));
        EXPECT_TRUE(SizeQueryHolds(SettingWith(Fixed<1033>), L"ja", kLanguageSettingProtocol));
        DeleteTree(form.folder + L"\\Quorl");
    }
}

// APPDATA at lengths where paths change their rules: the user's file at 260
// and at 520 characters.
TEST_F(LanguageTest, LongAppData)
{
    const size_t tail = wcslen(L"\\Quorl\\v182\\languagesettings.txt");
    for (const size_t pathLength : {size_t{260}, size_t{520}}) {
        SCOPED_TRACE(pathLength);
        std::wstring appData = temp_.path() + L"\\L" + std::to_wstring(pathLength);
        while (appData.size() + tail < pathLength) {
            const size_t room = pathLength - tail - appData.size() - 1;
            appData += L"\\" + std::wstring(room < 100 ? room : 100, L'a');
        }
        ASSERT_EQ(pathLength, appData.size() + tail);
        ScopedVariable variable(L"APPDATA", appData.c_str());
        const std::wstring file = appData + L"\\Quorl\\v182\\languagesettings.txt";
        if (!MakeDirectories(appData)) {
            // Windows without long paths makes no such folder, and the
            // library can neither read nor save there.
            ASSERT_FALSE(RunningOnWine());
            SaveLanguageChoice(kLanguageFrench, 1);
            EXPECT_TRUE(SizeQueryHolds(SettingWith(Fixed<1031>), L"de", kLanguageSettingProtocol));
            continue;
        }
        SaveLanguageChoice(kLanguageFrench, 1);
        EXPECT_EQ("lang=fr", FileState(file));
        EXPECT_TRUE(SizeQueryHolds(SettingWith(Fixed<1031>), L"fr", kLanguageSettingProtocol));
    }
}

// ------------------------------------------------------ code to kind

TEST_F(LanguageTest, CodesGiveTheirKindAndSaveNothing)
{
    for (LanguageKind kind = kLanguageEnglish; kind <= kLanguageJapanese; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(kind, LanguageFromCodeWith(Code(kind).c_str(), 1, Fixed<1041>));
        EXPECT_EQ(kind, LanguageFromCode(Code(kind).c_str(), 1));
        EXPECT_FALSE(DirectoryExists(appData() + L"\\Quorl"));
    }
}

TEST_F(LanguageTest, OtherCodesGiveTheLocalesLanguage)
{
    const wchar_t* others[] = {L"DE", L"EN-US", L"de-de", L"fr ", L" fr",
                               L"en", L"",      L"xx",    nullptr};
    for (const wchar_t* code : others) {
        SCOPED_TRACE(code == nullptr ? "null" : Utf8(code));
        DeleteTree(appData() + L"\\Quorl");
        EXPECT_EQ(kLanguageGerman, LanguageFromCodeWith(code, 0, Fixed<2055>));
        EXPECT_EQ("(absent)", FileState(UserFile()));
        EXPECT_EQ(kLanguageGerman, LanguageFromCodeWith(code, 1, Fixed<2055>));
        EXPECT_EQ("lang=de", FileState(UserFile()));
    }
    // The same through the platform's own locale, whichever this process has.
    DeleteTree(appData() + L"\\Quorl");
    const LanguageKind detected = DetectLocaleLanguage();
    EXPECT_EQ(LanguageOfLocale(GetUserDefaultLCID()), detected);
    EXPECT_EQ(detected, LanguageFromCode(L"DE", 1));
    EXPECT_EQ("lang=" + Utf8(Code(detected)), FileState(UserFile()));
}

// ------------------------------------------------- where the code comes from

struct SourceCase {
    const char* name;
    const char* userFile;    // null: none
    const char* commonFile;  // null: none
    UserLocale locale;
    bool hasValue;
    const wchar_t* code;
};

const SourceCase kSourceCases[] = {
    {"the user's file", "lang=fr", nullptr, Fixed<1041>, true, L"fr"},
    {"the user's file before the common one", "lang=de\r\n", "lang=ja", Fixed<1041>, true, L"de"},
    {"the common file without the user's", nullptr, "  lang=ja  ", Fixed<1036>, true, L"ja"},
    {"the locale without files: 1031", nullptr, nullptr, Fixed<1031>, true, L"de"},
    {"the locale without files: 1041", nullptr, nullptr, Fixed<1041>, true, L"ja"},
    {"the locale without files: 3084", nullptr, nullptr, Fixed<3084>, true, L"fr"},
    {"the locale without files: 1046, no listed one", nullptr, nullptr, Fixed<1046>, true,
     L"en-us"},
    {"the locale without files: not installed", nullptr, nullptr, NotInstalled, true, L"en-us"},
    {"any value of a file, code or not", "lang=xx", "lang=de", Fixed<1041>, true, L"xx"},
    {"x=y=z", "x=y=z", nullptr, Fixed<1041>, true, L"y=z"},
    {"an empty value", "lang=", "lang=de", Fixed<1041>, true, L""},
    {"an empty user's file hides the common one", "", "lang=de", Fixed<1041>, false, nullptr},
    {"a token without =", "de", "lang=de", Fixed<1041>, false, nullptr},
    {"a common file without a value", nullptr, "\r\n", Fixed<1041>, false, nullptr},
    {"a user's file of white space alone", " \t\r\n", "lang=de", Fixed<1041>, false, nullptr},
};

TEST_F(LanguageTest, SettingComesFromTheFirstSourceThatIsThere)
{
    for (const SourceCase& c : kSourceCases) {
        SCOPED_TRACE(c.name);
        PlantLanguageFiles(c.userFile, c.commonFile);
        if (c.hasValue) {
            EXPECT_TRUE(SizeQueryHolds(SettingWith(c.locale), c.code, kLanguageSettingProtocol));
        } else {
            EXPECT_TRUE(NoValueHolds(SettingWith(c.locale), kEveryCapacity));
        }
    }
}

// What a user does between the library's query of the user's file and its
// read: the redirected CreateFileW writes `grownTo` into the file just
// before the second open passes on.
const wchar_t* grownFile = nullptr;
const char* grownTo = nullptr;
int opensOfTheFile = 0;
ULONG_PTR realCreateFile = 0;

HANDLE WINAPI GrowingCreateFile(LPCWSTR path, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE model)
{
    const auto realOpen = reinterpret_cast<decltype(&CreateFileW)>(realCreateFile);
    // The library's reads only: the kit's own write below opens the file
    // through this same import.
    if (access == GENERIC_READ && wcscmp(path, grownFile) == 0 && ++opensOfTheFile == 2) {
        WriteFileBytes(path, grownTo);
    }
    return realOpen(path, access, share, security, disposition, flags, model);
}

// A code that grew between the query and the read is read again, whole.
TEST_F(LanguageTest, AUsersFileThatGrowsBetweenTheQueryAndTheReadIsReadAgain)
{
    WriteUserFile("lang=de");
    const std::wstring file = UserFile();
    grownFile = file.c_str();
    grownTo = "lang=en-us";
    opensOfTheFile = 0;
    wchar_t code[16] = L"";
    wchar_t* buffer = code;
    {
        const RedirectedImport growing("CreateFileW",
                                       reinterpret_cast<ULONG_PTR>(&GrowingCreateFile));
        ASSERT_TRUE(growing.active());
        realCreateFile = growing.original();
        EXPECT_EQ(0, GetLanguageSettingWith(root().c_str(), &buffer, 16, Fixed<1031>));
    }
    EXPECT_EQ(3, opensOfTheFile) << "the query, the fill that found more, the fill again";
    EXPECT_STREQ(L"en-us", code);
}

// Opens of the user's file counted, and refused from a given one on, as
// while another program holds the file without sharing it.
const wchar_t* heldFile = nullptr;
int opensOfTheHeldFile = 0;
int heldFromOpen = 0;
ULONG_PTR realOpenOfHeld = 0;

HANDLE WINAPI HeldCreateFile(LPCWSTR path, DWORD access, DWORD share,
                             LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                             HANDLE model)
{
    if (wcscmp(path, heldFile) == 0 && ++opensOfTheHeldFile >= heldFromOpen) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<decltype(&CreateFileW)>(realOpenOfHeld)(path, access, share, security,
                                                                    disposition, flags, model);
}

// GetInterfaceLanguageWith under the German locale, with the opens of the
// user's file refused from the `heldFrom`th on; the opens it made.
int OpensWhileHeld(const std::wstring& file, int heldFrom, unsigned char save, LanguageKind& kind,
                   const std::wstring& root)
{
    heldFile = file.c_str();
    opensOfTheHeldFile = 0;
    heldFromOpen = heldFrom;
    const RedirectedImport held("CreateFileW", reinterpret_cast<ULONG_PTR>(&HeldCreateFile));
    if (!held.active()) {
        return -1;
    }
    realOpenOfHeld = held.original();
    kind = GetInterfaceLanguageWith(save, root.c_str(), Fixed<1031>);
    return opensOfTheHeldFile;
}

// A file that names no language is saved over only when a second look
// confirms it; a look that cannot read the file confirms nothing.
TEST_F(LanguageTest, ALookThatCannotReadTheFileSavesNothing)
{
    WriteUserFile("lang=xx");
    LanguageKind kind = kLanguageEnglish;
    // Without saving there is no second look: the opens of the first alone.
    const int firstLook = OpensWhileHeld(UserFile(), INT_MAX, 0, kind, root());
    ASSERT_GT(firstLook, 0);
    EXPECT_EQ(kLanguageGerman, kind);

    EXPECT_GT(OpensWhileHeld(UserFile(), firstLook + 1, 1, kind, root()), firstLook)
        << "no second look was made";
    EXPECT_EQ(kLanguageGerman, kind);
    EXPECT_EQ("lang=xx", FileState(UserFile())) << "saved after a second look that read nothing";

    OpensWhileHeld(UserFile(), 1, 1, kind, root());
    EXPECT_EQ(kLanguageGerman, kind);
    EXPECT_EQ("lang=xx", FileState(UserFile())) << "saved after a first look that read nothing";

    // Unheld, the same file is saved over.
    OpensWhileHeld(UserFile(), INT_MAX, 1, kind, root());
    EXPECT_EQ("lang=de", FileState(UserFile()));

    // The release's common file, when it decides, is never saved over, but
    // the locale's language saved to the user's file would stand in its
    // place from then on: not while the common file cannot be read.
    PlantLanguageFiles(nullptr, "lang=xx");
    OpensWhileHeld(CommonFile(), 1, 1, kind, root());
    EXPECT_EQ(kLanguageGerman, kind);
    EXPECT_EQ("(absent)", FileState(UserFile())) << "saved while the common file was held";
}

TEST_F(LanguageTest, AFolderWhereTheUsersFileBelongsIsASourceWithoutAValue)
{
    ASSERT_TRUE(MakeDirectories(UserFile()));
    WriteCommonFile("lang=de");
    EXPECT_TRUE(NoValueHolds(SettingWith(Fixed<1041>), kEveryCapacity));
}

TEST_F(LanguageTest, ARootThatNamesNothingHasNoCommonFile)
{
    for (const wchar_t* root : {static_cast<const wchar_t*>(nullptr), L""}) {
        SCOPED_TRACE(root == nullptr ? "null" : "empty");
        EXPECT_TRUE(SizeQueryHolds(ThroughSizedReference([root](wchar_t** value, int capacity) {
                                       return GetLanguageSettingWith(root, value, capacity,
                                                                     Fixed<1036>);
                                   }),
                                   L"fr", kLanguageSettingProtocol));
        EXPECT_EQ(kLanguageFrench, GetInterfaceLanguageWith(1, root, Fixed<1036>));
        EXPECT_EQ("(absent)", FileState(UserFile()));
    }
}

// The common file through other spellings of the same release root.
TEST_F(LanguageTest, ReleaseRootForms)
{
    WriteCommonFile("lang=ja");
    std::wstring slashed = root();
    for (wchar_t& c : slashed) {
        c = c == L'\\' ? L'/' : c;
    }
    const std::wstring forms[] = {root() + L"\\", temp_.path() + L"\\x\\..\\Release 182", slashed};
    for (const std::wstring& form : forms) {
        SCOPED_TRACE(Utf8(form));
        EXPECT_TRUE(SizeQueryHolds(ThroughSizedReference([&form](wchar_t** value, int capacity) {
                                       return GetLanguageSettingWith(form.c_str(), value, capacity,
                                                                     Fixed<1033>);
                                   }),
                                   L"ja", kLanguageSettingProtocol));
    }
}

// Capacities that no caller should pass but any may: a negative one is too
// short for anything, even the empty string, and a huge one writes the value
// and no more (the buffer holds exactly the value and ends at a guard page).
TEST_F(LanguageTest, CapacitiesAtTheEndsOfTheRange)
{
    WriteUserFile("lang=fr");
    const std::wstring path = UserFile();
    const struct {
        const char* name;
        SizeQuery call;
        int filled;           // the result once written
        size_t emptiedFirst;  // 1 for the file reader, which empties any buffer it is given
    } operations[] = {
        {"GetLanguageCode",
         [](wchar_t* buffer, int capacity) {
             return GetLanguageCode(kLanguageFrench, buffer, capacity);
         },
         3, 0},
        {"ReadLanguageFile", LanguageFileAt(path), 3, 1},
        {"GetLanguageSetting", SettingWith(Fixed<1041>), 0, 0},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        for (const int capacity : {INT_MIN, -1}) {
            GuardedBuffer buffer(3);
            buffer.Fill(kSentinel);
            EXPECT_EQ(3, operation.call(buffer.data(), capacity)) << capacity;
            EXPECT_TRUE(operation.emptiedFirst == 0 || buffer.data()[0] == L'\0') << capacity;
            EXPECT_TRUE(buffer.Holds(kSentinel, operation.emptiedFirst)) << capacity;
        }
        GuardedBuffer buffer(3);
        EXPECT_EQ(operation.filled, operation.call(buffer.data(), INT_MAX));
        EXPECT_EQ(std::wstring(L"fr"), std::wstring(buffer.data()));
    }
}

// ------------------------------------------------- the interface language

struct OutcomeCase {
    const char* name;
    const char* userFile;  // null: absent
    const char* commonFile;
    UserLocale locale;
    LanguageKind kind;
    const char* userFileAfter;  // with the save flag true
};

const OutcomeCase kOutcomes[] = {
    {"no files, locale 1031", nullptr, nullptr, Fixed<1031>, kLanguageGerman, nullptr},
    {"no files, a locale not installed", nullptr, nullptr, NotInstalled, kLanguageEnglish, nullptr},
    {"the user's lang=fr", "lang=fr", "lang=de", Fixed<1041>, kLanguageFrench, "lang=fr"},
    {"the common lang=ja", nullptr, "lang=ja", Fixed<1036>, kLanguageJapanese, nullptr},
    {"the user's lang=xx, locale 1036", "lang=xx", "lang=ja", Fixed<1036>, kLanguageFrench,
     "lang=fr"},
    {"an empty user's file, the common lang=de, locale 1041", "", "lang=de", Fixed<1041>,
     kLanguageJapanese, "lang=ja"},
    {"the common lang=, locale 1033", nullptr, "lang=", Fixed<1033>, kLanguageEnglish,
     "lang=en-us"},
};

TEST_F(LanguageTest, OutcomesWithAndWithoutSaving)
{
    for (const unsigned char save : {1, 0}) {
        for (const OutcomeCase& c : kOutcomes) {
            SCOPED_TRACE(std::string(c.name) + (save ? ", saving" : ", not saving"));
            PlantLanguageFiles(c.userFile, c.commonFile);
            EXPECT_EQ(c.kind, GetInterfaceLanguageWith(save, root().c_str(), c.locale));
            const char* after = save ? c.userFileAfter : c.userFile;
            EXPECT_EQ(after != nullptr ? after : "(absent)", FileState(UserFile()));
            EXPECT_EQ(c.commonFile != nullptr ? c.commonFile : "(absent)", FileState(CommonFile()));
        }
    }
}

// A user's choice that other processes keep saving while this one reads it:
// every answer is the choice, and the file never holds anything else. A
// read that met a save half-done (the file being put in place, or the file
// beside cut short by a second save) once took the file for one without a
// value, and saved the locale's language over the user's.
TEST(GetInterfaceLanguage, TheChoiceHoldsWhileOtherProcessesSaveIt)
{
    TemporaryFolder folder(L"langsaves");
    const std::wstring appData = folder.path() + L"\\AppData";
    const std::wstring root = folder.path() + L"\\Release";
    ASSERT_TRUE(MakeDirectories(appData + L"\\Quorl\\v182"));
    ASSERT_TRUE(MakeDirectories(root));
    ASSERT_TRUE(WriteFileBytes(appData + L"\\Quorl\\v182\\languagesettings.txt", "lang=fr"));
    ASSERT_NE(kLanguageFrench, DetectLocaleLanguage()) << "the locale must give another language";

    const std::wstring probe = BuiltProgram(L"language_probe.exe");
    // The savers first, and without output to collect: a child inherits
    // every pipe that the test holds open when it starts, and a saver that
    // held a reader's would keep that reader's output from ever ending.
    const NamedEvent stop;
    const std::wstring saves = L"saves " + Quoted(appData) + L" " + stop.name();
    StartedProbe firstSaver(probe, saves);
    StartedProbe secondSaver(probe, saves);
    ASSERT_TRUE(firstSaver.started() && secondSaver.started())
        << "start errors " << firstSaver.startError() << ", " << secondSaver.startError();
    ChildResult answers;
    ChildResult contents;
    std::thread answering([&] {
        answers = RunChild(probe, L"answers " + Quoted(appData) + L" " + Quoted(root) + L" 1500");
    });
    contents = RunChild(probe, L"contents " + Quoted(appData) + L" 6000");
    answering.join();
    stop.Set();
    EXPECT_TRUE(firstSaver.EndsWithin(10000) && secondSaver.EndsWithin(10000));

    ASSERT_TRUE(answers.started && contents.started);
    const ProbeReport answered = ParseReportLines(answers.output);
    const ProbeReport read = ParseReportLines(contents.output);
    EXPECT_EQ("1500", Value(answered, "answers")) << answers.output;
    EXPECT_EQ("0", Value(answered, "other")) << "answers that were not the user's French";
    EXPECT_EQ("0", Value(read, "other"))
        << "of " << Value(read, "reads") << " reads, those that found something else";
    EXPECT_EQ(0u, firstSaver.ExitCode());
    EXPECT_EQ("lang=fr", ReadFileBytes(appData + L"\\Quorl\\v182\\languagesettings.txt"));
}

// The public operation settles on the language of the locale that the
// process really has: children run under the locales that Wine takes from
// LC_ALL, each with an APPDATA and release root of its own.
TEST(GetInterfaceLanguage, UnderTheLocaleOfTheProcess)
{
    if (!RunningOnWine()) {
        GTEST_SKIP() << "a child's user locale can be chosen only on Wine, through LC_ALL";
    }
    struct ChildCase {
        const char* lcAll;
        LCID locale;
        const char* userFile;
        const char* commonFile;
        unsigned char save;
        LanguageKind detected;
        LanguageKind kind;
        const char* userFileAfter;
    };
    const ChildCase cases[] = {
        {"de_DE.UTF-8", 1031, nullptr, nullptr, 1, kLanguageGerman, kLanguageGerman, nullptr},
        {"fr_FR.UTF-8", 1036, "lang=xx", nullptr, 1, kLanguageFrench, kLanguageFrench, "lang=fr"},
        {"fr_FR.UTF-8", 1036, "lang=xx", nullptr, 0, kLanguageFrench, kLanguageFrench, "lang=xx"},
        {"ja_JP.UTF-8", 1041, "", "lang=de", 1, kLanguageJapanese, kLanguageJapanese, "lang=ja"},
        {"en_US.UTF-8", 1033, nullptr, "lang=", 1, kLanguageEnglish, kLanguageEnglish,
         "lang=en-us"},
        {"de_CH.UTF-8", 2055, nullptr, nullptr, 1, kLanguageGerman, kLanguageGerman, nullptr},
        {"fr_CA.UTF-8", 3084, "lang=ja", nullptr, 1, kLanguageFrench, kLanguageJapanese, "lang=ja"},
        {"pt_BR.UTF-8", 1046, nullptr, "DE", 1, kLanguageEnglish, kLanguageEnglish, "lang=en-us"},
    };
    struct Run {
        std::unique_ptr<TemporaryFolder> folder;
        std::wstring appData, root, report;
        ChildResult result;
    };
    std::vector<Run> runs(sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < runs.size(); ++i) {
        Run& run = runs[i];
        const ChildCase& c = cases[i];
        run.folder = std::make_unique<TemporaryFolder>(L"langchild");
        run.appData = run.folder->path() + L"\\AppData";
        run.root = run.folder->path() + L"\\Release";
        run.report = run.folder->path() + L"\\report.txt";
        ASSERT_TRUE(MakeDirectories(run.appData + L"\\Quorl\\v182"));
        ASSERT_TRUE(MakeDirectories(run.root + L"\\commonfiles\\Language"));
        if (c.userFile != nullptr) {
            ASSERT_TRUE(
                WriteFileBytes(run.appData + L"\\Quorl\\v182\\languagesettings.txt", c.userFile));
        }
        if (c.commonFile != nullptr) {
            ASSERT_TRUE(WriteFileBytes(run.root + L"\\commonfiles\\Language\\languagesettings.txt",
                                       c.commonFile));
        }
    }
    // Side by side: each child spends most of its time starting up.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < runs.size(); ++i) {
        threads.emplace_back([&run = runs[i], &c = cases[i]] {
            run.result = RunChildWithUnixVariables(
                BuiltProgram(L"language_probe.exe"),
                {run.report, run.appData, run.root, c.save ? L"1" : L"0"}, {{"LC_ALL", c.lcAll}});
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        const ChildCase& c = cases[i];
        SCOPED_TRACE(std::string(c.lcAll) + (c.save ? ", saving" : ", not saving"));
        // A child that never reports is given up on after a bound, and says so.
        ASSERT_TRUE(run.result.started)
            << "start error " << run.result.startError << ": " << run.result.output;
        EXPECT_EQ(0u, run.result.exitCode);
        char expected[96];
        snprintf(expected, sizeof expected, "lcid=%04lx detect=%ld interface=%ld",
                 static_cast<unsigned long>(c.locale), static_cast<long>(c.detected),
                 static_cast<long>(c.kind));
        EXPECT_EQ(expected, ReadFileBytes(run.report));
        EXPECT_EQ(c.userFileAfter != nullptr ? c.userFileAfter : "(absent)",
                  FileState(run.appData + L"\\Quorl\\v182\\languagesettings.txt"));
    }
}

}  // namespace
