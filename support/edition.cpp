// SPDX-License-Identifier: MIT
#include <InstallSupport/edition.h>

#include <windows.h>

#include <string.h>
#include <wchar.h>

#include "edition_probe.h"

#include "internal/buffers.h"
#include "internal/owned.h"
#include "internal/size_query.h"

using installsupport::internal::DecideEdition;
using installsupport::internal::EditionFlag;
using installsupport::internal::EditionProbe;
using installsupport::internal::QueryEnvironmentText;
using installsupport::internal::UniqueKey;
using installsupport::internal::WideBuffer;

namespace {

static_assert(sizeof(OSVERSIONINFOEXW) == 284, "the extended version record");

// Registry key names have at most 255 characters; a longer one cannot be
// met, and would only fail its index.
constexpr DWORD kSubkeyNameCapacity = 260;

using GetProductInfoFunction = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);

// The record that both the detection and the service pack text start from:
// all zero, so that a failed call leaves version 0.0 and no text.
void PrepareVersionRecord(OSVERSIONINFOEXW& record)
{
    memset(&record, 0, sizeof record);
    record.dwOSVersionInfoSize = sizeof record;
}

void ReadVersionRecord(OSVERSIONINFOEXW& record)
{
    // The SDK marks GetVersionExW deprecated because it reports what the
    // program's manifest lets it see; that view is the one wanted here.
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)
#endif
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&record));
}

// GetProductInfo exists from Vista on; looked up, the library still loads
// on the releases before it. kernel32 stays loaded for the process's life,
// so its module handle needs no release.
GetProductInfoFunction FindGetProductInfo()
{
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return nullptr;
    }
    // Through the one function type that converts to any other without a
    // warning; the address is GetProductInfo's, of exactly that type.
    return reinterpret_cast<GetProductInfoFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetProductInfo")));
}

class PlatformProbe final : public EditionProbe {
public:
    void ReadVersion(OSVERSIONINFOEXW& record) override { ReadVersionRecord(record); }
    void ReadProductInfo(DWORD major, DWORD minor, DWORD servicePackMajor, DWORD servicePackMinor,
                         DWORD* productType) override
    {
        const GetProductInfoFunction getProductInfo = FindGetProductInfo();
        if (getProductInfo != nullptr) {
            getProductInfo(major, minor, servicePackMajor, servicePackMinor, productType);
        }
    }
    bool Is64BitProcessor() override { return ::Is64BitProcessor(); }
    bool HasSubkeyContaining(const wchar_t* keyPath, const wchar_t* text,
                             bool use64BitView) override
    {
        return ::HasSubkeyContaining(keyPath, text, use64BitView);
    }
};

EditionFlag DecideVersion5(DWORD minor, bool workstation)
{
    switch (minor) {
    case 0:
        return EditionFlag::Windows2000;
    case 1:
        return EditionFlag::WindowsXP;
    case 2:
        // 5.2 is Server 2003, and also the x64 edition of XP.
        return workstation ? EditionFlag::WindowsXP : EditionFlag::WindowsServer2003;
    default:
        return EditionFlag::None;
    }
}

EditionFlag DecideWorkstation6(DWORD minor)
{
    switch (minor) {
    case 0:
        return EditionFlag::WindowsVista;
    case 1:
        return EditionFlag::Windows7;
    case 2:
        return EditionFlag::Windows8;
    default:
        return EditionFlag::None;
    }
}

// The HPC editions report the version of the server they are built on.
// GetProductInfo names them where it knows them; where it does not, their
// own key below SOFTWARE\Microsoft does. The search looks in the 64-bit
// view on a 64-bit processor, where a 64-bit installation puts that key.
bool IsHpcEdition(EditionProbe& probe, DWORD major, DWORD minor)
{
    DWORD productType = PRODUCT_UNDEFINED;
    probe.ReadProductInfo(major, minor, 0, 0, &productType);
    if (productType == PRODUCT_CLUSTER_SERVER) {
        return true;
    }
    const bool use64BitView = probe.Is64BitProcessor();
    return probe.HasSubkeyContaining(L"SOFTWARE\\Microsoft", L"HPC", use64BitView);
}

EditionFlag DecideServer6(EditionProbe& probe, DWORD major, DWORD minor)
{
    if (minor > 1) {
        return EditionFlag::None;
    }
    if (IsHpcEdition(probe, major, minor)) {
        return EditionFlag::WindowsHpcServer;
    }
    return minor == 0 ? EditionFlag::WindowsServer2008 : EditionFlag::WindowsServer2008R2;
}

// Opened by a create call: a key that is missing is created, empty, and is
// left in place; the disposition tells the caller whether it was there.
UniqueKey CreateLocalMachineKey(const wchar_t* path, REGSAM access, DWORD* disposition)
{
    UniqueKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                        nullptr, key.Receive(), disposition) != ERROR_SUCCESS) {
        return UniqueKey();
    }
    return key;
}

// False when the key could not be opened or has only now been created, and
// so holds no subkey to search. The handle may only query, and is closed
// before the names are enumerated through one that may only enumerate.
bool CountSubkeysOfExistingKey(const wchar_t* path, REGSAM view, DWORD& subkeys)
{
    DWORD disposition = 0;
    const UniqueKey key = CreateLocalMachineKey(path, KEY_QUERY_VALUE | view, &disposition);
    if (!key || disposition != REG_OPENED_EXISTING_KEY) {
        return false;
    }
    subkeys = 0;
    // On failure the count stays 0 and nothing is searched.
    RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr);
    return true;
}

