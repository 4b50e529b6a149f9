// SPDX-License-Identifier: MIT
// The Start Menu location, and writing and removing the product's links.
//
// Paths are composed by plain concatenation. A Start Menu subfolder is
// relative to the Programs folder and begins (and, as the programs pass it,
// ends) with a backslash. All texts are only read, and a null text counts
// as empty wherever it stands; only the icon path is handed on as it is,
// since a null one and an empty one both mean a link without an icon of its
// own.
//
// A composed path that names an existing file or folder by anything but its
// own name (an 8.3 alias such as "OTHE~1YW.LNK" for "Other Product
// Link.lnk"), that reaches into one of the shell's own folders inside the
// Programs folders (StartUp, Administrative Tools, in either scope, as the
// shell names them), or that is longer than every Windows takes without the
// long-path prefix (a link's path past 259 characters, a folder's past 246,
// closing separators aside, so that whatever is written can be listed and
// removed again), names nothing of ours: no link or folder is written,
// deleted or removed through it.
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
// thread that may join a single-threaded apartment. A target (without its
// enclosing quotes) that is empty starts nothing, and one of MAX_PATH
// characters or more does not fit in a link: nothing is created, and the
// result is 0x80070057 or 0x800700CE. Otherwise 0, or the
// failure code of the link object's SetPath or SetArguments (the link is
// then not saved: it would not start what it names) or of the IPersistFile
// query, or 0x8007000E when the memory for the link's path cannot be had
// (nothing is saved then either).
int WriteShellLink(const wchar_t* linkPath, const wchar_t* target, const wchar_t* arguments,
                   const wchar_t* workingDirectory, const wchar_t* description,
                   const wchar_t* iconPath, int iconIndex, int showCommand);

// Writes <Programs><subfolder>\<linkName>[ <suffix>].lnk targeting
// "<targetFolder><targetFile>" (quoted), through WriteShellLink and so on a
// thread that may join a single-threaded apartment. Nothing is written when the
// subfolder or the link's file name breaks the naming rule: each component
// of the subfolder (between backslashes or slashes; empty ones from doubled
// separators are fine) and the file name "<linkName>[ <suffix>].lnk" must be
// a name Windows takes as it stands: not "." or "..", not ending in a dot or
// a blank, none of <>:"/\|?* or a control character, not a reserved device
// name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, in any case,
// also with an extension).
// Always 0.
int AddMenuShortcut(const wchar_t* targetFolder, const wchar_t* targetFile,
                    const wchar_t* arguments, const wchar_t* iconPath,
                    const wchar_t* workingDirectory, const wchar_t* subfolder,
                    const wchar_t* linkName, const wchar_t* description, int showCommand,
                    const wchar_t* suffix);
// The same with the suffix "18.1", with the revision text of the release
// settings below the release root, or with that of the settings file beside
// the executable. The two reading variants write nothing when the release
// root (or, for the local one, the executable's path) is unknown, when the
// revision's two reads (its size, then its value) disagree, or when either
// leaves a last-error value (a settings file that is there but could not be
// read whole, see layout.h): the release's revision cannot be known then.
int AddMenuShortcutFixedSuffix(const wchar_t* targetFolder, const wchar_t* targetFile,
                               const wchar_t* arguments, const wchar_t* iconPath,
                               const wchar_t* workingDirectory, const wchar_t* subfolder,
                               const wchar_t* linkName, const wchar_t* description,
                               int showCommand);
int AddMenuShortcutRevision(const wchar_t* targetFolder, const wchar_t* targetFile,
                            const wchar_t* arguments, const wchar_t* iconPath,
                            const wchar_t* workingDirectory, const wchar_t* subfolder,
                            const wchar_t* linkName, const wchar_t* description, int showCommand);
int AddMenuShortcutLocalRevision(const wchar_t* targetFolder, const wchar_t* targetFile,
                                 const wchar_t* arguments, const wchar_t* iconPath,
                                 const wchar_t* workingDirectory, const wchar_t* subfolder,
                                 const wchar_t* linkName, const wchar_t* description,
                                 int showCommand);

// Deletes the file at path. 0 when it was deleted, 0x80004005 otherwise.
int DeleteLinkFile(const wchar_t* path);

// Deletes the link that AddMenuShortcut writes for the same subfolder, name
// and suffix (and nothing for names it would refuse, nor, in the reading
// variants, when the release root or the executable's path is unknown or
// the revision's two reads disagree or cannot read the settings file).
// Always 0.
int DeleteMenuShortcut(const wchar_t* subfolder, const wchar_t* linkName, const wchar_t* suffix);
int DeleteMenuShortcutRevision(const wchar_t* subfolder, const wchar_t* linkName);
int DeleteMenuShortcutFixedSuffix(const wchar_t* subfolder, const wchar_t* linkName);
int DeleteMenuShortcutNoSuffix(const wchar_t* subfolder, const wchar_t* linkName);
int DeleteMenuShortcutLocalRevision(const wchar_t* subfolder, const wchar_t* linkName);

// Removes the folder when the shell lists no (visible) file in it; a folder
// that still holds subfolders or hidden files survives because only an empty
// directory can be removed. 0x80004005 when the path does not exist, the
// failure code of a shell step, 0 when the removal was attempted, 80
// (ERROR_FILE_EXISTS) when a file was listed or the listing failed. Must
// run on a thread that may join a single-threaded apartment: it calls
// CoInitialize and never balances it, as WriteShellLink does.
int RemoveFolderIfNoFiles(const wchar_t* path);

// RemoveFolderIfNoFiles on <Programs><relativePath> and on
// <Programs>\<folderName>; for a nested folder name ("Quorl\Release 18"),
// which AddMenuShortcut makes level by level, RemoveMenuFolder goes on to
// each level above once the one below it is gone, up to the first that
// stays. A path that breaks the naming rule of AddMenuShortcut removes
// nothing, and the Programs folder itself is never removed. Always 0. On a thread that may join a
// single-threaded apartment, for RemoveFolderIfNoFiles.
int RemoveMenuSubfolder(const wchar_t* relativePath);
int RemoveMenuFolder(const wchar_t* folderName);
