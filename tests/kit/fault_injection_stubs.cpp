// SPDX-License-Identifier: MIT
// The platform stubs of the fault injection: one per function that the
// library imports and that can fail, each with the function's own signature.
// GetVersionExW stands here for the library's calls of it: the SDK's
// deprecations are the library's to weigh, not the stubs'.
#define _CRT_SECURE_NO_WARNINGS

#include "fault_injection_hooks.h"

#include <windows.h>
#include <aclapi.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <errno.h>
#include <io.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <wchar.h>

#if defined(_MSC_VER)
#pragma warning(disable : 4996)
#endif

namespace kit_faults {
namespace {

template <typename Result>
Result FailWith(Result result, DWORD error)
{
    SetLastError(error);
    return result;
}

// One stub per imported function: counts the call and fails it with the
// documented failure, or passes it to the function the table held. The
// constant keeps each stub's type, calling convention included, that of the
// function it stands for, since the table takes any address: function
// pointers of two types do not convert.
// FAULTY_IMPORT is the general form, for an import whose name the headers
// spell otherwise: the stub has the type of `Declared` and stands in the
// table for `Imported`, a name that must not be a macro of the headers.
#define FAULTY(Convention, Return, Name, Parameters, Arguments, ...) \
    FAULTY_IMPORT(Convention, Return, Name, Name, Parameters, Arguments, __VA_ARGS__)
#define FAULTY_IMPORT(Convention, Return, Imported, Declared, Parameters, Arguments, ...) \
    ULONG_PTR real##Imported = 0;                                                         \
    Return Convention Faulty##Imported Parameters                                         \
    {                                                                                     \
        if (FailsNow(#Imported)) {                                                        \
            __VA_ARGS__;                                                                  \
        }                                                                                 \
        return reinterpret_cast<decltype(&::Declared)>(real##Imported) Arguments;         \
    }                                                                                     \
    [[maybe_unused]] constexpr decltype(&::Declared) kSameTypeAs##Imported = &Faulty##Imported

// The stubs stand as a table, one per import, laid out by hand.
// clang-format off
// Files and folders.
FAULTY(WINAPI, HANDLE, CreateFileW,
       (LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
        DWORD flags, HANDLE model),
       (name, access, share, security, disposition, flags, model),
       return FailWith(INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, BOOL, ReadFile,
       (HANDLE file, LPVOID bytes, DWORD count, LPDWORD delivered, LPOVERLAPPED overlapped),
       (file, bytes, count, delivered, overlapped),
       if (delivered != nullptr) { *delivered = 0; } return FailWith(FALSE, ERROR_READ_FAULT));
FAULTY(WINAPI, BOOL, WriteFile,
       (HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped),
       (file, bytes, count, written, overlapped),
       if (written != nullptr) { *written = 0; } return FailWith(FALSE, ERROR_DISK_FULL));
FAULTY(WINAPI, BOOL, FlushFileBuffers, (HANDLE file), (file),
       return FailWith(FALSE, ERROR_DISK_FULL));
FAULTY(WINAPI, BOOL, SetFileInformationByHandle,
       (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size),
       (file, kind, information, size), return FailWith(FALSE, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, DWORD, GetFileAttributesW, (LPCWSTR path), (path),
       return FailWith(INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, BOOL, SetFilePointerEx,
       (HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method),
       (file, distance, position, method), return FailWith(FALSE, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, BOOL, CreateDirectoryW, (LPCWSTR path, LPSECURITY_ATTRIBUTES security),
       (path, security), return FailWith(FALSE, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, BOOL, DeleteFileW, (LPCWSTR path), (path),
       return FailWith(FALSE, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, HANDLE, FindFirstFileW, (LPCWSTR pattern, LPWIN32_FIND_DATAW found),
       (pattern, found), return FailWith(INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, DWORD, GetModuleFileNameW, (HMODULE module, LPWSTR path, DWORD capacity),
       (module, path, capacity), return FailWith(DWORD{0}, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, BOOL, PathFileExistsW, (LPCWSTR path), (path),
       return FailWith(FALSE, ERROR_ACCESS_DENIED));
FAULTY(__cdecl, int, _open_osfhandle, (intptr_t handle, int flags), (handle, flags),
       errno = EMFILE; return -1);
FAULTY(__cdecl, FILE*, _wfdopen, (int descriptor, const wchar_t* mode), (descriptor, mode),
       errno = ENOMEM; return nullptr);
FAULTY(__cdecl, int, _wrmdir, (const wchar_t* path), (path), errno = EACCES; return -1);
// The runtime's _wstat, as each data model links it: with 32-bit times (the
// i686 default) the headers call it _wstat32 and the program imports the
// DLL's _wstat; with 64-bit times the headers' _wstat64i32 is a function of
// the program's own that calls the DLL's _wstat64.
#if defined(_USE_32BIT_TIME_T)
FAULTY_IMPORT(__cdecl, int, _wstat, _wstat32, (const wchar_t* path, struct _stat32* status),
              (path, status), errno = EACCES; return -1);
#define STAT_HOOK FAULT_HOOK(_wstat)
#else
FAULTY(__cdecl, int, _wstat64, (const wchar_t* path, struct _stat64* status), (path, status),
       errno = EACCES; return -1);
#define STAT_HOOK FAULT_HOOK(_wstat64)
#endif

// Environment, texts, versions.
FAULTY(WINAPI, DWORD, GetEnvironmentVariableW, (LPCWSTR name, LPWSTR value, DWORD capacity),
       (name, value, capacity), return FailWith(DWORD{0}, ERROR_ENVVAR_NOT_FOUND));
FAULTY(WINAPI, BOOL, SetEnvironmentVariableW, (LPCWSTR name, LPCWSTR value), (name, value),
       return FailWith(FALSE, ERROR_NOT_ENOUGH_MEMORY));
FAULTY(WINAPI, int, CompareStringOrdinal,
       (LPCWCH first, int firstLength, LPCWCH second, int secondLength, BOOL ignoreCase),
       (first, firstLength, second, secondLength, ignoreCase),
       return FailWith(0, ERROR_INVALID_PARAMETER));
FAULTY(WINAPI, int, MultiByteToWideChar,
       (UINT codePage, DWORD flags, LPCCH bytes, int byteCount, LPWSTR text, int capacity),
       (codePage, flags, bytes, byteCount, text, capacity),
       return FailWith(0, ERROR_NO_UNICODE_TRANSLATION));
FAULTY(WINAPI, int, WideCharToMultiByte,
       (UINT codePage, DWORD flags, LPCWCH text, int units, LPSTR bytes, int capacity,
        LPCCH replacement, LPBOOL replaced),
       (codePage, flags, text, units, bytes, capacity, replacement, replaced),
       return FailWith(0, ERROR_INSUFFICIENT_BUFFER));
FAULTY(WINAPI, BOOL, GetVersionExW, (LPOSVERSIONINFOW record), (record),
       return FailWith(FALSE, ERROR_INVALID_PARAMETER));
FAULTY(WINAPI, HMODULE, GetModuleHandleW, (LPCWSTR name), (name),
       return FailWith(HMODULE{nullptr}, ERROR_MOD_NOT_FOUND));
FAULTY(WINAPI, FARPROC, GetProcAddress, (HMODULE module, LPCSTR name), (module, name),
       return FailWith(FARPROC{nullptr}, ERROR_PROC_NOT_FOUND));
FAULTY(WINAPI, BOOL, IsValidLocale, (LCID locale, DWORD flags), (locale, flags),
       return FailWith(FALSE, ERROR_INVALID_PARAMETER));
FAULTY(WINAPI, DWORD, FormatMessageW,
       (DWORD flags, LPCVOID source, DWORD id, DWORD language, LPWSTR text, DWORD capacity,
        va_list* arguments),
       (flags, source, id, language, text, capacity, arguments),
       return FailWith(DWORD{0}, ERROR_MR_MID_NOT_FOUND));
FAULTY(WINAPI, int, LoadStringW, (HINSTANCE module, UINT id, LPWSTR text, int capacity),
       (module, id, text, capacity), return FailWith(0, ERROR_RESOURCE_NAME_NOT_FOUND));

// Processes.
FAULTY(WINAPI, BOOL, CreateProcessW,
       (LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
        LPSECURITY_ATTRIBUTES threadSecurity, BOOL inherit, DWORD flags, LPVOID environment,
        LPCWSTR directory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION started),
       (application, commandLine, processSecurity, threadSecurity, inherit, flags, environment,
        directory, startup, started),
       return FailWith(FALSE, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, HANDLE, OpenProcess, (DWORD access, BOOL inherit, DWORD id), (access, inherit, id),
       return FailWith(HANDLE{nullptr}, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, BOOL, TerminateProcess, (HANDLE process, UINT exitCode), (process, exitCode),
       return FailWith(FALSE, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, DWORD, WaitForSingleObject, (HANDLE object, DWORD milliseconds),
       (object, milliseconds), return FailWith(WAIT_FAILED, ERROR_INVALID_HANDLE));
FAULTY(WINAPI, BOOL, GetExitCodeProcess, (HANDLE process, LPDWORD exitCode), (process, exitCode),
       return FailWith(FALSE, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, HANDLE, CreateToolhelp32Snapshot, (DWORD flags, DWORD process), (flags, process),
       return FailWith(INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED));
// A walk that breaks off: ERROR_NO_MORE_FILES would be its regular end.
FAULTY(WINAPI, BOOL, Process32FirstW, (HANDLE snapshot, LPPROCESSENTRY32W entry),
       (snapshot, entry), return FailWith(FALSE, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, BOOL, Process32NextW, (HANDLE snapshot, LPPROCESSENTRY32W entry),
       (snapshot, entry), return FailWith(FALSE, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, BOOL, ShellExecuteExW, (SHELLEXECUTEINFOW * record), (record),
       record->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_FNF));
       record->hProcess = nullptr; return FailWith(FALSE, ERROR_FILE_NOT_FOUND));

// Tokens and security descriptors. AllocateAndInitializeSid allocates, but
// the operations that call it promise an answer for every failed step.
FAULTY(WINAPI, BOOL, OpenThreadToken, (HANDLE thread, DWORD access, BOOL asSelf, PHANDLE token),
       (thread, access, asSelf, token), return FailWith(FALSE, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, BOOL, OpenProcessToken, (HANDLE process, DWORD access, PHANDLE token),
       (process, access, token), return FailWith(FALSE, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, BOOL, DuplicateToken,
       (HANDLE token, SECURITY_IMPERSONATION_LEVEL level, PHANDLE duplicate),
       (token, level, duplicate), return FailWith(FALSE, ERROR_ACCESS_DENIED));
FAULTY(WINAPI, BOOL, AccessCheck,
       (PSECURITY_DESCRIPTOR descriptor, HANDLE token, DWORD desired, PGENERIC_MAPPING mapping,
        PPRIVILEGE_SET privileges, LPDWORD privilegesLength, LPDWORD granted, LPBOOL status),
       (descriptor, token, desired, mapping, privileges, privilegesLength, granted, status),
       return FailWith(FALSE, ERROR_INVALID_SECURITY_DESCR));
FAULTY(WINAPI, BOOL, AllocateAndInitializeSid,
       (PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD r0, DWORD r1, DWORD r2, DWORD r3,
        DWORD r4, DWORD r5, DWORD r6, DWORD r7, PSID* sid),
       (authority, count, r0, r1, r2, r3, r4, r5, r6, r7, sid),
       return FailWith(FALSE, ERROR_NOT_ENOUGH_MEMORY));
FAULTY(WINAPI, BOOL, InitializeAcl, (PACL acl, DWORD size, DWORD revision), (acl, size, revision),
       return FailWith(FALSE, ERROR_INSUFFICIENT_BUFFER));
FAULTY(WINAPI, BOOL, AddAccessAllowedAce, (PACL acl, DWORD revision, DWORD access, PSID sid),
       (acl, revision, access, sid), return FailWith(FALSE, ERROR_ALLOTTED_SPACE_EXCEEDED));
FAULTY(WINAPI, BOOL, InitializeSecurityDescriptor,
       (PSECURITY_DESCRIPTOR descriptor, DWORD revision), (descriptor, revision),
       return FailWith(FALSE, ERROR_UNKNOWN_REVISION));
FAULTY(WINAPI, BOOL, SetSecurityDescriptorDacl,
       (PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL acl, BOOL defaulted),
       (descriptor, present, acl, defaulted), return FailWith(FALSE, ERROR_INVALID_SECURITY_DESCR));
FAULTY(WINAPI, BOOL, SetSecurityDescriptorGroup,
       (PSECURITY_DESCRIPTOR descriptor, PSID group, BOOL defaulted),
       (descriptor, group, defaulted), return FailWith(FALSE, ERROR_INVALID_SECURITY_DESCR));
FAULTY(WINAPI, BOOL, SetSecurityDescriptorOwner,
       (PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL defaulted),
       (descriptor, owner, defaulted), return FailWith(FALSE, ERROR_INVALID_SECURITY_DESCR));
FAULTY(WINAPI, BOOL, IsValidSecurityDescriptor, (PSECURITY_DESCRIPTOR descriptor), (descriptor),
       return FailWith(FALSE, ERROR_INVALID_SECURITY_DESCR));
FAULTY(WINAPI, DWORD, SetEntriesInAclW,
       (ULONG count, PEXPLICIT_ACCESS_W entries, PACL old, PACL* acl), (count, entries, old, acl),
       *acl = nullptr; return DWORD{ERROR_NOT_ENOUGH_MEMORY});

// The registry reports failures as results, not through the last error.
FAULTY(WINAPI, LSTATUS, RegOpenKeyExW,
       (HKEY root, LPCWSTR path, DWORD options, REGSAM access, PHKEY key),
       (root, path, options, access, key), *key = nullptr; return ERROR_ACCESS_DENIED);
FAULTY(WINAPI, LSTATUS, RegOpenKeyW, (HKEY root, LPCWSTR path, PHKEY key), (root, path, key),
       *key = nullptr; return ERROR_ACCESS_DENIED);
FAULTY(WINAPI, LSTATUS, RegCreateKeyExW,
       (HKEY root, LPCWSTR path, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
        LPSECURITY_ATTRIBUTES security, PHKEY key, LPDWORD disposition),
       (root, path, reserved, keyClass, options, access, security, key, disposition),
       *key = nullptr; return ERROR_ACCESS_DENIED);
FAULTY(WINAPI, LSTATUS, RegQueryValueExW,
       (HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size),
       (key, name, reserved, type, data, size), return ERROR_ACCESS_DENIED);
FAULTY(WINAPI, LSTATUS, RegSetValueExW,
       (HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size),
       (key, name, reserved, type, data, size), return ERROR_ACCESS_DENIED);
FAULTY(WINAPI, LSTATUS, RegDeleteValueW, (HKEY key, LPCWSTR name), (key, name),
       return ERROR_ACCESS_DENIED);
FAULTY(WINAPI, LSTATUS, RegEnumKeyExW,
       (HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPWSTR keyClass,
        LPDWORD classLength, PFILETIME written),
       (key, index, name, nameLength, reserved, keyClass, classLength, written),
       return ERROR_ACCESS_DENIED);
FAULTY(WINAPI, LSTATUS, RegQueryInfoKeyW,
       (HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD reserved, LPDWORD subkeys,
        LPDWORD longestSubkey, LPDWORD longestClass, LPDWORD values, LPDWORD longestValueName,
        LPDWORD longestValue, LPDWORD descriptorSize, PFILETIME written),
       (key, keyClass, classLength, reserved, subkeys, longestSubkey, longestClass, values,
        longestValueName, longestValue, descriptorSize, written),
       return ERROR_ACCESS_DENIED);

// Windows.
FAULTY(WINAPI, LRESULT, SendMessageTimeoutW,
       (HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
        PDWORD_PTR answer),
       (window, message, wParam, lParam, flags, timeout, answer),
       return FailWith(LRESULT{0}, ERROR_TIMEOUT));
FAULTY(WINAPI, int, MessageBoxW, (HWND owner, LPCWSTR text, LPCWSTR caption, UINT style),
       (owner, text, caption, style), return FailWith(0, ERROR_NOT_ENOUGH_MEMORY));
FAULTY(WINAPI, HWND, GetDlgItem, (HWND dialog, int id), (dialog, id),
       return FailWith(HWND{nullptr}, ERROR_CONTROL_ID_NOT_FOUND));
FAULTY(WINAPI, BOOL, SetWindowTextW, (HWND window, LPCWSTR text), (window, text),
       return FailWith(FALSE, ERROR_ACCESS_DENIED));

// Allocations: the process heap behind AllocateWide and ReadWholeFile, the
// local memory of security descriptors and access lists, the strings handed
// to the shell.
// A counted HeapAlloc that succeeds ends in guard bytes; HeapFree, neither
// counted nor failed, checks them.
ULONG_PTR realHeapAlloc = 0;
LPVOID WINAPI FaultyHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    const auto allocate = reinterpret_cast<decltype(&::HeapAlloc)>(realHeapAlloc);
    if (FailsNow("HeapAlloc")) {
        return FailWith(LPVOID{nullptr}, ERROR_NOT_ENOUGH_MEMORY);
    }
    return Counting() ? GuardedAllocation(allocate, heap, flags, bytes)
                      : allocate(heap, flags, bytes);
}
[[maybe_unused]] constexpr decltype(&::HeapAlloc) kSameTypeAsHeapAlloc = &FaultyHeapAlloc;
ULONG_PTR realHeapFree = 0;
BOOL WINAPI FaultyHeapFree(HANDLE heap, DWORD flags, LPVOID block)
{
    ReleaseGuard(block);
    return reinterpret_cast<decltype(&::HeapFree)>(realHeapFree)(heap, flags, block);
}
[[maybe_unused]] constexpr decltype(&::HeapFree) kSameTypeAsHeapFree = &FaultyHeapFree;
FAULTY(WINAPI, HLOCAL, LocalAlloc, (UINT flags, SIZE_T bytes), (flags, bytes),
       return FailWith(HLOCAL{nullptr}, ERROR_NOT_ENOUGH_MEMORY));
FAULTY(WINAPI, BSTR, SysAllocString, (const OLECHAR* text), (text), return nullptr);

// The shell and COM.
FAULTY(WINAPI, BOOL, SHGetSpecialFolderPathW, (HWND owner, LPWSTR path, int csidl, BOOL create),
       (owner, path, csidl, create), return FALSE);
FAULTY(WINAPI, HRESULT, SHGetFolderPathW,
       (HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path),
       (owner, csidl, token, flags, path), return E_FAIL);
FAULTY(WINAPI, HRESULT, SHGetMalloc, (IMalloc * *allocator), (allocator),
       *allocator = nullptr; return E_FAIL);
FAULTY(WINAPI, HRESULT, CoInitialize, (LPVOID reserved), (reserved), return E_UNEXPECTED);
// clang-format on

#undef FAULTY

// Not here: calls that cannot fail (GetLastError, GetCurrentProcess,
// GetUserDefaultLCID, GetLengthSid, PathRemoveBackslashW, Sleep, _wcsnicmp);
// releases, which a stub would turn into a leak of its own (CloseHandle,
// FindClose, RegCloseKey, LocalFree, FreeSid, SysFreeString, CoTaskMemFree,
// fclose; HeapFree passes through, checking the guard of a block), and for
// CloseHandle into a file of its own too: the language save's file beside,
// marked for removal when a step fails, goes at its handle's close; the
// shell's allocator, of which the library only frees item lists; and the
// runtime stream's character read (fgetwc), whose failure is the stream's
// own error state, which a stub cannot set, while the file's real reads
// happen inside the runtime, past this table.
// clang-format off
const Hook kPlatformHooks[] = {
    FAULT_HOOK(CreateFileW), FAULT_HOOK(ReadFile), FAULT_HOOK(WriteFile),
    FAULT_HOOK(FlushFileBuffers), FAULT_HOOK(SetFileInformationByHandle),
    FAULT_HOOK(GetFileAttributesW), FAULT_HOOK(SetFilePointerEx),
    FAULT_HOOK(CreateDirectoryW), FAULT_HOOK(DeleteFileW), FAULT_HOOK(FindFirstFileW),
    FAULT_HOOK(GetModuleFileNameW), FAULT_HOOK(PathFileExistsW), FAULT_HOOK(_open_osfhandle),
    FAULT_HOOK(_wfdopen),
    FAULT_HOOK(_wrmdir), STAT_HOOK,
    FAULT_HOOK(GetEnvironmentVariableW), FAULT_HOOK(SetEnvironmentVariableW),
    FAULT_HOOK(CompareStringOrdinal), FAULT_HOOK(MultiByteToWideChar),
    FAULT_HOOK(WideCharToMultiByte), FAULT_HOOK(GetVersionExW), FAULT_HOOK(GetModuleHandleW),
    FAULT_HOOK(GetProcAddress), FAULT_HOOK(IsValidLocale), FAULT_HOOK(FormatMessageW),
    FAULT_HOOK(LoadStringW),
    FAULT_HOOK(CreateProcessW), FAULT_HOOK(OpenProcess), FAULT_HOOK(TerminateProcess),
    FAULT_HOOK(WaitForSingleObject), FAULT_HOOK(GetExitCodeProcess),
    FAULT_HOOK(CreateToolhelp32Snapshot), FAULT_HOOK(Process32FirstW), FAULT_HOOK(Process32NextW),
    FAULT_HOOK(ShellExecuteExW),
    FAULT_HOOK(OpenThreadToken), FAULT_HOOK(OpenProcessToken), FAULT_HOOK(DuplicateToken),
    FAULT_HOOK(AccessCheck), FAULT_HOOK(AllocateAndInitializeSid), FAULT_HOOK(InitializeAcl),
    FAULT_HOOK(AddAccessAllowedAce), FAULT_HOOK(InitializeSecurityDescriptor),
    FAULT_HOOK(SetSecurityDescriptorDacl), FAULT_HOOK(SetSecurityDescriptorGroup),
    FAULT_HOOK(SetSecurityDescriptorOwner), FAULT_HOOK(IsValidSecurityDescriptor),
    FAULT_HOOK(SetEntriesInAclW),
    FAULT_HOOK(RegOpenKeyExW), FAULT_HOOK(RegOpenKeyW), FAULT_HOOK(RegCreateKeyExW),
    FAULT_HOOK(RegQueryValueExW), FAULT_HOOK(RegSetValueExW), FAULT_HOOK(RegDeleteValueW),
    FAULT_HOOK(RegEnumKeyExW), FAULT_HOOK(RegQueryInfoKeyW),
    FAULT_HOOK(SendMessageTimeoutW), FAULT_HOOK(MessageBoxW), FAULT_HOOK(GetDlgItem),
    FAULT_HOOK(SetWindowTextW),
    FAULT_HOOK(HeapAlloc), FAULT_HOOK(HeapFree), FAULT_HOOK(LocalAlloc), FAULT_HOOK(SysAllocString),
    FAULT_HOOK(SHGetSpecialFolderPathW), FAULT_HOOK(SHGetFolderPathW), FAULT_HOOK(SHGetMalloc),
    FAULT_HOOK(CoInitialize),
};
// clang-format on

#undef STAT_HOOK

}  // namespace

Hooks PlatformHooks()
{
    return TableOf(kPlatformHooks);
}

}  // namespace kit_faults
