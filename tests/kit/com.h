// SPDX-License-Identifier: MIT
// COM for the tests: an interface pointer released once, an object that
// counts its references, and the apartment of the calling thread for a
// scope. The tests keep their own rather than the
// library's, so that what checks the library shares no code with it.
#pragma once

#include <windows.h>
#include <objbase.h>

template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { Reset(); }
    Interface* operator->() const { return pointer_; }
    // For out-parameters; releases what was held first, as the handle owners
    // close theirs, so that a reused owner leaks no reference.
    void** out()
    {
        Reset();
        return reinterpret_cast<void**>(&pointer_);
    }
    void Reset()
    {
        if (pointer_ != nullptr) {
            pointer_->Release();
        }
        pointer_ = nullptr;
    }

private:
    Interface* pointer_ = nullptr;
};

// COM interfaces have no virtual destructor: an object ends through its own
// Release, never through a delete of the interface, and this one is never
// deleted at all.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// A COM object for the tests of owners, kept by the test itself: it counts
// its references and, like a failing close, clobbers the last-error value on
// every Release, which an owner must keep for its caller.
class CountedObject : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return --references;
    }
    ULONG references = 1;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Joins the calling thread to a single-threaded apartment for the object's
// lifetime. Only a CoInitialize that succeeded (S_OK, or S_FALSE when the
// thread was in one already) is balanced, so the thread is left as it was;
// a thread already in a multithreaded apartment simply keeps it.
class ComScope {
public:
    ComScope() : result_(CoInitialize(nullptr)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope()
    {
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }

private:
    HRESULT result_;
};
