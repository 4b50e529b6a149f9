// SPDX-License-Identifier: MIT
#include <InstallSupport/release.h>

#include <windows.h>

#include <string.h>

#include "internal/buffers.h"
#include "internal/first_token.h"
#include "internal/size_query.h"

using installsupport::internal::ProvideEnvironmentText;
using installsupport::internal::ProvideText;
using installsupport::internal::ReadFirstToken;
using installsupport::internal::WideBuffer;

namespace {

// The release that this build of the library serves. The folder name, the
// variable's name and the tag file's name are made from it when asked for,
// so that a new release changes this one line of the code; release.h's
// comments, docs/release.md, docs/language.md and the tests that check the
// names spell the number out too.
constexpr wchar_t kReleaseNumber[] = L"182";

// A tag of at most 9 characters and its terminator.
constexpr size_t kMediaTagCapacity = 10;

constexpr wchar_t kFolderPrefix[] = L"v";
constexpr wchar_t kVariablePrefix[] = L"QMR_ROOT";

// A short name made of a fixed prefix and the release number, in storage of
// its own: the names are known when the library is built, so making one
// needs no memory that could be refused.
template <size_t PrefixSize>
struct NumberedName {
    explicit NumberedName(const wchar_t (&prefix)[PrefixSize])
    {
        memcpy(text, prefix, (PrefixSize - 1) * sizeof(wchar_t));
        memcpy(text + PrefixSize - 1, kReleaseNumber, sizeof kReleaseNumber);
    }
    static constexpr size_t kLength =
        PrefixSize - 1 + (sizeof kReleaseNumber / sizeof(wchar_t)) - 1;
    wchar_t text[kLength + 1];
};

}  // namespace

int GetReleaseNumber(wchar_t* buffer, int capacity)
{
    return ProvideText(kReleaseNumber, wcslen(kReleaseNumber), buffer, capacity);
}

int GetReleaseFolderName(wchar_t* buffer, int capacity)
{
    const NumberedName folderName(kFolderPrefix);
    return ProvideText(folderName.text, folderName.kLength, buffer, capacity);
}

int GetReleaseRootFromEnvironment(wchar_t* buffer, int capacity)
{
    const NumberedName name(kVariablePrefix);
    return ProvideEnvironmentText(name.text, buffer, capacity);
}

int ReadMediaTag(const wchar_t* folder, wchar_t* buffer, int capacity)
{
    wchar_t tag[kMediaTagCapacity] = L"";
    // A folder that names nothing would make the path a file at the root of
    // whatever drive is current.
    if (folder != nullptr && folder[0] != L'\0') {
        // Without memory for the path no tag can be read: the empty tag, as
        // for a folder without the file.
        const WideBuffer path(JoinWide(4, folder, L"\\", kReleaseNumber, L"-1.dvd"));
        ReadFirstToken(path.Get(), tag, kMediaTagCapacity);
    }
    return ProvideText(tag, wcslen(tag), buffer, capacity);
}
