// SPDX-License-Identifier: MIT
#include <InstallSupport/layout.h>

#include <windows.h>
#include <shlwapi.h>

#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <type_traits>

#include "internal/buffers.h"
#include "internal/file_presence.h"
#include "internal/setting_value.h"
#include "internal/size_query.h"

using installsupport::internal::AllocateBytes;
using installsupport::internal::ByteBuffer;
using installsupport::internal::CopyWide;
using installsupport::internal::FindSettingValue;
using installsupport::internal::IsAbsent;
using installsupport::internal::ProvideText;
using installsupport::internal::ProvideWorkedText;
using installsupport::internal::QueryText;
using installsupport::internal::SettingValue;
using installsupport::internal::StoreEmptyValue;
using installsupport::internal::UniqueHandle;
using installsupport::internal::ValueFits;
using installsupport::internal::WideBuffer;

// The allocator is declared twice, for users above and for the library's
// code in internal/buffers.h. Should the two ever differ, a name would stand
// for two overloads, and taking its address here would no longer compile.
static_assert(std::is_same_v<decltype(&AllocateWide), wchar_t* (*)(unsigned int)>);
static_assert(std::is_same_v<decltype(&FreeWide), void (*)(wchar_t**)>);
static_assert(std::is_same_v<decltype(&FreeBytes), void (*)(char**)>);
static_assert(std::is_same_v<decltype(&JoinWide), wchar_t* (*)(unsigned int, ...)>);

namespace {

// The platform truncates a longer module path to fit this buffer.
constexpr DWORD kModulePathCapacity = 520;

constexpr wchar_t kGlobalSettingsFile[] = L"\\commonfiles\\globalsettings\\relinfo.xml";
constexpr wchar_t kLocalSettingsFile[] = L"relinfo.xml";
constexpr char kStartMenuFolderKey[] = "startMenuFolderName";
constexpr char kRevisionKey[] = "startMenuShortcutAppendRevision";

struct ModulePath {
    wchar_t text[kModulePathCapacity];
    DWORD length;
};

// A path that fills the whole buffer has been cut short by the platform and
// names some other place; it is treated like one that could not be read, as
// an empty path, so that no settings are looked for in the wrong folder.
void ReadModulePath(ModulePath& path)
{
    path.length = GetModuleFileNameW(nullptr, path.text, kModulePathCapacity);
    if (path.length == 0 || path.length >= kModulePathCapacity) {
        path.length = 0;
    }
    path.text[path.length] = L'\0';
}

// UTF-8 never needs more UTF-16 units than it has bytes, so `length` units
// of room suffice; the terminator goes right after what was converted.
void ConvertSettingValue(const SettingValue& value, wchar_t* buffer)
{
    const int written = MultiByteToWideChar(CP_UTF8, 0, value.bytes, static_cast<int>(value.length),
                                            buffer, static_cast<int>(value.length));
    buffer[written > 0 ? written : 0] = L'\0';
}

// A reader's answer, and what kept its file from being read whole: 0 when
// it was read whole or is not there.
struct SettingRead {
    int needed;
    DWORD failure;
};

SettingRead Unread(wchar_t** value, DWORD failure)
{
    StoreEmptyValue(value);
    return {1, failure};
}

// ReadWholeFile, which also stores in `failure` what kept the file from
// being read whole: 0 when it was, or when it is not there.
int ReadWholeFileNoting(const wchar_t* path, char** buffer, DWORD& failure)
{
    failure = 0;
    UniqueHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        // OPEN_ALWAYS fails for a missing file too, in a folder that cannot
        // take one: only the platform's answer to the path itself tells.
        const DWORD error = GetLastError();
        failure = IsAbsent(path) ? 0 : error;
        return 0;
    }
    // The whole 64-bit size: a file of 4 GiB and more must not pass for the
    // few bytes of its low half, nor size + 1 wrap to an empty block.
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(file.Get(), LARGE_INTEGER{}, &end, FILE_END)) {
        failure = GetLastError();
        return 0;
    }
    if (end.QuadPart > kMaxWholeFileBytes) {
        failure = ERROR_FILE_TOO_LARGE;
        return 0;
    }
    const DWORD size = static_cast<DWORD>(end.QuadPart);
    char* bytes = AllocateBytes(static_cast<size_t>(size) + 1);
    if (bytes == nullptr) {
        failure = ERROR_NOT_ENOUGH_MEMORY;
        return 0;
    }
    *buffer = bytes;
    SetFilePointerEx(file.Get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN);

    DWORD offset = 0;
    DWORD remaining = size;
    while (remaining > 0) {
        DWORD delivered = 0;
        if (!ReadFile(file.Get(), bytes + offset, remaining, &delivered, nullptr)) {
            failure = GetLastError() != 0 ? GetLastError() : ERROR_READ_FAULT;
            return 0;
        }
        // The file ended early: it was cut short since its size was taken.
        if (delivered == 0) {
            failure = ERROR_HANDLE_EOF;
            return 0;
        }
        offset += delivered;
        remaining -= delivered;
    }
    return 1;
}

