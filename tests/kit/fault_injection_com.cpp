// SPDX-License-Identifier: MIT
// The shell objects of the fault injection. Wrappers of the interfaces whose
// methods the library calls: each forwards to the object it wraps, and
// counts and fails the methods that the library calls, in the same sequence
// as the platform stubs.
#include "fault_injection_hooks.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "fault_injection.h"

namespace kit_faults {
namespace {

// Set while an EnumerationWithoutList lives.
bool enumerationVaries = false;
HRESULT enumerationAnswer = S_OK;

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
        const HRESULT result =
            wrapped_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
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
    HRESULT STDMETHODCALLTYPE EnumObjects(HWND window, SHCONTF flags,
                                          ::IEnumIDList** items) override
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
    HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE list, IBindCtx* context, REFIID iid,
                                            void** object) override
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

const Hook kComHooks[] = {
    FAULT_HOOK(CoCreateInstance),
    FAULT_HOOK(SHGetDesktopFolder),
};

}  // namespace

Hooks ComHooks()
{
    return TableOf(kComHooks);
}

}  // namespace kit_faults

EnumerationWithoutList::EnumerationWithoutList(long answer)
{
    kit_faults::enumerationAnswer = answer;
    kit_faults::enumerationVaries = true;
}

EnumerationWithoutList::~EnumerationWithoutList()
{
    kit_faults::enumerationVaries = false;
}
