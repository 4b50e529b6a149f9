// _wfopen and GetVersionExW stand here for the library's calls of them: the
// runtime's and the SDK's deprecations are the library's to weigh, not the
// stubs'.
#define _CRT_SECURE_NO_WARNINGS

#include "fault_injection.h"

#include <windows.h>
#include <aclapi.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <wchar.h>

#include <atomic>
#include <string>
#include <vector>

#include "import_table.h"

#if defined(_MSC_VER)
#pragma warning(disable : 4996)
#endif

namespace {

// The thread whose calls count; 0 while nothing is armed. The stubs run on
// every thread that calls through the table (a box watcher's, COM's), and
// pass those calls through.
std::atomic<DWORD> armedThread{0};
int failAt = 0;
int calls = 0;
int uncounted = 0;
const char* failed = nullptr;
bool enumerationVaries = false;
HRESULT enumerationAnswer = S_OK;

bool Counting()
{
    return armedThread.load() == GetCurrentThreadId() && uncounted == 0;
}

bool FailsNow(const char* name)
{
    if (!Counting()) {
        return false;
    }
    ++calls;
    if (calls != failAt) {
        return false;
    }
    failed = name;
    return true;
}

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
#define FAULTY_IMPORT(Convention, Return, Imported, Declared, Parameters, Arguments, ...)    \
    ULONG_PTR real##Imported = 0;                                                           \
    Return Convention Faulty##Imported Parameters                                           \
    {                                                                                       \
        if (FailsNow(#Imported)) {                                                          \
            __VA_ARGS__;                                                                    \
        }                                                                                   \
        return reinterpret_cast<decltype(&::Declared)>(real##Imported) Arguments;           \
    }                                                                                       \
    [[maybe_unused]] constexpr decltype(&::Declared) kSameTypeAs##Imported = &Faulty##Imported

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
FAULTY(__cdecl, FILE*, _wfopen, (const wchar_t* path, const wchar_t* mode), (path, mode),
       errno = EACCES; return nullptr);
FAULTY(__cdecl, int, _wrmdir, (const wchar_t* path), (path), errno = EACCES; return -1);
// The runtime's _wstat, as each data model links it: with 32-bit times (the
// i686 default) the headers call it _wstat32 and the program imports the
// DLL's _wstat; with 64-bit times the headers' _wstat64i32 is a function of
// the program's own that calls the DLL's _wstat64.
#if defined(_USE_32BIT_TIME_T)
FAULTY_IMPORT(__cdecl, int, _wstat, _wstat32, (const wchar_t* path, struct _stat32* status),
              (path, status), errno = EACCES; return -1);
#define STAT_HOOK HOOK(_wstat)
#else
FAULTY(__cdecl, int, _wstat64, (const wchar_t* path, struct _stat64* status), (path, status),
       errno = EACCES; return -1);
#define STAT_HOOK HOOK(_wstat64)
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
FAULTY(WINAPI, BOOL, InitializeSecurityDescriptor, (PSECURITY_DESCRIPTOR descriptor, DWORD revision),
       (descriptor, revision), return FailWith(FALSE, ERROR_UNKNOWN_REVISION));
FAULTY(WINAPI, BOOL, SetSecurityDescriptorDacl,
       (PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL acl, BOOL defaulted),
       (descriptor, present, acl, defaulted), return FailWith(FALSE, ERROR_INVALID_SECURITY_DESCR));
FAULTY(WINAPI, BOOL, SetSecurityDescriptorGroup,
       (PSECURITY_DESCRIPTOR descriptor, PSID group, BOOL defaulted), (descriptor, group, defaulted),
       return FailWith(FALSE, ERROR_INVALID_SECURITY_DESCR));
FAULTY(WINAPI, BOOL, SetSecurityDescriptorOwner,
       (PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL defaulted), (descriptor, owner, defaulted),
       return FailWith(FALSE, ERROR_INVALID_SECURITY_DESCR));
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
FAULTY(WINAPI, LPVOID, HeapAlloc, (HANDLE heap, DWORD flags, SIZE_T bytes), (heap, flags, bytes),
       return FailWith(LPVOID{nullptr}, ERROR_NOT_ENOUGH_MEMORY));
FAULTY(WINAPI, HLOCAL, LocalAlloc, (UINT flags, SIZE_T bytes), (flags, bytes),
       return FailWith(HLOCAL{nullptr}, ERROR_NOT_ENOUGH_MEMORY));
FAULTY(WINAPI, BSTR, SysAllocString, (const OLECHAR* text), (text), return nullptr);

// The shell and COM.
FAULTY(WINAPI, BOOL, SHGetSpecialFolderPathW, (HWND owner, LPWSTR path, int csidl, BOOL create),
       (owner, path, csidl, create), return FALSE);
FAULTY(WINAPI, HRESULT, SHGetMalloc, (IMalloc * *allocator), (allocator),
       *allocator = nullptr; return E_FAIL);
FAULTY(WINAPI, HRESULT, CoInitialize, (LPVOID reserved), (reserved), return E_UNEXPECTED);

#undef FAULTY

// Wrappers of the interfaces whose methods the library calls: each forwards
// to the object it wraps, and counts and fails the methods that the library
// calls, in the same sequence as the functions above.

// The wrappers' reference count and release; the wrapped object goes with
// the last reference. The interface is a private base, reached through
// Object(): the SDK's interfaces have no virtual destructor, and the object
// is only ever deleted as a Wrapper.
template <typename Interface>
class Wrapper : private Interface {
public:
    Interface* Object() { return this; }

protected:
    explicit Wrapper(Interface* wrapped) : wrapped_(wrapped) {}
    virtual ~Wrapper() { wrapped_->Release(); }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    // Itself for its own interface and IUnknown; anything else is the wrapped
    // object's, unwrapped.
    HRESULT Query(REFIID iid, void** object, REFIID own)
    {
        if (IsEqualIID(iid, own) || IsEqualIID(iid, IID_IUnknown)) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        return wrapped_->QueryInterface(iid, object);
    }

    Interface* wrapped_;

private:
    ULONG references_ = 1;
};

class WrappedPersistFile final : public Wrapper<IPersistFile> {
public:
    explicit WrappedPersistFile(::IPersistFile* wrapped) : Wrapper(wrapped) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return Query(iid, object, IID_IPersistFile);
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override { return wrapped_->GetClassID(id); }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return wrapped_->IsDirty(); }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, DWORD mode) override
    {
        return wrapped_->Load(name, mode);
    }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR name, BOOL remember) override
    {
        if (FailsNow("IPersistFile::Save")) {
            return E_ACCESSDENIED;
        }
        return wrapped_->Save(name, remember);
    }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR name) override
    {
        return wrapped_->SaveCompleted(name);
    }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name) override
    {
        return wrapped_->GetCurFile(name);
    }
};

