// The Start Menu location, and writing and removing the product's links.
//
// Paths are composed by plain concatenation. A Start Menu subfolder is
// relative to the Programs folder and begins (and, as the programs pass it,
// ends) with a backslash. All texts are only read.
#pragma once

#include <wchar.h>

// Nonzero when the calling thread's token (or the process token when the
// thread has none) is granted the access that the Administrators group
// holds: an elevated administrator. 0 otherwise and on every failure.
int IsAdministrator();

// The common Programs folder of the Start Menu for an administrator, the
// user's own otherwise, without a trailing backslash. Size-query convention;
// with a positive capacity the buffer holds an empty string before anything
// else. When the shell cannot name the folder, the value is the empty string.
int GetProgramsFolder(wchar_t* buffer, int capacity);

// Saves a shell link at linkPath, creating its folder first. Must run on a
// thread that may join a single-threaded apartment. 0, or the failure code of
// the IPersistFile query.
int WriteShellLink(const wchar_t* linkPath, const wchar_t* target, const wchar_t* arguments,
                   const wchar_t* workingDirectory, const wchar_t* description,
                   const wchar_t* iconPath, int iconIndex, int showCommand);

// Writes <Programs><subfolder>\<linkName>[ <suffix>].lnk targeting
// "<targetFolder><targetFile>" (quoted). A name or suffix holding a character
// that cannot stand in a file name (<>:"/\|?* or a control character) writes
// nothing. Always 0.
int AddMenuShortcut(const wchar_t* targetFolder, const wchar_t* targetFile,
                    const wchar_t* arguments, const wchar_t* iconPath,
                    const wchar_t* workingDirectory, const wchar_t* subfolder,
                    const wchar_t* linkName, const wchar_t* description, int showCommand,
                    const wchar_t* suffix);
// The same with the suffix "18.1", with the revision text of the release
// settings below the release root, or with that of the settings file beside
// the executable.
int AddMenuShortcutFixedSuffix(const wchar_t* targetFolder, const wchar_t* targetFile,
                               const wchar_t* arguments, const wchar_t* iconPath,
                               const wchar_t* workingDirectory, const wchar_t* subfolder,
                               const wchar_t* linkName, const wchar_t* description,
                               int showCommand);
int AddMenuShortcutRevision(const wchar_t* targetFolder, const wchar_t* targetFile,
                            const wchar_t* arguments, const wchar_t* iconPath,
                            const wchar_t* workingDirectory, const wchar_t* subfolder,
                            const wchar_t* linkName, const wchar_t* description,
                            int showCommand);
int AddMenuShortcutLocalRevision(const wchar_t* targetFolder, const wchar_t* targetFile,
                                 const wchar_t* arguments, const wchar_t* iconPath,
                                 const wchar_t* workingDirectory, const wchar_t* subfolder,
                                 const wchar_t* linkName, const wchar_t* description,
                                 int showCommand);

// Deletes the file at path. 0 when it was deleted, 0x80004005 otherwise.
int DeleteLinkFile(const wchar_t* path);

// Deletes the link that AddMenuShortcut writes for the same subfolder, name
// and suffix (and nothing for a name it would refuse). Always 0.
int DeleteMenuShortcut(const wchar_t* subfolder, const wchar_t* linkName, const wchar_t* suffix);
int DeleteMenuShortcutRevision(const wchar_t* subfolder, const wchar_t* linkName);
int DeleteMenuShortcutFixedSuffix(const wchar_t* subfolder, const wchar_t* linkName);
int DeleteMenuShortcutNoSuffix(const wchar_t* subfolder, const wchar_t* linkName);
int DeleteMenuShortcutLocalRevision(const wchar_t* subfolder, const wchar_t* linkName);

// Removes the folder when the shell lists no (visible) file in it; a folder
// that still holds subfolders or hidden files survives because only an empty
// directory can be removed. 0x80004005 when the path does not exist, the
// failure code of a shell step, 0 when the removal was attempted, 80
// (ERROR_FILE_EXISTS) when a file was listed or the listing failed.
int RemoveFolderIfNoFiles(const wchar_t* path);

// RemoveFolderIfNoFiles on <Programs><relativePath> and on
// <Programs>\<folderName>. The Programs folder itself is never removed.
// Always 0.
int RemoveMenuSubfolder(const wchar_t* relativePath);
int RemoveMenuFolder(const wchar_t* folderName);
