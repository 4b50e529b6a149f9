// SPDX-License-Identifier: MIT
#include "files.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "handles.h"

namespace {

// Far more than any run makes; past it something other than a name is wrong.
constexpr unsigned kMostTemporaryAttempts = 10000;
// No path is longer than this (UNICODE_STRING counts bytes in 16 bits).
constexpr size_t kLongestPath = 32768;

// Measures, then fetches. With no buffer the first call counts the terminating null; the second,
// when it succeeds, does not: `C:\Temp\` gives needed 9, then length 8, and 8 < 9 keeps the text.
// A length not below needed means failure or a value that grew in between, and the result is
// empty.
std::wstring TemporaryPath()
{
    const DWORD needed = GetTempPathW(0, nullptr);
    std::wstring path(needed, L'\0');
    const DWORD length = GetTempPathW(needed, path.data());
    path.resize(length < needed ? length : 0);
    return path;
}

// CreateDirectoryW fails on a name that exists, so the creation itself is the test for a free
// number and two runs cannot both get one folder. The hint "is" in process 1234 tries is-1234-0,
// then is-1234-1. Every other failure also moves on to the next number, so a temporary path that
// cannot be written ends in the abort.
std::wstring CreateUniqueFolder(const std::wstring& hint)
{
    const std::wstring base =
        TemporaryPath() + hint + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (unsigned attempt = 0; attempt < kMostTemporaryAttempts; ++attempt) {
        const std::wstring path = base + std::to_wstring(attempt);
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            return path;
        }
    }
    fprintf(stderr, "no temporary folder can be made at %s*\n", Utf8(base).c_str());
    abort();
}

}  // namespace

// The first call only measures, the second converts. The explicit length keeps embedded nulls and
// adds no terminator to the result. The API refuses a length of 0, so an empty text takes the same
// way as a failed conversion and comes back empty.
std::string Narrow(const std::wstring& text, unsigned int codePage)
{
    const int bytes = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        bytes, nullptr, nullptr);
    return narrow;
}

// The counterpart of Narrow, with the same two passes and the same empty result on failure. Units
// are UTF-16 code units, not characters: a four-byte UTF-8 sequence becomes two.
std::wstring Widen(const std::string& text, unsigned int codePage)
{
    const int units =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        units);
    return wide;
}

std::string Utf8(const std::wstring& text)
{
    return Narrow(text, CP_UTF8);
}

std::wstring Wide(const std::string& utf8)
{
    return Widen(utf8, CP_UTF8);
}

std::string CommaSeparated(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        // The separator depends on the text so far, so none leads or trails: "a" and "b" give "a,
        // b".
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    // Share mode 0 makes the open fail while another handle to the file is in use, and keeps
    // others out until the write is done.
    const KernelHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return false;
    }
    DWORD written = 0;
    // With no bytes there is nothing to write, since CREATE_ALWAYS has already emptied the file;
    // written stays 0 and matches the size.
    const BOOL ok = bytes.empty() || WriteFile(file.get(), bytes.data(),
                                               static_cast<DWORD>(bytes.size()), &written, nullptr);
    return ok && written == bytes.size();
}

std::string ReadFileBytes(const std::wstring& path)
{
    std::string bytes;
    // FILE_SHARE_DELETE too: a file that another process has just renamed
    // into place (a probe's report) can still be open there for the rename,
    // with delete access, and a reader that refuses to share it would find
    // nothing.
    const KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) {
        return bytes;
    }
    char chunk[4096];
    DWORD got = 0;
    // A successful read of 0 bytes is the end of the file. A failed read ends the loop too, and
    // what was read before it is returned.
    while (ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
        bytes.append(chunk, got);
    }
    return bytes;
}

bool FileExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included: without the first test
    // a missing path would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void DeleteTree(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // DeleteFileW refuses a read-only file, so the attributes are reset first.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        return;
    }
    // back() needs a text that is not empty; an empty path has already returned above, having no
    // attributes.
    const std::wstring folder = path.back() == L'\\' ? path : path + L"\\";
    {
        // The inner block ends the search before the folder is removed: an open search handle
        // would keep the folder in use.
        WIN32_FIND_DATAW found;
        const SearchHandle search(FindFirstFileW((folder + L"*").c_str(), &found));
        for (bool more = static_cast<bool>(search); more;
             more = FindNextFileW(search.get(), &found) != FALSE) {
            const std::wstring name = found.cFileName;
            // Following these two entries would recurse into the folder itself and its parent.
            if (name != L"." && name != L"..") {
                DeleteTree(folder + name);
            }
        }
    }
    // A drive root is emptied, never removed: on Wine that would remove the
    // folder the drive letter points to.
    const bool driveRoot = path.size() == 3 && path[1] == L':' && path[2] == L'\\';
    if (!driveRoot) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryW(path.c_str());
    }
}