class WrappedShellLink final : public Wrapper<IShellLinkW> {
public:
    explicit WrappedShellLink(::IShellLinkW* wrapped) : Wrapper(wrapped) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!IsEqualIID(iid, IID_IPersistFile)) {
            return Query(iid, object, IID_IShellLinkW);
        }
        if (FailsNow("IShellLinkW::QueryInterface(IPersistFile)")) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        ::IPersistFile* file = nullptr;
        const HRESULT result = wrapped_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
        *object = SUCCEEDED(result) ? (new WrappedPersistFile(file))->Object() : nullptr;
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetPath(LPWSTR path, int capacity, WIN32_FIND_DATAW* found,
                                      DWORD flags) override
    {
        return wrapped_->GetPath(path, capacity, found, flags);
    }
    HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* list) override
    {
        return wrapped_->GetIDList(list);
    }
    HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE list) override
    {
        return wrapped_->SetIDList(list);
    }
    HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR text, int capacity) override
    {
        return wrapped_->GetDescription(text, capacity);
    }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR text) override
    {
        if (FailsNow("IShellLinkW::SetDescription")) {
            return E_OUTOFMEMORY;
        }
        return wrapped_->SetDescription(text);
    }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR text, int capacity) override
    {
        return wrapped_->GetWorkingDirectory(text, capacity);
    }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR text) override
    {
        if (FailsNow("IShellLinkW::SetWorkingDirectory")) {
            return E_OUTOFMEMORY;
        }
        return wrapped_->SetWorkingDirectory(text);
    }
    HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR text, int capacity) override
    {
        return wrapped_->GetArguments(text, capacity);
    }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR text) override
    {
        if (FailsNow("IShellLinkW::SetArguments")) {
            return E_OUTOFMEMORY;
        }
        return wrapped_->SetArguments(text);
    }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD* key) override { return wrapped_->GetHotkey(key); }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD key) override { return wrapped_->SetHotkey(key); }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int* show) override { return wrapped_->GetShowCmd(show); }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int show) override
    {
        if (FailsNow("IShellLinkW::SetShowCmd")) {
            return E_INVALIDARG;
        }
        return wrapped_->SetShowCmd(show);
    }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR path, int capacity, int* index) override
    {
        return wrapped_->GetIconLocation(path, capacity, index);
    }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR path, int index) override
    {
        if (FailsNow("IShellLinkW::SetIconLocation")) {
            return E_OUTOFMEMORY;
        }
        return wrapped_->SetIconLocation(path, index);
    }
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR path, DWORD reserved) override
    {
        return wrapped_->SetRelativePath(path, reserved);
    }
    HRESULT STDMETHODCALLTYPE Resolve(HWND window, DWORD flags) override
    {
        return wrapped_->Resolve(window, flags);
    }
    HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR path) override
    {
        if (FailsNow("IShellLinkW::SetPath")) {
            return E_OUTOFMEMORY;
        }
        return wrapped_->SetPath(path);
    }
};

