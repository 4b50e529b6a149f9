// SPDX-License-Identifier: MIT
#include "start_menu.h"

#include <windows.h>
#include <shlobj.h>

#include "files.h"
#include "handles.h"

std::wstring SpecialFolder(int csidl)
{
    wchar_t path[MAX_PATH + 1] = L"";
    SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
    return path;
}

namespace {
void Collect(const std::wstring& root, const std::wstring& relative, std::set<std::wstring>& into)
{
    WIN32_FIND_DATAW found;
    const SearchHandle search(FindFirstFileW((root + L"\\" + relative + L"*").c_str(), &found));
    // A missing folder ends the loop before `found`, then still unset, is read.
    for (bool more = static_cast<bool>(search); more;
         more = FindNextFileW(search.get(), &found) != FALSE) {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Recording the folder itself makes empty folders show too.
            into.insert(relative + name + L"\\");
            Collect(root, relative + name + L"\\", into);
        } else {
            into.insert(relative + name);
        }
    }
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

std::string DescribeEntries(const std::set<std::wstring>& entries)
{
    std::string text;
    for (const std::wstring& entry : entries) {
        text += "  " + Utf8(entry) + "\n";
    }
    return text;
}

std::set<std::wstring> SnapshotTree(const std::wstring& folder)
{
    std::set<std::wstring> entries;
    Collect(folder, L"", entries);
    return entries;
}

bool RunningOnWine()
{
    // Wine's ntdll exports this function; Windows' does not.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

ScratchMenuFolder::ScratchMenuFolder(const std::wstring& hint)
    : name_(L"IsTest " + hint + L"-" + std::to_wstring(GetCurrentProcessId()))
{
    // Process ids come round again (quickly on Wine): a folder of this name
    // can only be what an earlier process of the same id left behind.
    RemoveBoth();
}

ScratchMenuFolder::~ScratchMenuFolder()
{
    RemoveBoth();
}

void ScratchMenuFolder::RemoveBoth() const
{
    DeleteTree(CommonProgramsFolder() + L"\\" + name_);
    DeleteTree(UserProgramsFolder() + L"\\" + name_);
}
