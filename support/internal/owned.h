// SPDX-License-Identifier: MIT
// Owners for the resources that the library obtains from the platform. Each
// type is named after what releases it, so a release cannot be forgotten on
// any return path. Depends on no role of the library: the owners of the
// library's own buffers stand above it, in buffers.h.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shtypes.h>

#include <stdio.h>

#include <utility>

namespace installsupport::internal {

// A close function may fail and set the last-error value; a caller that
// still has to read the value of the call that failed before it must not
// find the close's there instead.
class LastErrorKept {
public:
    LastErrorKept() : error_(::GetLastError()) {}
    LastErrorKept(const LastErrorKept&) = delete;
    LastErrorKept& operator=(const LastErrorKept&) = delete;
    ~LastErrorKept() { ::SetLastError(error_); }

private:
    DWORD error_;
};

// Holds a pointer-like value and passes it to Close when it goes out of
// scope, unless it is still the type's Empty value.
template <typename T, auto Close, auto IsEmpty>
class Owned {
public:
    Owned() = default;
    explicit Owned(T value) : value_(value) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : value_(other.Release()) {}
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    ~Owned() { Reset(); }

    T Get() const { return value_; }
    explicit operator bool() const { return !IsEmpty(value_); }
    // For out-parameters of platform calls, right in the call; releases what
    // was held first.
    T* Receive()
    {
        Reset();
        return &value_;
    }
    // Hands the value to the caller, who closes it from now on.
    [[nodiscard]] T Release() { return std::exchange(value_, T{}); }
    void Reset(T value = T{})
    {
        const T previous = std::exchange(value_, value);
        if (!IsEmpty(previous)) {
            const LastErrorKept kept;
            Close(previous);
        }
    }

private:
    T value_ = T{};
};

namespace owned_detail {
template <typename T>
bool IsNull(T value)
{
    return value == T{};
}
// Processes, threads and tokens come as null on failure, files and process
// snapshots as INVALID_HANDLE_VALUE; neither is closed.
inline bool IsInvalidHandle(HANDLE handle)
{
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}
inline void CloseKernelHandle(HANDLE handle)
{
    ::CloseHandle(handle);
}
inline void CloseFind(HANDLE search)
{
    ::FindClose(search);
}
inline void CloseKey(HKEY key)
{
    ::RegCloseKey(key);
}
// The library's streams are only read: a close that fails loses nothing.
inline void CloseCrtFile(FILE* file)
{
    (void)::fclose(file);
}
template <typename T>
void ReleaseLocal(T memory)
{
    ::LocalFree(static_cast<HLOCAL>(memory));
}
inline void ReleaseSid(PSID sid)
{
    ::FreeSid(sid);
}
inline void ReleaseBstr(BSTR text)
{
    ::SysFreeString(text);
}
}  // namespace owned_detail

// Kernel handles closed with CloseHandle: processes, threads, tokens, files,
// process snapshots.
using UniqueHandle = Owned<HANDLE, owned_detail::CloseKernelHandle, owned_detail::IsInvalidHandle>;
// Directory searches of FindFirstFileW, which come as INVALID_HANDLE_VALUE
// on failure.
using UniqueFind = Owned<HANDLE, owned_detail::CloseFind, owned_detail::IsInvalidHandle>;
// Registry keys that the library opened (never a predefined root key).
using UniqueKey = Owned<HKEY, owned_detail::CloseKey, owned_detail::IsNull<HKEY>>;
// Files of the C runtime's stdio.
using UniqueCrtFile = Owned<FILE*, owned_detail::CloseCrtFile, owned_detail::IsNull<FILE*>>;
// Memory released with LocalFree: LocalAlloc blocks (security descriptors
// among them), access lists from SetEntriesInAclW, texts that FormatMessageW
// allocates.
template <typename T>
using LocalOwned = Owned<T, owned_detail::ReleaseLocal<T>, owned_detail::IsNull<T>>;
using LocalMemory = LocalOwned<void*>;
using LocalAcl = LocalOwned<PACL>;
using LocalText = LocalOwned<wchar_t*>;
// SIDs from AllocateAndInitializeSid.
using UniqueSid = Owned<PSID, owned_detail::ReleaseSid, owned_detail::IsNull<PSID>>;
// Strings from SysAllocString.
using UniqueBstr = Owned<BSTR, owned_detail::ReleaseBstr, owned_detail::IsNull<BSTR>>;

// A COM interface pointer that holds one reference.
template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference that the caller holds.
    explicit ComPtr(Interface* pointer) : pointer_(pointer) {}
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : pointer_(other.Release()) {}
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    ~ComPtr() { Reset(); }

    Interface* Get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    Interface** Receive()
    {
        Reset();
        return &pointer_;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
    // A second owner of the same object, with a reference of its own.
    ComPtr Share() const
    {
        if (pointer_ != nullptr) {
            pointer_->AddRef();
        }
        return ComPtr(pointer_);
    }
    // Hands the reference to the caller without releasing it. Not the
    // interface's Release: the result must be taken.
    [[nodiscard]] Interface* Release() { return std::exchange(pointer_, nullptr); }
    void Reset(Interface* pointer = nullptr)
    {
        Interface* previous = std::exchange(pointer_, pointer);
        if (previous != nullptr) {
            const LastErrorKept kept;
            previous->Release();
        }
    }

private:
    Interface* pointer_ = nullptr;
};

// An item identifier list from the shell. It is freed through the shell's
// allocator once the caller has that, and through the task allocator that
// the shell's wraps before. The list keeps a reference of its own to the
// allocator, so that it may outlive the caller's.
class ItemList {
public:
    ItemList() = default;
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList() { Reset(); }

    void UseAllocator(const ComPtr<IMalloc>& allocator) { allocator_ = allocator.Share(); }
    PIDLIST_RELATIVE* ReceiveRelative()
    {
        Reset();
        return &list_;
    }
    PITEMID_CHILD* ReceiveChild() { return reinterpret_cast<PITEMID_CHILD*>(ReceiveRelative()); }
    PCUIDLIST_RELATIVE Get() const { return list_; }
    // Hands the list to the caller, who frees it from now on.
    [[nodiscard]] PIDLIST_RELATIVE Release() { return std::exchange(list_, nullptr); }
    void Reset()
    {
        PIDLIST_RELATIVE previous = std::exchange(list_, nullptr);
        if (previous == nullptr) {
            return;
        }
        const LastErrorKept kept;
        if (allocator_) {
            allocator_->Free(previous);
        } else {
            ::CoTaskMemFree(previous);
        }
    }

private:
    PIDLIST_RELATIVE list_ = nullptr;
    ComPtr<IMalloc> allocator_;
};

}  // namespace installsupport::internal
