// Real files and folders for the tests: byte-exact writes, temporary folders
// that clean up after themselves, and a release tree with a program placed
// four folder levels below its root.
#pragma once

#include <string>

// UTF-16 to a code page and back; Utf8 and Wide for settings files,
// messages and output.
std::string Narrow(const std::wstring& text, unsigned int codePage);
std::wstring Widen(const std::string& text, unsigned int codePage);
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);

// Writes exactly these bytes (creating or truncating the file); false on failure.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::string ReadFileBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);
// Deletes a file or a folder with everything in it.
void DeleteTree(const std::wstring& path);
// Creates the folder and its parents.
void MakeDirectories(const std::wstring& path);
// The folder of the running test executable, with its trailing backslash.
std::wstring ExecutableFolder();
// A built program of this tree (tests and programs share one output folder).
std::wstring BuiltProgram(const wchar_t* fileName);

// A folder below %TEMP% with a unique name, deleted with all content on exit.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::wstring& hint = L"is");
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();
    // No trailing backslash.
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

// root\commonfiles\globalsettings\relinfo.xml and root\l1\l2\l3\l4\<program>.
class ReleaseTree {
public:
    // `root` is created when missing and deleted with its content on exit.
    explicit ReleaseTree(std::wstring root);
    ReleaseTree(const ReleaseTree&) = delete;
    ReleaseTree& operator=(const ReleaseTree&) = delete;
    ~ReleaseTree();

    const std::wstring& root() const { return root_; }
    // The program's folder, with its trailing backslash.
    std::wstring ProgramFolder() const;
    std::wstring GlobalSettingsPath() const;
    std::wstring LocalSettingsPath() const;
    // Copies a built program into the program folder; returns its new path.
    std::wstring PlaceProgram(const wchar_t* builtFileName) const;
    void WriteGlobalSettings(const std::string& bytes) const;
    void WriteLocalSettings(const std::string& bytes) const;

private:
    std::wstring root_;
};

// relinfo.xml content with the two keys the programs read.
std::string SettingsContent(const std::string& folderName, const std::string& revision);
