#include "release.h"

#include <windows.h>

#include "internal/buffers.h"
#include "internal/first_token.h"
#include "internal/size_query.h"

using installsupport::internal::CopyWide;
using installsupport::internal::ProvideEnvironmentText;
using installsupport::internal::ProvideText;
using installsupport::internal::QueryText;
using installsupport::internal::ReadFirstToken;
using installsupport::internal::WideBuffer;

namespace {

// The release that this build of the library serves. The folder name, the
// variable's name and the tag file's name are made from it when asked for,
// so that a new release changes this one line.
constexpr wchar_t kReleaseNumber[] = L"182";

// A tag of at most 9 characters and its terminator.
constexpr size_t kMediaTagCapacity = 10;

int ProvideJoined(const WideBuffer& value, wchar_t* buffer, int capacity)
{
    return ProvideText(value.Get(), wcslen(value.Get()), buffer, capacity);
}

}  // namespace

int GetReleaseNumber(wchar_t* buffer, int capacity)
{
    const WideBuffer number = CopyWide(kReleaseNumber);
    return ProvideJoined(number, buffer, capacity);
}

int GetReleaseFolderName(wchar_t* buffer, int capacity)
{
    const WideBuffer folderName(JoinWide(2, L"v", kReleaseNumber));
    return ProvideJoined(folderName, buffer, capacity);
}

int GetReleaseRootFromEnvironment(wchar_t* buffer, int capacity)
{
    const WideBuffer number = QueryText(GetReleaseNumber);
    const WideBuffer name(JoinWide(2, L"QMR_ROOT", number.Get()));
    return ProvideEnvironmentText(name.Get(), buffer, capacity);
}

int ReadMediaTag(const wchar_t* folder, wchar_t* buffer, int capacity)
{
    wchar_t tag[kMediaTagCapacity] = L"";
    // A folder that names nothing would make the path a file at the root of
    // whatever drive is current.
    if (folder != nullptr && folder[0] != L'\0') {
        const WideBuffer number = QueryText(GetReleaseNumber);
        const WideBuffer path(JoinWide(4, folder, L"\\", number.Get(), L"-1.dvd"));
        ReadFirstToken(path.Get(), tag, kMediaTagCapacity);
    }
    return ProvideText(tag, wcslen(tag), buffer, capacity);
}