bool MakeDirectories(const std::wstring& path)
{
    // The search starts past the root: `C:\a\b` creates `C:\a` here and the whole path below.
    // Results are ignored because a folder that exists also fails; the final check decides.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryW(path.c_str(), nullptr);
    return DirectoryExists(path);
}

std::wstring ShortNameOf(const std::wstring& path)
{
    wchar_t alias[1024] = L"";
    if (GetShortPathNameW(path.c_str(), alias, 1024) == 0) {
        return L"";
    }
    const std::wstring shortPath = alias;
    const std::wstring name = shortPath.substr(shortPath.find_last_of(L'\\') + 1);
    // Without an alias the platform returns the long name itself, which counts as none here.
    return name == path.substr(path.find_last_of(L'\\') + 1) ? L"" : name;
}

std::wstring ExecutablePath()
{
    // A path that does not fit comes back cut short, filling the whole
    // buffer: the buffer grows until the path fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return std::wstring();
        }
        // The length excludes the terminator, so a path that fits is always shorter than the
        // buffer; an equal length means it was cut.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // Doubling from 260 reaches 33280 after seven steps, the first size past the limit and the
        // last one tried.
        if (path.size() >= kLongestPath) {
            return std::wstring();
        }
        path.resize(path.size() * 2);
    }
}

std::wstring ExecutableFolder()
{
    const std::wstring path = ExecutablePath();
    // Without a backslash rfind gives npos, and npos + 1 wraps to 0: an empty path yields an empty
    // folder.
    return path.substr(0, path.rfind(L'\\') + 1);
}

std::wstring BuiltProgram(const wchar_t* fileName)
{
    return ExecutableFolder() + fileName;
}

// The current directory belongs to the whole process, so other threads see the change, and nested
// objects must end in reverse order. The old folder has to be read before the new one is set.
ScopedCurrentDirectory::ScopedCurrentDirectory(const std::wstring& folder)
{
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    std::wstring previous(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, &previous[0]);
    previous.resize(length < needed ? length : 0);
    previous_ = previous;
    SetCurrentDirectoryW(folder.c_str());
}

ScopedCurrentDirectory::~ScopedCurrentDirectory()
{
    SetCurrentDirectoryW(previous_.c_str());
}

// OwnedTree receives the path only after the folder was newly created, so its deletion never takes
// a folder that was there before.
TemporaryFolder::TemporaryFolder(const std::wstring& hint) : folder_(CreateUniqueFolder(hint))
{
}

// root_ is set before the body runs, as ProgramFolder reads it. A root that already existed is
// deleted at the end as well.
ReleaseTree::ReleaseTree(std::wstring root) : root_(std::move(root))
{
    MakeDirectories(root_.path() + L"\\commonfiles\\globalsettings");
    MakeDirectories(ProgramFolder());
}

std::wstring ReleaseTree::ProgramFolder() const
{
    // A drive root already ends with its backslash.
    const std::wstring& root = root_.path();
    const std::wstring base = root.back() == L'\\' ? root : root + L"\\";
    // `C:\r` gives `C:\r\l1\l2\l3\l4\`, and the drive root `T:\` gives `T:\l1\l2\l3\l4\`.
    return base + L"l1\\l2\\l3\\l4\\";
}

std::wstring ReleaseTree::GlobalSettingsPath() const
{
    return root_.path() + L"\\commonfiles\\globalsettings\\relinfo.xml";
}

std::wstring ReleaseTree::LocalSettingsPath() const
{
    return ProgramFolder() + L"relinfo.xml";
}

// FALSE lets the copy replace an earlier one. The target path is returned even when all three
// attempts fail, so a caller learns of that only on using the file.
std::wstring ReleaseTree::PlaceProgram(const wchar_t* builtFileName) const
{
    const std::wstring target = ProgramFolder() + builtFileName;
    // Another test of the run may be reading the same built program.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (CopyFileW(BuiltProgram(builtFileName).c_str(), target.c_str(), FALSE)) {
            break;
        }
        Sleep(200);
    }
    return target;
}

bool ReleaseTree::WriteGlobalSettings(const std::string& bytes) const
{
    return WriteFileBytes(GlobalSettingsPath(), bytes);
}

bool ReleaseTree::WriteLocalSettings(const std::string& bytes) const
{
    return WriteFileBytes(LocalSettingsPath(), bytes);
}

std::string SettingsContent(const std::string& folderName, const std::string& revision)
{
    // Both values go in as they are: a quote or an ampersand must arrive already written as XML.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<release>\r\n"
           "  <setting startMenuFolderName=\"" +
           folderName +
           "\"/>\r\n"
           "  <setting startMenuShortcutAppendRevision=\"" +
           revision +
           "\"/>\r\n"
           "</release>\r\n";
}
