// SPDX-License-Identifier: MIT
// Registry keys of the tests, with the raw calls: the environment keys, a
// key opened to read back what the library stored, and a scratch key that
// a test plants at a name of its own and that goes with everything it holds.
#pragma once

#include <windows.h>

#include <string>

// The keys of the persistent environment variables, below HKEY_CURRENT_USER
// and HKEY_LOCAL_MACHINE.
constexpr wchar_t kUserEnvironmentKey[] = L"Environment";
constexpr wchar_t kMachineEnvironmentKey[] =
    L"System\\CurrentControlSet\\Control\\Session Manager\\Environment";

// A key opened with RegOpenKeyExW (`access` may name a view), closed when
// the object goes; false when it could not be opened.
class OpenedKey {
public:
    OpenedKey() = default;
    OpenedKey(HKEY root, const wchar_t* path, REGSAM access);
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    ~OpenedKey();
    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

private:
    HKEY key_ = nullptr;
};

// A key that a program under test may create at `path` below `root` (in
// the process's own view): removed with everything it holds when the object
// comes and when it goes, and never created here, so that whether it exists
// stays the program's doing.
class RemovedKey {
public:
    RemovedKey(HKEY root, std::wstring path);
    RemovedKey(const RemovedKey&) = delete;
    RemovedKey& operator=(const RemovedKey&) = delete;
    ~RemovedKey();

private:
    HKEY root_;
    std::wstring path_;
};

// A key at `path` below `root`, in `view` (KEY_WOW64_32KEY or
// KEY_WOW64_64KEY; 0 for the process's own), created with `options`. It is
// removed with all its subkeys and values when the object comes, so that a
// run that died leaves nothing for the next one to trip over, and when it
// goes, however the scope ends.
class ScratchKey {
public:
    ScratchKey(HKEY root, std::wstring path, REGSAM view = 0,
               DWORD options = REG_OPTION_NON_VOLATILE);
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;
    ~ScratchKey();

    // The key was created; every setter below answers false when it was not.
    bool ok() const { return key_ != nullptr; }
    HKEY root() const { return root_; }
    const std::wstring& path() const { return path_; }
    // Open for all access (a test may take the access away, see SetAccess).
    HKEY get() const { return key_; }

    // A subkey ("a\\b" for one below another), created with the key's options.
    bool CreateSubkey(const std::wstring& subkey) const;
    // A terminated REG_SZ value of the key, or of `subkey` below it (created
    // when missing); a null name is the default value.
    bool SetString(const wchar_t* subkey, const wchar_t* name, const std::wstring& value) const;
    bool SetNumber(const wchar_t* name, DWORD value) const;
    // Grants Everyone exactly `access` on the key itself, and nobody more.
    // The handle opened before keeps its rights, so the owner can still give
    // all access back and remove the key.
    bool SetAccess(DWORD access);

private:
    HKEY root_;
    std::wstring path_;
    REGSAM view_;
    DWORD options_;
    HKEY key_ = nullptr;
    bool restricted_ = false;
};
