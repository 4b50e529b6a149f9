/*
 * Gives the tests their file system ground: text conversion, whole-file reads and writes,
 * recursive creation and deletion, and two classes that build folders and delete them again when
 * they go out of scope. ReleaseTree lays out a release with its settings files and copies built
 * programs into it, so that a child process started there finds the settings around it. The
 * helpers call the system directly and report failure by a plain value, such as false or an empty
 * string, so a caller that depends on a step has to check it.
 */
#include "files.h"

#include <windows.h>

#include <stdio.h>

std::string Narrow(const std::wstring& text, unsigned int codePage)
{
    // The first call only measures. The length is passed explicitly, so embedded zeros are
    // converted like other characters and no terminator is counted.
    const int bytes = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    // Empty input or a failed conversion measures as 0 and gives an empty string.
    std::string narrow(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        bytes, nullptr, nullptr);
    return narrow;
}

// The same two steps as Narrow in the other direction. The count is in UTF-16 units, not bytes: a
// two-byte UTF-8 letter becomes one unit.
std::wstring Widen(const std::string& text, unsigned int codePage)
{
    const int units =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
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

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    // Replaces an existing file and shares it with nobody while it is open. The folder must
    // already exist, as none is created here.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    // Empty content skips the write; written stays 0 and matches the size, so creating an empty
    // file counts as success.
    const BOOL ok = bytes.empty() ||
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

// A file that cannot be opened and an empty one both give an empty string; use FileExists to tell
// them apart.
std::string ReadFileBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    char chunk[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, so both conditions are needed to
    // stop.
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        bytes.append(chunk, got);
    }
    CloseHandle(file);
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
    WIN32_FIND_DATAW found;
    // back() needs a non-empty path; an empty one has already returned above, as it has no
    // attributes.
    const std::wstring folder = path.back() == L'\\' ? path : path + L"\\";
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") {
                // Depth first, because a folder can only be removed once it is empty. The two dot
                // entries are left out, or the recursion would never end.
                DeleteTree(folder + name);
            }
        } while (FindNextFileW(search, &found));
        // Closed before the removal below, since an open search keeps the folder in use.
        FindClose(search);
    }
    // A drive root is emptied, never removed: on Wine that would remove the
    // folder the drive letter points to.
    const bool driveRoot = path.size() == 3 && path[1] == L':' && path[2] == L'\\';
    if (!driveRoot) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryW(path.c_str());
    }
}

void MakeDirectories(const std::wstring& path)
{
    // The search starts behind the drive, so for "C:\a\b" it first stops at index 4 and creates
    // "C:\a"; the call after the loop creates the full path. A level that exists already just
    // makes its call fail, which is ignored.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryW(path.c_str(), nullptr);
}

std::wstring ExecutableFolder()
{
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring folder(path, length);
    // Keeps the closing backslash, so a file name can be appended directly.
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

std::wstring BuiltProgram(const wchar_t* fileName)
{
    return ExecutableFolder() + fileName;
}

TemporaryFolder::TemporaryFolder(const std::wstring& hint)
{
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    // CreateDirectoryW fails on a name that is taken, so success means that this object made the
    // folder and may delete it later. A name left by an earlier run only moves the counter on:
    // "targets-1234-0", then "targets-1234-1".
    for (unsigned attempt = 0;; ++attempt) {
        wchar_t name[64];
        swprintf(name, 64, L"%ls-%lu-%u", hint.c_str(), GetCurrentProcessId(), attempt);
        path_ = std::wstring(temp) + name;
        if (CreateDirectoryW(path_.c_str(), nullptr)) {
            break;
        }
    }
}

TemporaryFolder::~TemporaryFolder()
{
    DeleteTree(path_);
}

ReleaseTree::ReleaseTree(std::wstring root) : root_(std::move(root))
{
    // The parameter has been moved from, so the body works with the member.
    MakeDirectories(root_ + L"\\commonfiles\\globalsettings");
    MakeDirectories(ProgramFolder());
}

ReleaseTree::~ReleaseTree()
{
    DeleteTree(root_);
}

std::wstring ReleaseTree::ProgramFolder() const
{
    // A drive root already ends with its backslash.
    const std::wstring base = root_.back() == L'\\' ? root_ : root_ + L"\\";
    // The programs lie four levels below the root, while the global settings are in a branch of
    // their own beside them.
    return base + L"l1\\l2\\l3\\l4\\";
}

std::wstring ReleaseTree::GlobalSettingsPath() const
{
    return root_ + L"\\commonfiles\\globalsettings\\relinfo.xml";
}

std::wstring ReleaseTree::LocalSettingsPath() const
{
    return ProgramFolder() + L"relinfo.xml";
}

std::wstring ReleaseTree::PlaceProgram(const wchar_t* builtFileName) const
{
    const std::wstring target = ProgramFolder() + builtFileName;
    // A copy, not a start from the build folder: the program's own location decides which settings
    // it finds. FALSE lets it replace an earlier copy.
    CopyFileW(BuiltProgram(builtFileName).c_str(), target.c_str(), FALSE);
    return target;
}

void ReleaseTree::WriteGlobalSettings(const std::string& bytes) const
{
    WriteFileBytes(GlobalSettingsPath(), bytes);
}

void ReleaseTree::WriteLocalSettings(const std::string& bytes) const
{
    WriteFileBytes(LocalSettingsPath(), bytes);
}

// Both values go into the attributes as they stand, so they must not contain quotes or markup
// characters. An empty revision still writes its setting, with an empty value.
std::string SettingsContent(const std::string& folderName, const std::string& revision)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<release>\r\n"
           "  <setting startMenuFolderName=\"" + folderName + "\"/>\r\n"
           "  <setting startMenuShortcutAppendRevision=\"" + revision + "\"/>\r\n"
           "</release>\r\n";
}