class WrappedEnumeration final : public Wrapper<IEnumIDList> {
public:
    explicit WrappedEnumeration(::IEnumIDList* wrapped) : Wrapper(wrapped) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return Query(iid, object, IID_IEnumIDList);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, PITEMID_CHILD* items, ULONG* fetched) override
    {
        if (FailsNow("IEnumIDList::Next")) {
            items[0] = nullptr;
            if (fetched != nullptr) {
                *fetched = 0;
            }
            return E_FAIL;
        }
        return wrapped_->Next(count, items, fetched);
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return wrapped_->Skip(count); }
    HRESULT STDMETHODCALLTYPE Reset() override { return wrapped_->Reset(); }
    HRESULT STDMETHODCALLTYPE Clone(::IEnumIDList** copy) override { return wrapped_->Clone(copy); }
};

// What BindToObject hands back for IID_IShellFolder; out here, since inside
// a wrapper the interface's name is its private base's.
IShellFolder* AsShellFolder(void* object)
{
    return static_cast<IShellFolder*>(object);
}

class WrappedShellFolder final : public Wrapper<IShellFolder> {
public:
    explicit WrappedShellFolder(::IShellFolder* wrapped) : Wrapper(wrapped) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return Query(iid, object, IID_IShellFolder);
    }
    HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND window, IBindCtx* context, LPWSTR name,
                                               ULONG* eaten, PIDLIST_RELATIVE* list,
                                               ULONG* attributes) override
    {
        if (FailsNow("IShellFolder::ParseDisplayName")) {
            *list = nullptr;
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
        return wrapped_->ParseDisplayName(window, context, name, eaten, list, attributes);
    }
    HRESULT STDMETHODCALLTYPE EnumObjects(HWND window, SHCONTF flags, ::IEnumIDList** items) override
    {
        if (FailsNow("IShellFolder::EnumObjects")) {
            *items = nullptr;
            return E_ACCESSDENIED;
        }
        if (enumerationVaries) {
            *items = nullptr;
            return enumerationAnswer;
        }
        const HRESULT result = wrapped_->EnumObjects(window, flags, items);
        if (SUCCEEDED(result) && *items != nullptr) {
            *items = (new WrappedEnumeration(*items))->Object();
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE list, IBindCtx* context, REFIID iid,
                                           void** object) override
    {
        if (FailsNow("IShellFolder::BindToObject")) {
            *object = nullptr;
            return E_FAIL;
        }
        const HRESULT result = wrapped_->BindToObject(list, context, iid, object);
        if (SUCCEEDED(result) && IsEqualIID(iid, IID_IShellFolder)) {
            *object = (new WrappedShellFolder(AsShellFolder(*object)))->Object();
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE list, IBindCtx* context,
                                            REFIID iid, void** object) override
    {
        return wrapped_->BindToStorage(list, context, iid, object);
    }
    HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM how, PCUIDLIST_RELATIVE first,
                                         PCUIDLIST_RELATIVE second) override
    {
        return wrapped_->CompareIDs(how, first, second);
    }
    HRESULT STDMETHODCALLTYPE CreateViewObject(HWND owner, REFIID iid, void** object) override
    {
        return wrapped_->CreateViewObject(owner, iid, object);
    }
    HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT count, PCUITEMID_CHILD_ARRAY items,
                                              SFGAOF* attributes) override
    {
        return wrapped_->GetAttributesOf(count, items, attributes);
    }
    HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND owner, UINT count, PCUITEMID_CHILD_ARRAY items,
                                            REFIID iid, UINT* reserved, void** object) override
    {
        return wrapped_->GetUIObjectOf(owner, count, items, iid, reserved, object);
    }
    HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD item, SHGDNF flags,
                                               STRRET* name) override
    {
        return wrapped_->GetDisplayNameOf(item, flags, name);
    }
    HRESULT STDMETHODCALLTYPE SetNameOf(HWND window, PCUITEMID_CHILD item, LPCWSTR name,
                                        SHGDNF flags, PITEMID_CHILD* renamed) override
    {
        return wrapped_->SetNameOf(window, item, name, flags, renamed);
    }
};

