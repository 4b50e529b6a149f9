// SPDX-License-Identifier: MIT
// The first token of the small text files that the release and language
// roles read (the media tag file, the language file): single-byte text read
// through the C runtime's wide stdio in text mode, each byte one character,
// by the scanner of first_token_scanner.h. The token is the run of
// characters other than white space (blank, tab, line feed, vertical tab,
// form feed, carriage return) that follows any leading white space; what
// comes after it is never read. Text mode ends the file at a Ctrl-Z byte,
// and a zero byte in the token ends it as a string.
#pragma once

#include <stddef.h>
#include <wchar.h>

namespace installsupport::internal {

// What became of a file that was to be read. A file that is there but
// cannot be opened or read is not a missing file: a caller about to replace
// what it would hold must tell the two apart.
enum class TextFileRead {
    kRead,        // opened and read as far as its first token
    kMissing,     // no such file (or a path that can name none)
    kUnreadable,  // there, but held by another process, denied, or a read failed
};

// Stores the first token of the file at `path` in `token`, which has room
// for `capacity` characters, the terminator included (at least 2). The token
// is empty when the path is null, the file cannot be opened or holds no
// token, and when its first token is longer than capacity - 1 characters: a
// longer token is not taken in part, since its first characters could name
// something that the whole token does not.
//
// The file is opened with every kind of sharing, so that a reader never
// stands in the way of a process that replaces it, nor meets that process's
// own handle; an open that still meets a sharing violation (the file being
// put in place, or held without sharing) is tried again for about half a
// second before the file counts as unreadable.
TextFileRead ReadFirstToken(const wchar_t* path, wchar_t* token, size_t capacity);

}  // namespace installsupport::internal
