// Owners for the resources that the library obtains from the platform. Each
// type is named after what releases it, so a release cannot be forgotten on
// any return path. Internal to the library.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <utility>

// Holds a pointer-like value and passes it to Close when it goes out of
// scope, unless it is still the type's Empty value.
template <typename T, auto Close, auto IsEmpty>
class Owned {
public:
    Owned() = default;
    explicit Owned(T value) : value_(value) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : value_(std::exchange(other.value_, T{})) {}
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other) {
            Reset();
            value_ = std::exchange(other.value_, T{});
        }
        return *this;
    }
    ~Owned() { Reset(); }

    T Get() const { return value_; }
    explicit operator bool() const { return !IsEmpty(value_); }
    // For out-parameters of platform calls; releases what was held first.
    T* Receive()
    {
        Reset();
        return &value_;
    }
    void Reset()
    {
        if (!IsEmpty(value_)) {
            Close(value_);
        }
        value_ = T{};
    }

private:
    T value_ = T{};
};

namespace owned_detail {
template <typename T>
bool IsNull(T value) { return value == T{}; }
// Kernel calls report failure either as null or as INVALID_HANDLE_VALUE
// (CreateFileW); neither is closed.
inline bool IsInvalidHandle(HANDLE handle)
{
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}
inline void CloseKernelHandle(HANDLE handle) { ::CloseHandle(handle); }
inline void ReleaseLocal(void* memory) { ::LocalFree(static_cast<HLOCAL>(memory)); }
inline void ReleaseSid(PSID sid) { ::FreeSid(sid); }
inline void ReleaseBstr(BSTR text) { ::SysFreeString(text); }
inline void ReleaseHeap(void* memory) { ::HeapFree(::GetProcessHeap(), 0, memory); }
}  // namespace owned_detail

using UniqueHandle = Owned<HANDLE, owned_detail::CloseKernelHandle, owned_detail::IsInvalidHandle>;
using LocalMemory = Owned<void*, owned_detail::ReleaseLocal, owned_detail::IsNull<void*>>;
using UniqueSid = Owned<PSID, owned_detail::ReleaseSid, owned_detail::IsNull<PSID>>;
using UniqueBstr = Owned<BSTR, owned_detail::ReleaseBstr, owned_detail::IsNull<BSTR>>;

// A COM interface pointer that is released once.
template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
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
    void Reset()
    {
        if (pointer_ != nullptr) {
            pointer_->Release();
            pointer_ = nullptr;
        }
    }

private:
    Interface* pointer_ = nullptr;
};

#include "layout.h"

namespace owned_detail {
inline void ReleaseWide(wchar_t* buffer) { FreeWide(&buffer); }
inline void ReleaseBytes(char* buffer) { FreeBytes(&buffer); }
}  // namespace owned_detail

// Buffers from AllocateWide / JoinWide and from ReadWholeFile.
using WideBuffer = Owned<wchar_t*, owned_detail::ReleaseWide, owned_detail::IsNull<wchar_t*>>;
using ByteBuffer = Owned<char*, owned_detail::ReleaseBytes, owned_detail::IsNull<char*>>;