// The two ways the library obtains those objects.
ULONG_PTR realCoCreateInstance = 0;
HRESULT WINAPI FaultyCoCreateInstance(REFCLSID id, LPUNKNOWN outer, DWORD context, REFIID iid,
                                      LPVOID* object)
{
    if (FailsNow("CoCreateInstance")) {
        *object = nullptr;
        return REGDB_E_CLASSNOTREG;
    }
    const HRESULT result = reinterpret_cast<decltype(&::CoCreateInstance)>(realCoCreateInstance)(
        id, outer, context, iid, object);
    if (SUCCEEDED(result) && Counting() && IsEqualIID(iid, IID_IShellLinkW)) {
        *object = (new WrappedShellLink(static_cast<IShellLinkW*>(*object)))->Object();
    }
    return result;
}
[[maybe_unused]] constexpr decltype(&::CoCreateInstance) kSameTypeAsCoCreateInstance =
    &FaultyCoCreateInstance;

ULONG_PTR realSHGetDesktopFolder = 0;
HRESULT WINAPI FaultySHGetDesktopFolder(IShellFolder** desktop)
{
    if (FailsNow("SHGetDesktopFolder")) {
        *desktop = nullptr;
        return E_OUTOFMEMORY;
    }
    const HRESULT result =
        reinterpret_cast<decltype(&::SHGetDesktopFolder)>(realSHGetDesktopFolder)(desktop);
    if (SUCCEEDED(result) && Counting()) {
        *desktop = (new WrappedShellFolder(*desktop))->Object();
    }
    return result;
}
[[maybe_unused]] constexpr decltype(&::SHGetDesktopFolder) kSameTypeAsSHGetDesktopFolder =
    &FaultySHGetDesktopFolder;

struct Hook {
    const char* name;
    ULONG_PTR stub;
    ULONG_PTR* real;
};

#define HOOK(Name) {#Name, reinterpret_cast<ULONG_PTR>(&Faulty##Name), &real##Name}

// Not here: calls that cannot fail (GetLastError, GetCurrentProcess,
// GetUserDefaultLCID, GetLengthSid, PathRemoveBackslashW, Sleep, _wcsnicmp);
// releases, whose failure a caller cannot act on and which a stub would turn
// into a leak of its own (CloseHandle, FindClose, RegCloseKey, LocalFree,
// FreeSid, HeapFree, SysFreeString, CoTaskMemFree, fclose); the shell's
// allocator, of which the library only frees item lists; and the character calls of the runtime's streams (fgetwc,
// fputwc), whose failure is the stream's own error state, which a stub
// cannot set, while the file's real reads and writes happen inside the
// runtime, past this table.
const Hook kHooks[] = {
    HOOK(CreateFileW), HOOK(ReadFile), HOOK(SetFilePointerEx), HOOK(CreateDirectoryW),
    HOOK(DeleteFileW), HOOK(FindFirstFileW), HOOK(GetModuleFileNameW), HOOK(PathFileExistsW),
    HOOK(_wfopen), HOOK(_wrmdir), STAT_HOOK,
    HOOK(GetEnvironmentVariableW), HOOK(SetEnvironmentVariableW), HOOK(CompareStringOrdinal),
    HOOK(MultiByteToWideChar), HOOK(WideCharToMultiByte), HOOK(GetVersionExW),
    HOOK(GetModuleHandleW), HOOK(GetProcAddress), HOOK(IsValidLocale), HOOK(FormatMessageW),
    HOOK(LoadStringW),
    HOOK(CreateProcessW), HOOK(OpenProcess), HOOK(TerminateProcess), HOOK(WaitForSingleObject),
    HOOK(GetExitCodeProcess), HOOK(CreateToolhelp32Snapshot), HOOK(Process32FirstW),
    HOOK(Process32NextW), HOOK(ShellExecuteExW),
    HOOK(OpenThreadToken), HOOK(OpenProcessToken), HOOK(DuplicateToken), HOOK(AccessCheck),
    HOOK(AllocateAndInitializeSid), HOOK(InitializeAcl), HOOK(AddAccessAllowedAce),
    HOOK(InitializeSecurityDescriptor), HOOK(SetSecurityDescriptorDacl),
    HOOK(SetSecurityDescriptorGroup), HOOK(SetSecurityDescriptorOwner),
    HOOK(IsValidSecurityDescriptor), HOOK(SetEntriesInAclW),
    HOOK(RegOpenKeyExW), HOOK(RegOpenKeyW), HOOK(RegCreateKeyExW), HOOK(RegQueryValueExW),
    HOOK(RegSetValueExW), HOOK(RegDeleteValueW), HOOK(RegEnumKeyExW), HOOK(RegQueryInfoKeyW),
    HOOK(SendMessageTimeoutW), HOOK(MessageBoxW), HOOK(GetDlgItem), HOOK(SetWindowTextW),
    HOOK(HeapAlloc), HOOK(LocalAlloc), HOOK(SysAllocString),
    HOOK(SHGetSpecialFolderPathW), HOOK(SHGetMalloc), HOOK(CoInitialize),
    HOOK(CoCreateInstance), HOOK(SHGetDesktopFolder),
};

