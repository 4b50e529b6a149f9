/*
 * Locates the common and per-user Programs folders, lists a tree as a set of relative paths, and
 * names and removes scratch menu folders. Two snapshots can be compared directly, since the
 * entries do not contain the root.
 */
#include "start_menu.h"

#include <windows.h>
#include <shlobj.h>

#include <stdio.h>

#include "files.h"

namespace {
std::wstring SpecialFolder(int csidl)
{
    wchar_t path[MAX_PATH + 1] = L"";
    SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
    return path;
}

// `relative` is empty or ends with a backslash: with "A\" the search is root\A\*, and a file x is
// stored as "A\x". Folders keep a trailing backslash, which tells them from files. A folder that
// can't be searched adds nothing.
void Collect(const std::wstring& root, const std::wstring& relative, std::set<std::wstring>& into)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((root + L"\\" + relative + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            into.insert(relative + name + L"\\");
            Collect(root, relative + name + L"\\", into);
        } else {
            into.insert(relative + name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}
}  // namespace

std::wstring CommonProgramsFolder()
{
    return SpecialFolder(CSIDL_COMMON_PROGRAMS);
}

std::wstring UserProgramsFolder()
{
    return SpecialFolder(CSIDL_PROGRAMS);
}

std::set<std::wstring> SnapshotTree(const std::wstring& folder)
{
    std::set<std::wstring> entries;
    Collect(folder, L"", entries);
    return entries;
}

bool RunningOnWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

ScratchMenuFolder::ScratchMenuFolder(const std::wstring& hint)
{
    wchar_t unique[32];
    // Process 4120 with hint "a" gives "IsTest a-4120"; equal hints within one process share a
    // name.
    swprintf(unique, 32, L"-%lu", GetCurrentProcessId());
    name_ = L"IsTest " + hint + unique;
}

ScratchMenuFolder::~ScratchMenuFolder()
{
    DeleteTree(CommonProgramsFolder() + L"\\" + name_);
    DeleteTree(UserProgramsFolder() + L"\\" + name_);
}
