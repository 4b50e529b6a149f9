// SPDX-License-Identifier: MIT
// The real Start Menu folders of the test prefix and the other shell folders,
// found independently of the library, and a snapshot of a folder tree for
// "nothing else was touched".
#pragma once

#include <set>
#include <string>

// A shell folder by its CSIDL, as the shell gives it; empty when it has none.
std::wstring SpecialFolder(int csidl);
std::wstring CommonProgramsFolder();
std::wstring UserProgramsFolder();

// Every file and folder below `folder`, as paths relative to it (folders end
// with a backslash); empty when the folder does not exist.
std::set<std::wstring> SnapshotTree(const std::wstring& folder);
// Entries of a snapshot for a failure message: each on a line of its own,
// indented, in UTF-8.
std::string DescribeEntries(const std::set<std::wstring>& entries);

// True when running on Wine rather than Windows.
bool RunningOnWine();

// A Start Menu folder name unique to this process and `hint`, one object at
// a time; the folder is deleted from both Programs folders when the object
// comes and when it goes.
class ScratchMenuFolder {
public:
    explicit ScratchMenuFolder(const std::wstring& hint);
    ScratchMenuFolder(const ScratchMenuFolder&) = delete;
    ScratchMenuFolder& operator=(const ScratchMenuFolder&) = delete;
    ~ScratchMenuFolder();
    const std::wstring& name() const { return name_; }
    // "\<name>\KZM\", the subfolder as the programs compose it.
    std::wstring ProductSubfolder() const { return L"\\" + name_ + L"\\KZM\\"; }

private:
    void RemoveBoth() const;

    std::wstring name_;
};
