// SPDX-License-Identifier: MIT
#include <InstallSupport/environment.h>

#include <windows.h>

#include <stddef.h>
#include <string.h>
#include <wchar.h>

#include "internal/owned.h"
#include "internal/result_codes.h"

using installsupport::internal::kGeneralFailure;
using installsupport::internal::kInvalidArgument;
using installsupport::internal::UniqueKey;

namespace {

constexpr wchar_t kUserKeyPath[] = L"Environment";
constexpr wchar_t kMachineKeyPath[] =
    L"System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr wchar_t kEnvironmentSection[] = L"Environment";
constexpr UINT kNoticeTimeoutMilliseconds = 50;

// What a variable of a type other than the two string types holds.
constexpr DWORD kNumberBytes = sizeof(DWORD);

// The number's bytes and a zero character after them.
struct NumberData {
    BYTE bytes[kNumberBytes + sizeof(wchar_t)];
};

bool IsKnownScope(EnvironmentScope scope)
{
    return scope == kUserEnvironment || scope == kMachineEnvironment;
}

// An empty name would write the key's unnamed default value, and one with
// '=' can never become a variable (the process and the logon both refuse
// it): either would be reported as stored and be stored nowhere.
bool IsVariableName(const wchar_t* name)
{
    return name != nullptr && name[0] != L'\0' && wcschr(name, L'=') == nullptr;
}

// The bytes of a string with its terminator, as the registry's 32-bit size
// takes them; false for a null string or one whose size would not fit, which
// would otherwise wrap round to a short value written as if whole.
bool StringDataSize(const wchar_t* text, DWORD& size)
{
    if (text == nullptr) {
        return false;
    }
    const size_t length = wcslen(text);
    if (length > MAXDWORD / sizeof(wchar_t) - 1) {
        return false;
    }
    size = static_cast<DWORD>((length + 1) * sizeof(wchar_t));
    return true;
}

// Only a success hands over an open key.
UniqueKey OpenForAllAccess(HKEY root, const wchar_t* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return UniqueKey();
    }
    return UniqueKey(key);
}

UniqueKey OpenUserKey()
{
    return OpenForAllAccess(HKEY_CURRENT_USER, kUserKeyPath);
}

UniqueKey OpenMachineKey()
{
    return OpenForAllAccess(HKEY_LOCAL_MACHINE, kMachineKeyPath);
}

UniqueKey OpenScopeKey(EnvironmentScope scope)
{
    return scope == kMachineEnvironment ? OpenMachineKey() : OpenUserKey();
}

// A variable removed from a key must not linger in the running process, and
// every window is told at once, so that a second removal is a second notice.
// A key without the value changes nothing, and so tells nobody.
void RemoveVariable(HKEY key, const wchar_t* name)
{
    if (RegDeleteValueW(key, name) != ERROR_SUCCESS) {
        return;
    }
    SetEnvironmentVariableW(name, nullptr);
    BroadcastEnvironmentChange();
}

// `bytes` bytes of registry data as a string: the characters up to the first
// zero one, without a trailing odd byte, which is half a character. Data
// without a zero character that fill the whole destination are a string
// too long for it, and give the empty string like any longer value:
// a string cut to fit could name another path or another program.
void StoreRegistryString(const wchar_t* data, DWORD bytes, wchar_t* destination)
{
    const size_t characters = bytes / sizeof(wchar_t);
    const wchar_t* zero = wmemchr(data, L'\0', characters);
    const size_t length = zero != nullptr ? static_cast<size_t>(zero - data) : characters;
    if (length >= static_cast<size_t>(kRegistryStringCapacity)) {
        destination[0] = L'\0';
        return;
    }
    wmemcpy(destination, data, length);
    destination[length] = L'\0';
}

}  // namespace

int SetPersistentEnvironmentVariable(const wchar_t* name, const void* data, DWORD type,
                                     EnvironmentScope scope)
{
    if (!IsKnownScope(scope) || !IsVariableName(name)) {
        return kInvalidArgument;
    }
    const bool isString = type == REG_SZ || type == REG_EXPAND_SZ;
    DWORD size = kNumberBytes;
    if (isString && !StringDataSize(static_cast<const wchar_t*>(data), size)) {
        return kInvalidArgument;
    }
    // The registry looks for a terminator after the data of any type that it
    // may take for text (REG_MULTI_SZ among them), so a number goes to it
    // from a zero-padded copy: nothing past the caller's 4 bytes is read.
    NumberData number{};
    const BYTE* bytes = static_cast<const BYTE*>(data);
    if (!isString && data != nullptr) {
        memcpy(number.bytes, data, kNumberBytes);
        bytes = number.bytes;
    }
    const UniqueKey key = OpenScopeKey(scope);
    if (!key) {
        return kGeneralFailure;
    }
    if (RegSetValueExW(key.Get(), name, 0, type, bytes, size) != ERROR_SUCCESS) {
        return 0;
    }
    // The running process cannot expand a REG_EXPAND_SZ value the way a new
    // logon does, so it keeps what it has until it is started anew.
    if (type == REG_SZ) {
        SetEnvironmentVariableW(name, static_cast<const wchar_t*>(data));
    }
    BroadcastEnvironmentChange();
    return 0;
}

int DeletePersistentEnvironmentVariable(const wchar_t* name, EnvironmentScope scope)
{
    if (!IsKnownScope(scope) || !IsVariableName(name)) {
        return kInvalidArgument;
    }
    if (scope == kUserEnvironment) {
        const UniqueKey user = OpenUserKey();
        if (!user) {
            return kGeneralFailure;
        }
        RemoveVariable(user.Get(), name);
        return 0;
    }
    const UniqueKey machine = OpenMachineKey();
    // A user's variable of the same name takes the place of the machine's
    // in every new process, so it goes first; a user key that cannot be
    // opened or holds no such value leaves the machine's removal to mean
    // what it says.
    if (const UniqueKey user = OpenUserKey()) {
        RemoveVariable(user.Get(), name);
    }
    if (!machine) {
        return kGeneralFailure;
    }
    RemoveVariable(machine.Get(), name);
    return 0;
}

void ReadRegistryString(HKEY root, const wchar_t* subkey, wchar_t* destination,
                        const wchar_t* valueName)
{
    if (destination == nullptr) {
        return;
    }
    HKEY opened = nullptr;
    if (RegOpenKeyW(root, subkey, &opened) != ERROR_SUCCESS) {
        return;
    }
    // For an empty path RegOpenKeyW hands back the root itself, which stays
    // the caller's to close.
    const UniqueKey key(opened != root ? opened : nullptr);

    wchar_t data[kRegistryStringCapacity];
    DWORD type = 0;
    DWORD bytes = sizeof data;
    const LSTATUS status =
        RegQueryValueExW(opened, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes);
    if (status != ERROR_SUCCESS) {
        destination[0] = L'\0';
        return;
    }
    StoreRegistryString(data, bytes < sizeof data ? bytes : DWORD{sizeof data}, destination);
}

void BroadcastEnvironmentChange()
{
    // The replies are not used: the notice only asks each window to read
    // the environment anew, and a window that does not answer in time is
    // not one the caller could do anything for.
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>(kEnvironmentSection), SMTO_NORMAL,
                        kNoticeTimeoutMilliseconds, nullptr);
}
