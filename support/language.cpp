// SPDX-License-Identifier: MIT
#include <InstallSupport/language.h>

#include <windows.h>

#include <string.h>

#include <type_traits>
#include <utility>

#include <InstallSupport/layout.h>
#include <InstallSupport/release.h>

#include "language_locale.h"

#include "internal/buffers.h"
#include "internal/first_token.h"
#include "internal/owned.h"
#include "internal/size_query.h"

using installsupport::internal::AllocateBytes;
using installsupport::internal::ByteBuffer;
using installsupport::internal::DetectLocaleLanguageWith;
using installsupport::internal::GetInterfaceLanguageWith;
using installsupport::internal::GetLanguageSettingWith;
using installsupport::internal::LanguageFromCodeWith;
using installsupport::internal::PlatformUserLocale;
using installsupport::internal::ProvideReportedText;
using installsupport::internal::ProvideText;
using installsupport::internal::QueryChangingText;
using installsupport::internal::QueryEnvironmentText;
using installsupport::internal::QueryReportedText;
using installsupport::internal::QueryText;
using installsupport::internal::ReadFirstToken;
using installsupport::internal::ReportedText;
using installsupport::internal::StoreEmptyTextFromTwo;
using installsupport::internal::StoreEmptyValue;
using installsupport::internal::TextFileRead;
using installsupport::internal::UniqueHandle;
using installsupport::internal::UserLocale;
using installsupport::internal::WideBuffer;

