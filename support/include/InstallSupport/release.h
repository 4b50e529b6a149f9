// SPDX-License-Identifier: MIT
// Release identifiers: the number of the release that the library was built
// for, and what is named after it.
//
// Every operation follows the size-query convention exactly: with a capacity
// (in characters, the terminator included) that suffices it writes the value
// and returns 0; otherwise it writes nothing at all, not even an empty
// string, and returns the capacity needed.
#pragma once

#include <wchar.h>

// "182": 0 when written, else 4.
int GetReleaseNumber(wchar_t* buffer, int capacity);

// "v182", the release's folder name: 0 when written, else 5.
int GetReleaseFolderName(wchar_t* buffer, int capacity);

// The value of the environment variable QMR_ROOT182, handed out as it
// stands. When the variable is not set the result is 0 for every capacity,
// the size query included, and the buffer is left untouched: a default that
// the caller put there stays.
int GetReleaseRootFromEnvironment(wchar_t* buffer, int capacity);

// The tag in <folder>\182-1.dvd: the file's first token (after any leading
// white space, up to the next white space), read as single-byte text. A tag
// has at most 9 characters; a first token that is longer is no tag. A
// missing file, one without a token and one whose first token is too long
// give the empty tag (the size query returns 1), and so does a null or
// empty folder. The folder is given without a trailing backslash; one that
// has it yields a doubled backslash, which the platform takes as one.
int ReadMediaTag(const wchar_t* folder, wchar_t* buffer, int capacity);
