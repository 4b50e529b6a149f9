// SPDX-License-Identifier: MIT
// Real files and folders for the tests and the benchmark: byte-exact writes,
// trees removed by their owner, and a release tree with a program placed four
// folder levels below its root.
#pragma once

#include <string>
#include <utility>
#include <vector>

// UTF-16 to a code page and back; Utf8 and Wide for settings files,
// messages and output.
std::string Narrow(const std::wstring& text, unsigned int codePage);
std::wstring Widen(const std::string& text, unsigned int codePage);
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);
// Names on one line, separated by commas, for a failure message.
std::string CommaSeparated(const std::vector<std::string>& names);

// Writes exactly these bytes (creating or truncating the file); false on failure.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::string ReadFileBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);
// Deletes a file or a folder with everything in it; a drive root is emptied.
void DeleteTree(const std::wstring& path);
// Creates the folder and its parents; true when the folder exists afterwards.
bool MakeDirectories(const std::wstring& path);
// The last component of a path's 8.3 alias ("OTHE~1YW.LNK"), by which the
// platform also reaches it; empty when it has none but its name.
std::wstring ShortNameOf(const std::wstring& path);
// The running executable's path, however long; empty when it cannot be read.
std::wstring ExecutablePath();
// The folder of the running executable, with its trailing backslash.
std::wstring ExecutableFolder();
// A built program of this tree (tests and programs share one output folder).
std::wstring BuiltProgram(const wchar_t* fileName);

// A file or folder that its creator placed at a name of its own choosing,
// deleted with all its content when the object goes, however the scope ends:
// a failed assertion leaves nothing behind for the next run to trip over.
class OwnedTree {
public:
    explicit OwnedTree(std::wstring path) : path_(std::move(path)) {}
    OwnedTree(const OwnedTree&) = delete;
    OwnedTree& operator=(const OwnedTree&) = delete;
    ~OwnedTree() { DeleteTree(path_); }
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

// Makes `folder` the current directory for the lifetime of the object, so
// that a path built on an empty value lands where a test looks.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::wstring& folder);
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;
    ~ScopedCurrentDirectory();

private:
    std::wstring previous_;
};

// A new folder below %TEMP% named after the hint, this process and the first
// free number, deleted with all content on exit. A folder that a process of
// the same id left behind only takes a number away.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::wstring& hint = L"is");
    // No trailing backslash.
    const std::wstring& path() const { return folder_.path(); }

private:
    OwnedTree folder_;
};

// root\commonfiles\globalsettings\relinfo.xml and root\l1\l2\l3\l4\<program>.
class ReleaseTree {
public:
    // `root` is created when missing and deleted with its content on exit.
    explicit ReleaseTree(std::wstring root);

    const std::wstring& root() const { return root_.path(); }
    // The program's folder, with its trailing backslash.
    std::wstring ProgramFolder() const;
    std::wstring GlobalSettingsPath() const;
    std::wstring LocalSettingsPath() const;
    // Copies a built program into the program folder; returns its new path.
    std::wstring PlaceProgram(const wchar_t* builtFileName) const;
    // False when the file could not be written.
    bool WriteGlobalSettings(const std::string& bytes) const;
    bool WriteLocalSettings(const std::string& bytes) const;

private:
    OwnedTree root_;
};

// relinfo.xml content with the two keys the programs read.
std::string SettingsContent(const std::string& folderName, const std::string& revision);
