// SPDX-License-Identifier: MIT
// Persistent environment variables, the notice that tells every top-level
// window about a change of them, and string values of any registry key.
//
// A persistent variable is a value of the user's environment key
// (HKEY_CURRENT_USER\Environment) or of the machine's
// (HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session
// Manager\Environment). Both keys are opened for all access: the machine's
// takes an elevated administrator, the user's only the user. All texts are
// only read.
#pragma once

#include <windows.h>

#include <stdint.h>

// Which environment key a variable lives in. Every other value is refused
// with 0x80070057.
using EnvironmentScope = int32_t;
constexpr EnvironmentScope kUserEnvironment = 0;
constexpr EnvironmentScope kMachineEnvironment = 1;

// Stores `name` in the scope's key. For REG_SZ and REG_EXPAND_SZ, `data` is
// a wide string, stored with its terminator; for every other type it points
// to a 32-bit value, of which 4 bytes are stored whatever the type says.
// Only a REG_SZ variable is set in the running process as well (a
// REG_EXPAND_SZ one would need expanding first). After a write the change
// notice is sent. 0 when written, and 0 as well when the registry refuses
// the write (then nothing else happens, as for a null pointer to a 32-bit
// value, which the registry refuses); 0x80004005 when the key cannot be
// opened for all access; 0x80070057, with nothing touched, for another
// scope, a null or empty name or one holding '=' (no variable can have it),
// a null string, or a string too long for a registry value.
int SetPersistentEnvironmentVariable(const wchar_t* name, const void* data, DWORD type,
                                     EnvironmentScope scope);

// Removes `name` from the scope's key; in the machine scope from the user's
// key first and then from the machine's. Each removal is followed by the
// variable's removal from the running process and the change notice; a key
// that does not hold the value gets neither. 0 when done, also when there
// was nothing to remove; 0x80004005 when the scope's key cannot be opened
// for all access (in the machine scope the user's value is still removed);
// 0x80070057, with nothing touched, for another scope or a null, empty or
// '='-holding name.
int DeletePersistentEnvironmentVariable(const wchar_t* name, EnvironmentScope scope);

// The characters a destination of ReadRegistryString holds, its terminator
// included.
constexpr int kRegistryStringCapacity = 130;

// Reads the value `valueName` of the key `subkey` below `root` into
// `destination`, which holds kRegistryStringCapacity characters. Whatever
// type the value has, its bytes are taken as wide characters up to the first
// zero character; a half character at the end is dropped. When the subkey
// cannot be opened (or `destination` is null) nothing is written. A value
// that is absent, unreadable, or has more characters than the destination
// holds with its terminator (more than 260 bytes, or 260 bytes without a
// zero character) gives the empty string. An empty `subkey` reads from
// `root` itself, which stays open.
void ReadRegistryString(HKEY root, const wchar_t* subkey, wchar_t* destination,
                        const wchar_t* valueName);

// Sends WM_SETTINGCHANGE with "Environment" to every top-level window,
// waiting at most 50 ms for each.
void BroadcastEnvironmentChange();
