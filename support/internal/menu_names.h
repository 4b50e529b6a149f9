// SPDX-License-Identifier: MIT
// The naming rule of the Start Menu folders and links that the shortcut
// role writes and removes: which names Windows takes as they stand, and the
// one path at which a link is both written and found again. Plain work on
// UTF-16 text, apart from the platform, so that it builds on any host; it
// decides the same for every value of a UTF-16 unit wherever wchar_t is
// wider. A null text counts as empty.
#pragma once

#include <stddef.h>

namespace installsupport::internal {

// The platform names no file or folder by a longer path, so a longer one
// names nothing of ours.
constexpr size_t kLongestPath = 32767;

// The paths that every Windows takes without the long-path prefix, for the
// shell link's file, the folders made for it and the shell's listing of a
// folder (MAX_PATH): a link's path of at most 259 characters, and its
// folder's, closing separators aside, of at most 246, so that with a
// closing backslash it stays within the 248 that CreateDirectoryW takes
// (room for an 8.3 name). A link past them may be made on one system and
// not another, or in a folder that the shell then cannot list to remove:
// the removals could not take it away again, so it is never written.
constexpr size_t kLongestLinkPath = 259;
constexpr size_t kLongestFolderPath = 246;

// A slash separates path components on Windows as a backslash does.
inline bool IsSeparator(wchar_t character)
{
    return character == L'\\' || character == L'/';
}

// Whether the `length` characters at `name` are a device name that Windows
// reserves in every folder (CON, PRN, AUX, NUL, COM0-9, LPT0-9, and the
// console's CONIN$ and CONOUT$), in any case of their letters, with or
// without an extension and blanks before it.
bool IsReservedDeviceName(const wchar_t* name, size_t length);

// Whether the `length` characters at `name`, one at least, are one folder
// or file name that Windows takes as it stands.
bool IsAcceptableName(const wchar_t* name, size_t length);

// Whether every component of `path` between separators is an acceptable
// name; empty components are only separators.
bool IsAcceptableFolderPath(const wchar_t* path);

// Whether `subfolder` may be appended to the Programs folder: empty, or an
// acceptable folder path that begins with a separator.
bool IsAcceptableSubfolder(const wchar_t* subfolder);

// Whether `path`, closing separators aside, is no longer than a folder of a
// link may be (kLongestFolderPath), and no longer than the platform takes
// with them.
bool IsShortEnoughFolder(const wchar_t* path);

// Whether `path`, composed as the Programs folder `programs` and what
// follows it, names the Programs folder itself, closing separators aside:
// the shell's folder, never ours to remove.
bool NamesProgramsFolder(const wchar_t* programs, const wchar_t* path);

// The longest target that a shell link holds (MAX_PATH less its
// terminator).
constexpr size_t kLongestTarget = 259;

// The length of a link's target as the link object takes it: without one
// pair of enclosing quotes, which it drops.
size_t TargetLength(const wchar_t* target);

// What a menu link's path is made of:
// <programs><subfolder>\<linkName>[ <suffix>].lnk.
struct LinkPathParts {
    const wchar_t* programs;
    const wchar_t* subfolder;
    const wchar_t* linkName;
    const wchar_t* suffix;
};

// Stores the length of the link's path, its terminator aside, in `length`
// when the link's path and its folder's (<programs><subfolder>) are short
// enough (kLongestLinkPath, kLongestFolderPath); false for longer ones. No
// part is measured past kLongestPath characters, so that no length of a
// name from the settings sets what the refusal costs.
bool MeasureLinkPath(const LinkPathParts& parts, size_t& length);

// Writes the link's path and its terminator into `path`, which has room for
// the length that MeasureLinkPath gave and one more. False when the
// subfolder or the link's file name breaks the naming rule: such a link is
// neither written nor deleted, and what `path` holds then names nothing.
bool WriteLinkPath(const LinkPathParts& parts, wchar_t* path);

}  // namespace installsupport::internal
