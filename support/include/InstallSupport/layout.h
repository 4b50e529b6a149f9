// SPDX-License-Identifier: MIT
// Strings, install paths and release settings.
//
// Wide buffers that the library hands out, and buffers that callers size
// after a query, come from AllocateWide and go back through FreeWide.
// Capacities count characters, the terminator included.
//
// A failed allocation, everywhere in the library: the function that
// allocates (AllocateWide, JoinWide, a buffer handed out) gives null, and
// every operation that needed the memory stops there with the result its
// header gives for a failure; one that has no failure result does nothing
// more (no link, folder, file, value or window text is written or removed on
// the way). The programs do the same: they do nothing and exit with 0.
#pragma once

#include <wchar.h>

// Allocates a zero-filled wide buffer of `characters` characters (at least
// one); null when that many cannot be had. The release setting readers,
// which take no capacity, rely on buffers from here: in front of the characters AllocateWide writes
// a small header that records their number, the readers take the buffer's size from it, and so a
// value that grew after the query is never written past the end. A buffer from anywhere else is
// outside that contract: whatever lies in front of it is read as such a header all the same, and
// unless it happens to pass the header's check, the reader stores only the terminator.
wchar_t* AllocateWide(unsigned int characters);

// Releases *buffer when it is not null and sets it to null.
void FreeWide(wchar_t** buffer);

// Releases a byte buffer of ReadWholeFile and sets the pointer to null.
void FreeBytes(char** buffer);

// A new buffer holding the `count` strings that follow, one after another;
// a null string counts as empty. Pass a null string as nullptr (or a null
// const wchar_t*), never as 0 or a NULL that is an int: through the `...`
// an int stays 32 bits wide, and on x86_64 the function reads a 64-bit
// pointer in its place, whose upper half is whatever its slot held.
wchar_t* JoinWide(unsigned int count, ...);

// Cuts the last component and keeps the backslash before it:
// C:\a\b and C:\a\b\ give C:\a\, C:\a gives C:\, C:\ stays, abc\ gives abc.
void CutLastPathPart(wchar_t* path);

// Copies source into destination (which holds at least the whole source) and
// removes five levels; the climb stops at a drive root.
void StripPathLevels(const wchar_t* source, wchar_t* destination);

// The running executable's path. Size-query convention: 0 when written,
// otherwise the capacity needed. A path that cannot be read whole (longer
// than 519 characters) counts as empty.
int GetModulePath(wchar_t* buffer, int capacity);

// The release root, four folder levels above the executable's folder. Needs
// the module path's length + 1, since the root is worked out in place.
int GetInstallRoot(wchar_t* buffer, int capacity);

// 1 when the path names an existing file or directory, 0 otherwise.
int PathExists(const wchar_t* path);

// 1 when the path exists, else the result of creating that one level.
int EnsureDirectory(const wchar_t* path);

// Creates the path and its missing parents, ignoring failures; returns 0.
int CreateDirectoryTree(const wchar_t* path);

// The largest file ReadWholeFile reads: 1 MiB, on every architecture. A
// release settings file holds a few hundred bytes; a larger file counts as
// unreadable, so that a stray file of gigabytes can neither wrap a size nor
// slow an installation down.
constexpr long long kMaxWholeFileBytes = 1024LL * 1024;

// Reads the whole file into a new zero-terminated byte buffer in *buffer
// (released with FreeBytes). Opens with OPEN_ALWAYS, so a missing file is
// created empty. 1 when read completely, 0 when the open or a read failed.
// A buffer is given once the file's size is known and its memory had: a
// read that fails after that still leaves it in *buffer, zero-filled from
// where the read stopped, and the caller releases it whatever the result.
// No buffer is given, and *buffer is left as it was, when the open fails,
// the file is larger than kMaxWholeFileBytes or the memory cannot be had.
int ReadWholeFile(const wchar_t* path, char** buffer);

// Release setting readers. With `value` null: returns the capacity the value
// needs. With the address of a buffer from AllocateWide: stores the value (or
// the empty string when absent, or when it no longer fits the buffer) and
// returns the capacity the value needs as this call read it: the query's
// answer when the file did not change in between, the new need when it did
// (larger than the buffer when the value no longer fits). The file is read
// anew on every call.
//
// A file that is there but cannot be read whole (held by another process
// without read sharing, being put in place, denied, a read that fails,
// larger than kMaxWholeFileBytes), and a path that cannot be had (no release
// root, no memory for it), also read as absent, as a missing file does; but
// only a file that was read whole, or is not there, leaves the thread's
// last-error value at 0 (ERROR_SUCCESS). Otherwise it is the failure's code,
// so that a caller about to act on names from the settings can tell the
// release's own from the defaults that stand for settings without them:
//
//     const int size = GetStartMenuFolderName(nullptr);
//     if (GetLastError() != ERROR_SUCCESS) { /* the release's name is unknown */ }
int ReadReleaseSetting(const wchar_t* filePath, const char* key, wchar_t** value);
int GetStartMenuFolderName(wchar_t** value);
int GetRevisionSuffix(wchar_t** value);
int GetLocalRevisionSuffix(wchar_t** value);