#undef HOOK
#undef STAT_HOOK

const Hook* FindHook(const char* name)
{
    for (const Hook& hook : kHooks) {
        if (strcmp(hook.name, name) == 0) {
            return &hook;
        }
    }
    return nullptr;
}

// The entries swapped, to be put back: fixed storage, so that patching
// allocates nothing from the heaps that the tests count.
struct Patch {
    ULONG_PTR* slot;
    ULONG_PTR original;
};
constexpr int kMostPatches = 256;
Patch patches[kMostPatches];
int patchCount = 0;

// Set when a slot could not be swapped or the patch list is full: the table
// is then put back whole.
bool patchFailed = false;

constexpr int kHookCount = static_cast<int>(sizeof kHooks / sizeof kHooks[0]);

// Which hooks met a slot in the last patching of the table.
bool hookMet[kHookCount];

bool PatchSlot(const char*, const char* function, ULONG_PTR* slot)
{
    const Hook* hook = FindHook(function);
    if (hook == nullptr) {
        return true;
    }
    hookMet[hook - kHooks] = true;
    if (patchCount == kMostPatches) {
        patchFailed = true;
        return false;
    }
    *hook->real = *slot;
    patches[patchCount++] = Patch{slot, *slot};
    if (!WriteImportSlot(slot, hook->stub)) {
        patchFailed = true;
        return false;
    }
    return true;
}

bool PatchImportTable()
{
    patchFailed = false;
    for (bool& met : hookMet) {
        met = false;
    }
    return VisitImportSlots(PatchSlot) && !patchFailed;
}

void RestoreImportTable()
{
    while (patchCount > 0) {
        const Patch& patch = patches[--patchCount];
        WriteImportSlot(patch.slot, patch.original);
    }
}

}  // namespace

InjectedFaults::InjectedFaults(int failAtCall)
{
    failAt = failAtCall;
    calls = 0;
    uncounted = 0;
    failed = nullptr;
    patched_ = PatchImportTable();
    armedThread.store(GetCurrentThreadId());
}

InjectedFaults::~InjectedFaults()
{
    armedThread.store(0);
    RestoreImportTable();
}

FaultRun InjectedFaults::run() const
{
    FaultRun seen;
    seen.calls = calls;
    seen.failed = failed;
    return seen;
}

EnumerationWithoutList::EnumerationWithoutList(long answer)
{
    enumerationAnswer = answer;
    enumerationVaries = true;
}

EnumerationWithoutList::~EnumerationWithoutList()
{
    enumerationVaries = false;
}

UncountedCalls::UncountedCalls()
{
    ++uncounted;
}

UncountedCalls::~UncountedCalls()
{
    --uncounted;
}

std::vector<std::string> HooksWithoutImport()
{
    {
        const InjectedFaults patching(0);
    }
    std::vector<std::string> unmet;
    for (int at = 0; at < kHookCount; ++at) {
        if (!hookMet[at]) {
            unmet.emplace_back(kHooks[at].name);
        }
    }
    return unmet;
}
