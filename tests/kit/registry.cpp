// SPDX-License-Identifier: MIT
#include "registry.h"

#include <aclapi.h>

#include <utility>

namespace {
// Through a handle of the key itself, since RegDeleteTreeW takes no view;
// RegDeleteTreeW then leaves the emptied key, which RegDeleteKeyExW removes
// in its view.
void RemoveKey(HKEY root, const std::wstring& path, REGSAM view)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) {
        return;
    }
    RegDeleteTreeW(key, nullptr);
    // A deleted key lingers until its last handle is closed, and the constructor creates the same
    // path again right after this, so the handle goes first.
    RegCloseKey(key);
    RegDeleteKeyExW(root, path.c_str(), view, 0);
}
}  // namespace

OpenedKey::OpenedKey(HKEY root, const wchar_t* path, REGSAM access)
{
    if (RegOpenKeyExW(root, path, 0, access, &key_) != ERROR_SUCCESS) {
        key_ = nullptr;
    }
}

OpenedKey::~OpenedKey()
{
    if (key_ != nullptr) {
        RegCloseKey(key_);
    }
}

RemovedKey::RemovedKey(HKEY root, std::wstring path) : root_(root), path_(std::move(path))
{
    RemoveKey(root_, path_, 0);
}

RemovedKey::~RemovedKey()
{
    RemoveKey(root_, path_, 0);
}

ScratchKey::ScratchKey(HKEY root, std::wstring path, REGSAM view, DWORD options)
    : root_(root), path_(std::move(path)), view_(view), options_(options)
{
    RemoveKey(root_, path_, view_);
    if (RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, options_, KEY_ALL_ACCESS | view_, nullptr,
                        &key_, nullptr) != ERROR_SUCCESS) {
        key_ = nullptr;
    }
}

ScratchKey::~ScratchKey()
{
    if (key_ != nullptr) {
        // The removal opens the key again by its path, which a list that
        // the test narrowed would refuse.
        if (restricted_) {
            SetAccess(KEY_ALL_ACCESS);
        }
        RegDeleteTreeW(key_, nullptr);
        RegCloseKey(key_);
    }
    RegDeleteKeyExW(root_, path_.c_str(), view_, 0);
}

bool ScratchKey::CreateSubkey(const std::wstring& subkey) const
{
    HKEY child = nullptr;
    const bool created =
        key_ != nullptr &&
        RegCreateKeyExW(key_, subkey.c_str(), 0, nullptr, options_, KEY_ALL_ACCESS | view_, nullptr,
                        &child, nullptr) == ERROR_SUCCESS;
    if (child != nullptr) {
        RegCloseKey(child);
    }
    return created;
}

bool ScratchKey::SetString(const wchar_t* subkey, const wchar_t* name,
                           const std::wstring& value) const
{
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return key_ != nullptr &&
           RegSetKeyValueW(key_, subkey, name, REG_SZ, value.c_str(), bytes) == ERROR_SUCCESS;
}

bool ScratchKey::SetNumber(const wchar_t* name, DWORD value) const
{
    return key_ != nullptr &&
           RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == ERROR_SUCCESS;
}

bool ScratchKey::SetAccess(DWORD access)
{
    if (key_ == nullptr) {
        return false;
    }
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
        return false;
    }
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = access;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL acl = nullptr;
    const bool built = SetEntriesInAclW(1, &entry, nullptr, &acl) == ERROR_SUCCESS;
    SECURITY_DESCRIPTOR descriptor;
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    const bool set = built &&
                     InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                     SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
                     RegSetKeySecurity(key_, what, &descriptor) == ERROR_SUCCESS;
    LocalFree(acl);
    FreeSid(everyone);
    restricted_ = restricted_ || set;
    return set;
}