namespace {

// The locales of each language, in the order they are compared. A locale
// counts only when it is in the list: sharing the primary language is not
// enough.
constexpr LCID kEnglishLocales[] = {0x0409, 0x0809, 0x0C09, 0x2809, 0x1009, 0x2409,
                                    0x3C09, 0x4009, 0x3809, 0x1809, 0x2009, 0x4409,
                                    0x1409, 0x3409, 0x4809, 0x1C09, 0x2C09, 0x3009};
constexpr LCID kGermanLocales[] = {0x0407, 0x0C07, 0x1407, 0x1007, 0x0807};
constexpr LCID kFrenchLocales[] = {0x040C, 0x080C, 0x2C0C, 0x0C0C, 0x240C, 0x300C, 0x3C0C, 0x140C,
                                   0x340C, 0x180C, 0x380C, 0xE40C, 0x200C, 0x280C, 0x100C, 0x1C0C};
constexpr LCID kJapaneseLocales[] = {0x0411};

// The codes by kind; the capacity of each is its length + 1.
constexpr const wchar_t* kLanguageCodes[] = {L"en-us", L"de", L"fr", L"ja"};

// The first token of a language file: at most 49 characters and the
// terminator.
constexpr size_t kLanguageTokenCapacity = 50;

constexpr wchar_t kLanguageFileName[] = L"\\languagesettings.txt";
// A save's bytes go here first, beside the file they are to replace.
constexpr wchar_t kWrittenBeside[] = L".new";
constexpr char kLineStart[] = "lang=";

template <size_t Count>
bool Holds(const LCID (&locales)[Count], LCID locale)
{
    for (const LCID listed : locales) {
        if (listed == locale) {
            return true;
        }
    }
    return false;
}

bool IsLanguageKind(LanguageKind kind)
{
    return kind >= kLanguageEnglish && kind <= kLanguageJapanese;
}

// The caller's buffer of a buffer reference; none when either is null.
wchar_t* Referenced(wchar_t** value)
{
    return value != nullptr ? *value : nullptr;
}

// A language file's first token and the value in it, and how its read went.
struct LanguageFileValue {
    wchar_t token[kLanguageTokenCapacity];
    const wchar_t* value;  // in `token`; null when the file has no value
    TextFileRead read;
};

void ReadLanguageValue(const wchar_t* path, LanguageFileValue& file)
{
    file.read = ReadFirstToken(path, file.token, kLanguageTokenCapacity);
    file.value = nullptr;
    if (file.token[0] == L'\0') {
        return;
    }
    // What stands before the "=" is not examined; without one, the token
    // is not of the form the file is written in and has no value.
    const wchar_t* equals = wcschr(file.token, L'=');
    if (equals != nullptr) {
        file.value = equals + 1;
    }
}

// ReadLanguageFile, which also stores how the read went in `read`.
int ReadLanguageFileNoting(const wchar_t* path, wchar_t* buffer, int capacity, TextFileRead& read)
{
    LanguageFileValue file;
    ReadLanguageValue(path, file);
    read = file.read;
    if (file.value == nullptr) {
        return 0;
    }
    return ProvideReportedText(file.value, wcslen(file.value), buffer, capacity);
}

// The capacity-taking operations of this role through the plain
// (buffer, capacity) shape of the size-query helpers; the file's reader
// keeps how its last read went.
auto ReadingLanguageFile(const wchar_t* path, TextFileRead& read)
{
    return [path, &read](wchar_t* buffer, int capacity) {
        return ReadLanguageFileNoting(path, buffer, capacity, read);
    };
}

auto ReadingLanguageCode(LanguageKind kind)
{
    return
        [kind](wchar_t* buffer, int capacity) { return GetLanguageCode(kind, buffer, capacity); };
}

// %APPDATA%, or an empty owner when it is not set or empty: a path built on
// it would name a folder of the current drive's root or directory instead.
WideBuffer AppDataFolder()
{
    WideBuffer appData = QueryEnvironmentText(L"APPDATA");
    if (!appData || appData.Get()[0] == L'\0') {
        return WideBuffer();
    }
    return appData;
}

// `base` with the parts after it, or an empty owner when `base` is empty.
// The parts are counted for JoinWide, and must be wide strings: its list
// of arguments takes no other type.
template <typename... Characters>
WideBuffer Below(const WideBuffer& base, const Characters*... parts)
{
    static_assert((std::is_same_v<Characters, wchar_t> && ...), "wide strings alone");
    if (!base) {
        return WideBuffer();
    }
    const auto count = static_cast<unsigned int>(1 + sizeof...(parts));
    return WideBuffer(JoinWide(count, base.Get(), parts...));
}

// The user's language file and the folders above it that a save makes one
// level at a time, APPDATA first. Reading and saving both take the file from
// here, so that they cannot disagree on where it is.
struct UserLanguagePaths {
    WideBuffer appData;
    WideBuffer quorlFolder;    // %APPDATA%\Quorl
    WideBuffer releaseFolder;  // %APPDATA%\Quorl\<GetReleaseFolderName>
    WideBuffer file;           // <releaseFolder>\languagesettings.txt
};

// Every path, or none: without APPDATA, or without the memory for any of
// them, there is no user's file.
UserLanguagePaths DescribeUserLanguagePaths()
{
    UserLanguagePaths paths;
    paths.appData = AppDataFolder();
    if (!paths.appData) {
        return UserLanguagePaths();
    }
    const WideBuffer folderName = QueryText(GetReleaseFolderName);
    if (!folderName) {
        return UserLanguagePaths();
    }
    paths.quorlFolder = Below(paths.appData, L"\\Quorl");
    paths.releaseFolder = Below(paths.quorlFolder, L"\\", folderName.Get());
    paths.file = Below(paths.releaseFolder, kLanguageFileName);
    if (!paths.file) {
        return UserLanguagePaths();
    }
    return paths;
}

// <root>\commonfiles\Language\languagesettings.txt, or an empty owner for a
// root that names nothing.
WideBuffer CommonLanguageFile(const wchar_t* releaseRoot)
{
    if (releaseRoot == nullptr || releaseRoot[0] == L'\0') {
        return WideBuffer();
    }
    return WideBuffer(JoinWide(3, releaseRoot, L"\\commonfiles\\Language", kLanguageFileName));
}

bool Exists(const WideBuffer& path)
{
    return path && PathExists(path.Get());
}

// The code of the locale's language.
ReportedText LocaleCode(UserLocale userLocale)
{
    return QueryReportedText(ReadingLanguageCode(DetectLocaleLanguageWith(userLocale)));
}

// The language that `code` names; false for a code that names none.
bool LanguageOfCode(const wchar_t* code, LanguageKind& named)
{
    if (code == nullptr) {
        return false;
    }
    for (LanguageKind kind = kLanguageEnglish; kind <= kLanguageJapanese; ++kind) {
        if (wcscmp(code, kLanguageCodes[kind]) == 0) {
            named = kind;
            return true;
        }
    }
    return false;
}

// Whether the user's file, looked at once more, is missing or gives the same
// code: a code that names no language is saved over only then. A search of
// the file or a read of it that failed (no memory for its path or its text,
// a failed test, a file that is there but cannot be opened or read) makes a
// choice in it look absent or empty, and saving would replace that choice;
// one failure does not pass both looks.
bool UserFileAgrees(const wchar_t* code)
{
    const WideBuffer userFile = DescribeUserLanguagePaths().file;
    if (!userFile) {
        return false;
    }
    if (!PathExists(userFile.Get())) {
        return true;
    }
    TextFileRead fileRead = TextFileRead::kRead;
    const ReportedText read = QueryReportedText(ReadingLanguageFile(userFile.Get(), fileRead));
    if (fileRead == TextFileRead::kUnreadable) {
        return false;
    }
    return read.text && wcscmp(read.text.Get(), code) == 0;
}

// "lang=" and the code, as the file holds them: single-byte text without a
// line end, and the codes are ASCII, so each character is its own byte.
// Empty without the memory.
ByteBuffer SavedLine(const wchar_t* code)
{
    const size_t startLength = sizeof kLineStart - 1;
    const size_t codeLength = wcslen(code);
    ByteBuffer line(AllocateBytes(startLength + codeLength + 1));
    if (!line) {
        return ByteBuffer();
    }
    memcpy(line.Get(), kLineStart, startLength);
    for (size_t i = 0; i < codeLength; ++i) {
        line.Get()[startLength + i] = static_cast<char>(code[i]);
    }
    return line;
}

// A rename of the file behind `file` to `path`, over whatever has that name.
bool RenameOver(HANDLE file, const wchar_t* path)
{
    const size_t nameBytes = wcslen(path) * sizeof(wchar_t);
    const ByteBuffer block(AllocateBytes(sizeof(FILE_RENAME_INFO) + nameBytes));
    if (!block) {
        return false;
    }
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(block.Get());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    memcpy(rename->FileName, path, nameBytes);
    return SetFileInformationByHandle(file, FileRenameInfo, rename,
                                      static_cast<DWORD>(sizeof(FILE_RENAME_INFO) + nameBytes)) !=
           FALSE;
}

// Writes all the bytes and has the system put them on the disk: a write that
// the system deferred reports its failure at the flush, not afterwards.
bool WriteWhole(HANDLE file, const char* bytes, DWORD size)
{
    DWORD written = 0;
    return WriteFile(file, bytes, size, &written, nullptr) && written == size &&
           FlushFileBuffers(file);
}

// Puts `bytes` in the place of the file at `path`, or leaves that file as it
// was: they go to a file beside it first, which takes its place in one step
// once it holds them all, and which is removed when a step fails. Written
// straight into the file, a write that failed would leave it cut short.
//
// One handle serves from the creation to the rename, and it shares nothing
// but reading: a second save meanwhile cannot open the file beside and cut
// short what this one wrote before it takes its place (that save gives up),
// while a reader of the user's file never meets a handle it must wait for.
void ReplaceFileBytes(const WideBuffer& path, const char* bytes)
{
    const WideBuffer beside = Below(path, kWrittenBeside);
    if (!beside) {
        return;
    }
    const UniqueHandle file(CreateFileW(beside.Get(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return;
    }
    if (!WriteWhole(file.Get(), bytes, static_cast<DWORD>(strlen(bytes))) ||
        !RenameOver(file.Get(), path.Get())) {
        // Removed when the handle closes: by name, it could be the next
        // save's file beside.
        FILE_DISPOSITION_INFO removal{TRUE};
        SetFileInformationByHandle(file.Get(), FileDispositionInfo, &removal, sizeof removal);
    }
}

// GetLanguageSetting's answer from its source. A source without a value
// needs no capacity, and a buffer of one character or more then holds the
// empty code.
int ProvideSetting(const ReportedText& source, wchar_t* buffer, int capacity)
{
    if (source.needed == 0) {
        // Every capacity reaches a need of 0, and the caller's buffer holds
        // one character at least: the answer 0 always leaves a value.
        if (buffer != nullptr) {
            buffer[0] = L'\0';
        }
        return 0;
    }
    return ProvideText(source.text.Get(), wcslen(source.text.Get()), buffer, capacity);
}

// GetLanguageSetting, which also stores how the read of the deciding file
// went; a locale source counts as read.
int GetLanguageSettingNoting(const wchar_t* releaseRoot, wchar_t* buffer, int capacity,
                             UserLocale userLocale, TextFileRead& sourceRead)
{
    StoreEmptyTextFromTwo(buffer, capacity);
    sourceRead = TextFileRead::kRead;
    const WideBuffer userFile = DescribeUserLanguagePaths().file;
    const WideBuffer commonFile = CommonLanguageFile(releaseRoot);
    // A file that is there decides alone, whatever it holds.
    if (Exists(userFile)) {
        return ProvideSetting(QueryReportedText(ReadingLanguageFile(userFile.Get(), sourceRead)),
                              buffer, capacity);
    }
    if (Exists(commonFile)) {
        return ProvideSetting(QueryReportedText(ReadingLanguageFile(commonFile.Get(), sourceRead)),
                              buffer, capacity);
    }
    return ProvideSetting(LocaleCode(userLocale), buffer, capacity);
}

}  // namespace

namespace installsupport::internal {

LCID PlatformUserLocale()
{
    return GetUserDefaultLCID();
}

LanguageKind LanguageOfLocale(LCID locale)
{
    if (!IsValidLocale(locale, LCID_INSTALLED)) {
        return kLanguageEnglish;
    }
    if (Holds(kEnglishLocales, locale)) {
        return kLanguageEnglish;
    }
    if (Holds(kGermanLocales, locale)) {
        return kLanguageGerman;
    }
    if (Holds(kFrenchLocales, locale)) {
        return kLanguageFrench;
    }
    if (Holds(kJapaneseLocales, locale)) {
        return kLanguageJapanese;
    }
    return kLanguageEnglish;
}

LanguageKind DetectLocaleLanguageWith(UserLocale userLocale)
{
    return LanguageOfLocale(userLocale());
}

int GetLanguageSettingWith(const wchar_t* releaseRoot, wchar_t** value, int capacity,
                           UserLocale userLocale)
{
    TextFileRead sourceRead = TextFileRead::kRead;
    return GetLanguageSettingNoting(releaseRoot, Referenced(value), capacity, userLocale,
                                    sourceRead);
}

LanguageKind LanguageFromCodeWith(const wchar_t* code, unsigned char save, UserLocale userLocale)
{
    LanguageKind named = kLanguageEnglish;
    if (LanguageOfCode(code, named)) {
        return named;
    }
    const LanguageKind kind = DetectLocaleLanguageWith(userLocale);
    SaveLanguageChoice(kind, save);
    return kind;
}

LanguageKind GetInterfaceLanguageWith(unsigned char save, const wchar_t* releaseRoot,
                                      UserLocale userLocale)
{
    // The files can change between the query and the fill; a code that grew
    // is asked for again rather than taken as empty, which would replace the
    // user's choice with the locale's.
    TextFileRead sourceRead = TextFileRead::kRead;
    const WideBuffer code =
        QueryChangingText([releaseRoot, userLocale, &sourceRead](wchar_t* buffer, int capacity) {
            return GetLanguageSettingNoting(releaseRoot, buffer, capacity, userLocale, sourceRead);
        });
    // Without memory for the code, or with a deciding file that is there but
    // could not be read, the files' answer is unknown: the locale stands in,
    // and is not saved over a choice that may be there.
    if (!code || sourceRead == TextFileRead::kUnreadable) {
        return DetectLocaleLanguageWith(userLocale);
    }
    // A code that names a language is the answer, and nothing is saved: the
    // second look at the user's file is for the codes that would be saved
    // over, and only they pay for it.
    LanguageKind named = kLanguageEnglish;
    if (LanguageOfCode(code.Get(), named)) {
        return named;
    }
    return LanguageFromCodeWith(code.Get(), save != 0 && UserFileAgrees(code.Get()) ? save : 0,
                                userLocale);
}

}  // namespace installsupport::internal

LanguageKind DetectLocaleLanguage()
{
    return DetectLocaleLanguageWith(PlatformUserLocale);
}

int GetLanguageCode(LanguageKind kind, wchar_t* buffer, int capacity)
{
    StoreEmptyTextFromTwo(buffer, capacity);
    if (!IsLanguageKind(kind)) {
        return 0;
    }
    const wchar_t* code = kLanguageCodes[kind];
    return ProvideReportedText(code, wcslen(code), buffer, capacity);
}

int ReadLanguageFile(const wchar_t* path, wchar_t** value, int capacity)
{
    // A buffer given holds one character at least, whatever the capacity
    // says: a caller that finds no value reads the empty string, not
    // whatever the buffer held before.
    StoreEmptyValue(value);
    TextFileRead read = TextFileRead::kRead;
    return ReadLanguageFileNoting(path, Referenced(value), capacity, read);
}

int GetLanguageSetting(const wchar_t* releaseRoot, wchar_t** value, int capacity)
{
    return GetLanguageSettingWith(releaseRoot, value, capacity, PlatformUserLocale);
}

LanguageKind LanguageFromCode(const wchar_t* code, unsigned char save)
{
    return LanguageFromCodeWith(code, save, PlatformUserLocale);
}

void SaveLanguageChoice(LanguageKind kind, unsigned char save)
{
    if (save == 0 || !IsLanguageKind(kind)) {
        return;
    }
    const ByteBuffer line = SavedLine(kLanguageCodes[kind]);
    const UserLanguagePaths paths = DescribeUserLanguagePaths();
    if (!line || !paths.file) {
        return;
    }
    // One level at a time, each only when nothing of its name is there; a
    // level that fails shows as a file that cannot be written below.
    EnsureDirectory(paths.appData.Get());
    EnsureDirectory(paths.quorlFolder.Get());
    EnsureDirectory(paths.releaseFolder.Get());
    ReplaceFileBytes(paths.file, line.Get());
}

LanguageKind GetInterfaceLanguage(unsigned char save, const wchar_t* releaseRoot)
{
    return GetInterfaceLanguageWith(save, releaseRoot, PlatformUserLocale);
}