SettingRead ReadSettingNoting(const wchar_t* filePath, const char* key, wchar_t** value)
{
    StoreEmptyValue(value);
    if (filePath == nullptr || key == nullptr) {
        return {1, ERROR_INVALID_PARAMETER};
    }
    ByteBuffer content;
    DWORD failure = 0;
    // A failed read leaves zeros where bytes are missing; what did arrive
    // is still searched.
    ReadWholeFileNoting(filePath, content.Receive(), failure);
    SettingValue setting{};
    // The file's size limit keeps every value's capacity an int.
    static_assert(kMaxWholeFileBytes < INT_MAX, "a value's capacity fits an int");
    if (!content || !FindSettingValue(content.Get(), key, setting)) {
        return {1, failure};
    }
    const size_t needed = setting.length + 1;
    // The file may have grown since the caller sized its buffer; a value that
    // no longer fits is not written at all, and the result tells the caller
    // the size it now needs.
    if (setting.length > 0 && ValueFits(value, needed)) {
        ConvertSettingValue(setting, *value);
    }
    return {static_cast<int>(needed), failure};
}

// Without the root, or the memory for it or for the file's path, the
// settings cannot be read: not the same as a release without them.
SettingRead ReadSettingBelowRoot(const char* key, wchar_t** value)
{
    const WideBuffer root = QueryText(GetInstallRoot);
    if (!root) {
        return Unread(value, ERROR_NOT_ENOUGH_MEMORY);
    }
    if (root.Get()[0] == L'\0') {
        return Unread(value, ERROR_PATH_NOT_FOUND);
    }
    const WideBuffer settingsFile(JoinWide(2, root.Get(), kGlobalSettingsFile));
    if (!settingsFile) {
        return Unread(value, ERROR_NOT_ENOUGH_MEMORY);
    }
    return ReadSettingNoting(settingsFile.Get(), key, value);
}

SettingRead ReadSettingBesideExecutable(const char* key, wchar_t** value)
{
    ModulePath path;
    ReadModulePath(path);
    if (path.length == 0) {
        return Unread(value, ERROR_PATH_NOT_FOUND);
    }
    CutLastPathPart(path.text);
    const WideBuffer settingsFile(JoinWide(2, path.text, kLocalSettingsFile));
    if (!settingsFile) {
        return Unread(value, ERROR_NOT_ENOUGH_MEMORY);
    }
    return ReadSettingNoting(settingsFile.Get(), key, value);
}

// The reader's answer, with the last-error value as its header promises:
// set after every owner of the read has gone, which could change it.
int Answer(const SettingRead& read)
{
    SetLastError(read.failure);
    return read.needed;
}

}  // namespace

void CutLastPathPart(wchar_t* path)
{
    PathRemoveBackslashW(path);
    wchar_t* lastBackslash = wcsrchr(path, L'\\');
    if (lastBackslash != nullptr) {
        lastBackslash[1] = L'\0';
    }
}

void StripPathLevels(const wchar_t* source, wchar_t* destination)
{
    memcpy(destination, source, (wcslen(source) + 1) * sizeof(wchar_t));
    for (int level = 0; level < 5; ++level) {
        CutLastPathPart(destination);
        PathRemoveBackslashW(destination);
    }
}

int GetModulePath(wchar_t* buffer, int capacity)
{
    ModulePath path;
    ReadModulePath(path);
    return ProvideText(path.text, path.length, buffer, capacity);
}

int GetInstallRoot(wchar_t* buffer, int capacity)
{
    ModulePath path;
    ReadModulePath(path);
    return ProvideWorkedText(path.text, path.length, buffer, capacity, StripPathLevels);
}

int PathExists(const wchar_t* path)
{
    struct _stat status;
    return _wstat(path, &status) == 0 ? 1 : 0;
}

int EnsureDirectory(const wchar_t* path)
{
    if (PathExists(path)) {
        return 1;
    }
    return CreateDirectoryW(path, nullptr) ? 1 : 0;
}

int CreateDirectoryTree(const wchar_t* path)
{
    // The levels from the outermost inwards, each made by cutting one copy of
    // the path short after a backslash and mending it again: a path of any
    // depth costs one copy and one walk, never a copy per level. A backslash
    // that follows another ends no new level (the platform takes the two as
    // one), and a trailing one ends the path itself, made below. Without the
    // memory for the copy only the path itself is tried, which fails when its
    // parent is missing.
    WideBuffer level = CopyWide(path);
    if (level) {
        wchar_t* text = level.Get();
        for (size_t at = 0; text[at] != L'\0'; ++at) {
            const bool endsLevel =
                text[at] == L'\\' && text[at + 1] != L'\0' && (at == 0 || text[at - 1] != L'\\');
            if (!endsLevel) {
                continue;
            }
            const wchar_t next = text[at + 1];
            text[at + 1] = L'\0';
            // Levels that exist already fail here harmlessly.
            CreateDirectoryW(text, nullptr);
            text[at + 1] = next;
        }
    }
    CreateDirectoryW(path, nullptr);
    return 0;
}

int ReadWholeFile(const wchar_t* path, char** buffer)
{
    DWORD failure = 0;
    return ReadWholeFileNoting(path, buffer, failure);
}

int ReadReleaseSetting(const wchar_t* filePath, const char* key, wchar_t** value)
{
    return Answer(ReadSettingNoting(filePath, key, value));
}

int GetStartMenuFolderName(wchar_t** value)
{
    return Answer(ReadSettingBelowRoot(kStartMenuFolderKey, value));
}

int GetRevisionSuffix(wchar_t** value)
{
    return Answer(ReadSettingBelowRoot(kRevisionKey, value));
}

int GetLocalRevisionSuffix(wchar_t** value)
{
    return Answer(ReadSettingBesideExecutable(kRevisionKey, value));
}