wchar_t UpperAscii(wchar_t character)
{
    return character >= L'a' && character <= L'z' ? static_cast<wchar_t>(character - (L'a' - L'A'))
                                                  : character;
}

bool StartsWithIgnoringAsciiCase(const wchar_t* name, const wchar_t* text)
{
    for (; *text != L'\0'; ++name, ++text) {
        if (UpperAscii(*name) != UpperAscii(*text)) {
            return false;
        }
    }
    return true;
}

// Compared where they stand, a character at a time, so that a search needs
// no memory that could be refused.
bool ContainsIgnoringAsciiCase(const wchar_t* name, const wchar_t* text)
{
    for (const wchar_t* at = name;; ++at) {
        if (StartsWithIgnoringAsciiCase(at, text)) {
            return true;
        }
        if (*at == L'\0') {
            return false;
        }
    }
}

}  // namespace

namespace installsupport::internal {

EditionFlag DecideEdition(EditionProbe& probe)
{
    OSVERSIONINFOEXW record;
    PrepareVersionRecord(record);
    probe.ReadVersion(record);
    const DWORD major = record.dwMajorVersion;
    const DWORD minor = record.dwMinorVersion;
    // Every other product type, domain controllers included, is a server.
    const bool workstation = record.wProductType == VER_NT_WORKSTATION;
    if (major == 5) {
        return DecideVersion5(minor, workstation);
    }
    if (major == 6) {
        return workstation ? DecideWorkstation6(minor) : DecideServer6(probe, major, minor);
    }
    return EditionFlag::None;
}

}  // namespace installsupport::internal

WindowsEdition::WindowsEdition()
{
    PlatformProbe platform;
    // The flags in the order of EditionFlag, which names one of them or none.
    bool* const flags[] = {&windows2000_,      &windowsXP_,         &windowsServer2003_,
                           &windowsVista_,     &windowsServer2008_, &windowsServer2008R2_,
                           &windowsHpcServer_, &windows7_,          &windows8_};
    static_assert(sizeof flags / sizeof flags[0] == static_cast<size_t>(EditionFlag::None),
                  "one flag for each edition but None");
    const EditionFlag edition = DecideEdition(platform);
    if (edition != EditionFlag::None) {
        *flags[static_cast<size_t>(edition)] = true;
    }
}

void WindowsEdition::GetServicePackText(wchar_t** out) const
{
    if (out == nullptr) {
        return;
    }
    OSVERSIONINFOEXW record;
    PrepareVersionRecord(record);
    ReadVersionRecord(record);
    // Bounded by the field: a text that fills it without a terminator is
    // taken as far as the field goes, never past it.
    const size_t capacity = sizeof record.szCSDVersion / sizeof record.szCSDVersion[0];
    const size_t length = wcsnlen(record.szCSDVersion, capacity);
    wchar_t* text = AllocateWide(static_cast<unsigned int>(length + 1));
    if (text != nullptr) {
        memcpy(text, record.szCSDVersion, length * sizeof(wchar_t));
        text[length] = L'\0';
    }
    *out = text;
}

bool Is64BitProcessor()
{
    const WideBuffer identifier = QueryEnvironmentText(L"PROCESSOR_IDENTIFIER");
    if (!identifier) {
        return false;
    }
    const wchar_t* value = identifier.Get();
    // As the system spells the 64-bit processors: EM64T for Intel's first
    // ones, AMD64 and Intel64 for the later ones.
    return wcsstr(value, L"EM64T") != nullptr || wcsstr(value, L"AMD64") != nullptr ||
           wcsstr(value, L"Intel64") != nullptr;
}

bool HasSubkeyContaining(const wchar_t* keyPath, const wchar_t* text, bool use64BitView)
{
    const REGSAM view = use64BitView ? KEY_WOW64_64KEY : 0;
    // Taken once: a subkey added during the search is not looked at, and
    // the index of one removed meanwhile only fails.
    DWORD subkeys = 0;
    if (!CountSubkeysOfExistingKey(keyPath, view, subkeys)) {
        return false;
    }
    DWORD disposition = 0;
    const UniqueKey key =
        CreateLocalMachineKey(keyPath, KEY_ENUMERATE_SUB_KEYS | view, &disposition);
    if (!key) {
        return false;
    }
    for (DWORD index = 0; index < subkeys; ++index) {
        wchar_t name[kSubkeyNameCapacity];
        DWORD nameCapacity = kSubkeyNameCapacity;
        const LSTATUS status = RegEnumKeyExW(key.Get(), index, name, &nameCapacity, nullptr,
                                             nullptr, nullptr, nullptr);
        // Every name fits the buffer, so a failure is the enumeration's, not
        // one entry's: the indices after it would be read through the same
        // broken search (or, for ERROR_NO_MORE_ITEMS, there are none left),
        // and a key not searched to its end holds no known match.
        if (status != ERROR_SUCCESS) {
            return false;
        }
        if (ContainsIgnoringAsciiCase(name, text)) {
            return true;
        }
    }
    return false;
}

void CopyUpperAscii(const wchar_t* source, wchar_t* destination)
{
    // Only a to z: the letters of the names searched for, and the same on
    // every system whatever its locale.
    size_t at = 0;
    for (; source[at] != L'\0'; ++at) {
        destination[at] = UpperAscii(source[at]);
    }
    destination[at] = L'\0';
}
