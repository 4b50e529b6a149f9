// SPDX-License-Identifier: MIT
// Whether a path names no file, as the platform answers: the library's one
// reading of "not there" after a failed file call, so that a file that is
// there but refused (held, denied, being replaced) never passes for a
// missing one.
#pragma once

#include <windows.h>

namespace installsupport::internal {

// Whether the last error of a failed file call says that the path names
// nothing: no such file or folder, or a name that no file can have.
inline bool NamesNoFile(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME;
}

// Whether the path names nothing, as far as the platform can tell: any
// other answer, a failure of the question included, counts as there.
inline bool IsAbsent(const wchar_t* path)
{
    return GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES && NamesNoFile(GetLastError());
}

}  // namespace installsupport::internal
