// SPDX-License-Identifier: MIT
// Kernel handles of the kit and of the programs that use it, closed once by
// the function that belongs to them. The kit keeps its own owners rather
// than the library's, so that what checks the library shares no code with it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <utility>

namespace kit_detail {
// Imported functions are no constant expressions, so the owners name these.
inline void CloseKernelHandle(HANDLE handle)
{
    CloseHandle(handle);
}
inline void CloseSearchHandle(HANDLE handle)
{
    FindClose(handle);
}
}  // namespace kit_detail

// Holds a handle from the line that obtains it; null and INVALID_HANDLE_VALUE
// (the two ways kernel calls report failure) are never closed.
template <void (*Close)(HANDLE)>
class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    // Implicit, as a unique_ptr's: a handle that is sometimes none can then
    // be written `condition ? nullptr : CreateNonAdministratorToken()`.
    ScopedHandle(std::nullptr_t) {}
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept
    {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    ~ScopedHandle() { Reset(); }

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    // For out-parameters; closes what was held first.
    HANDLE* out()
    {
        Reset();
        return &handle_;
    }
    void Reset()
    {
        if (*this) {
            Close(handle_);
        }
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// Files, pipes, events, threads, processes and tokens (CloseHandle).
using KernelHandle = ScopedHandle<kit_detail::CloseKernelHandle>;
// A FindFirstFileW search (FindClose).
using SearchHandle = ScopedHandle<kit_detail::CloseSearchHandle>;
