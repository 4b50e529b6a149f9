// SPDX-License-Identifier: MIT
// The library's internal layer where the public operations cannot reach it:
// owners that hand back or close their value, size queries at lengths no
// real value has and values that change between the query and the fill, and
// the access lists that the descriptors are built from.
#include <windows.h>
#include <objbase.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>

#include <string>
#include <utility>

#include "com.h"
#include "guarded_buffer.h"
#include "internal/buffers.h"
#include "internal/owned.h"
#include "internal/security_descriptor.h"
#include "internal/size_query.h"

namespace {

using installsupport::internal::AllocateAdministratorsSid;
using installsupport::internal::AllocateEveryoneSid;
using installsupport::internal::BuildOneEntryAcl;
using installsupport::internal::ComPtr;
using installsupport::internal::ItemList;
using installsupport::internal::kQueryAttempts;
using installsupport::internal::LocalAcl;
using installsupport::internal::LocalOwned;
using installsupport::internal::OneEntryAclSize;
using installsupport::internal::Owned;
using installsupport::internal::ProvideText;
using installsupport::internal::ProvideWorkedText;
using installsupport::internal::QueryChangingText;
using installsupport::internal::QueryText;
using installsupport::internal::UniqueHandle;
using installsupport::internal::UniqueSid;
using installsupport::internal::WideBuffer;

// ---------------------------------------------------------------- owners

// What a failing close function does to the last-error value.
constexpr DWORD kCloseError = ERROR_INVALID_HANDLE;
// What the caller's failed call left there, and must still find.
constexpr DWORD kCallerError = ERROR_ACCESS_DENIED;

int g_closes = 0;
void CloseAndClobber(int)
{
    ++g_closes;
    SetLastError(kCloseError);
}
bool IsZero(int value)
{
    return value == 0;
}
using Clobbering = Owned<int, CloseAndClobber, IsZero>;

struct CloseCase {
    const char* name;
    void (*close)();
};

const CloseCase kCloseCases[] = {
    {"Reset", [] { Clobbering(7).Reset(); }},
    {"the destructor", [] { Clobbering owner(7); }},
    {"Reset to a new value",
     [] {
         Clobbering owner(7);
         owner.Reset(8);
         static_cast<void>(owner.Release());
     }},
    {"a move over a held value",
     [] {
         Clobbering owner(7);
         owner = Clobbering(8);
         static_cast<void>(owner.Release());
     }},
    {"Receive over a held value",
     [] {
         Clobbering owner(7);
         *owner.Receive() = 0;
     }},
};

TEST(Owners, ClosingKeepsTheLastError)
{
    for (const CloseCase& entry : kCloseCases) {
        g_closes = 0;
        SetLastError(kCallerError);
        entry.close();
        EXPECT_EQ(kCallerError, GetLastError()) << entry.name;
        EXPECT_EQ(1, g_closes) << entry.name;
    }
}

TEST(Owners, ReleaseHandsBackTheValueAndClosesNothing)
{
    HANDLE event = nullptr;
    {
        UniqueHandle owner(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(owner);
        event = owner.Release();
        EXPECT_FALSE(owner);
    }
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(event, &flags)) << "the owner closed what it handed back";
    EXPECT_TRUE(CloseHandle(event));

    g_closes = 0;
    {
        Clobbering owner(7);
        // Moved onto itself, an owner keeps its value and closes nothing.
        Clobbering& same = owner;
        owner = std::move(same);
        EXPECT_EQ(7, owner.Get());
        EXPECT_EQ(7, owner.Release());
    }
    EXPECT_EQ(0, g_closes);
}

TEST(Owners, ComPointerReleaseShareAndLastError)
{
    CountedObject object;
    {
        ComPtr<IUnknown> first(&object);
        ComPtr<IUnknown> second = first.Share();
        EXPECT_EQ(2u, object.references);
        EXPECT_EQ(&object, second.Get());

        SetLastError(kCallerError);
        second.Reset();
        EXPECT_EQ(kCallerError, GetLastError());
        EXPECT_EQ(1u, object.references);

        IUnknown* handedBack = first.Release();
        EXPECT_EQ(&object, handedBack);
        EXPECT_FALSE(first);

        // An empty pointer shares nothing; moved onto itself it stays.
        const ComPtr<IUnknown> none = first.Share();
        EXPECT_FALSE(none);
        ComPtr<IUnknown> kept(&object);
        ComPtr<IUnknown>& same = kept;
        kept = std::move(same);
        EXPECT_EQ(&object, kept.Get());
        EXPECT_EQ(1u, object.references);
        IUnknown* back = kept.Release();
        EXPECT_EQ(&object, back);
    }
    EXPECT_EQ(1u, object.references) << "Release must hand the reference back, not drop it";
}

// COM interfaces have no virtual destructor: an object ends through its own
// Release, never through a delete of the interface. This allocator is never
// deleted at all.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// An allocator of the tests that records whether a block is freed through
// it after its last reference has gone, as a list that merely borrowed the
// caller's pointer would do.
class RecordingMalloc : public IMalloc {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    void* STDMETHODCALLTYPE Alloc(SIZE_T) override { return nullptr; }
    void* STDMETHODCALLTYPE Realloc(void*, SIZE_T) override { return nullptr; }
    void STDMETHODCALLTYPE Free(void* block) override
    {
        freed = block;
        freedAfterLastRelease = references == 0;
    }
    SIZE_T STDMETHODCALLTYPE GetSize(void*) override { return 0; }
    int STDMETHODCALLTYPE DidAlloc(void*) override { return 1; }
    void STDMETHODCALLTYPE HeapMinimize() override {}

    ULONG references = 1;
    void* freed = nullptr;
    bool freedAfterLastRelease = false;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

TEST(Owners, ItemListKeepsItsAllocatorUntilItIsFreed)
{
    RecordingMalloc allocator;
    ITEMIDLIST block{};
    {
        ItemList list;
        {
            ComPtr<IMalloc> callers(&allocator);
            list.UseAllocator(callers);
        }
        EXPECT_EQ(1u, allocator.references) << "the list holds a reference of its own";
        *list.ReceiveRelative() = &block;
    }
    EXPECT_EQ(&block, allocator.freed);
    EXPECT_FALSE(allocator.freedAfterLastRelease);
    EXPECT_EQ(0u, allocator.references);
}

// ------------------------------------------------------------ size queries

// Lengths that no int capacity can hold: nothing is written however large
// the capacity (a write would run far past the guarded buffer), and the
// answer is the largest capacity there is.
TEST(SizeQuery, ProvidersNeverWriteAValueTooLongForAnIntCapacity)
{
    const size_t lengths[] = {static_cast<size_t>(INT_MAX), static_cast<size_t>(INT_MAX) + 1,
                              SIZE_MAX};
    const auto failIfWorked = [](const wchar_t*, wchar_t* buffer) { buffer[0] = L'!'; };
    for (const size_t length : lengths) {
        GuardedBuffer buffer(1);
        buffer.Fill(L'#');
        EXPECT_EQ(INT_MAX, ProvideText(L"x", length, buffer.data(), INT_MAX)) << length;
        EXPECT_EQ(INT_MAX, ProvideWorkedText(L"x", length, buffer.data(), INT_MAX, failIfWorked))
            << length;
        EXPECT_EQ(L'#', buffer.data()[0]) << length;
    }
    GuardedBuffer buffer(1);
    EXPECT_EQ(INT_MAX,
              ProvideText(L"x", static_cast<size_t>(INT_MAX) - 1, buffer.data(), INT_MAX - 1))
        << "the longest value an int capacity holds";
}

// A value that grows by one character on each of its first `growths` calls,
// and then holds still; it answers by the convention.
struct GrowingValue {
    int growths;
    std::wstring text = L"abc";
    int calls = 0;

    int operator()(wchar_t* buffer, int capacity)
    {
        ++calls;
        if (calls <= growths) {
            text += L'd';
        }
        return ProvideText(text.c_str(), text.size(), buffer, capacity);
    }
};

struct QueryCase {
    const char* name;
    bool changing;  // QueryChangingText, else QueryText
    int growths;
    const wchar_t* expected;
    int calls;  // the query and each fill
};

const QueryCase kQueryCases[] = {
    {"a steady value", true, 0, L"abc", 2},
    {"grows between the query and the fill", true, 2, L"abcdd", 3},
    {"grows on every call", true, 1000, L"", 1 + kQueryAttempts},
    {"one fill only, for a value that cannot change", false, 2, L"", 2},
    {"one fill, steady", false, 0, L"abc", 2},
};

TEST(SizeQuery, CallerSideQueriesAllocatesAndFills)
{
    for (const QueryCase& entry : kQueryCases) {
        GrowingValue value{entry.growths};
        const WideBuffer text = entry.changing ? QueryChangingText(value) : QueryText(value);
        ASSERT_TRUE(text) << entry.name;
        EXPECT_STREQ(entry.expected, text.Get()) << entry.name;
        EXPECT_EQ(entry.calls, value.calls) << entry.name;
    }
}

TEST(SizeQuery, NoValueGivesTheEmptyString)
{
    int calls = 0;
    const auto absent = [&calls](wchar_t*, int) {
        ++calls;
        return 0;
    };
    const WideBuffer changing = QueryChangingText(absent);
    const WideBuffer steady = QueryText(absent);
    ASSERT_TRUE(changing);
    ASSERT_TRUE(steady);
    EXPECT_STREQ(L"", changing.Get());
    EXPECT_STREQ(L"", steady.Get());
    EXPECT_EQ(2, calls) << "nothing to fill after a query that wrote";
}

// ---------------------------------------------------------------- security

// A SID as the platform builds it from its string form.
LocalOwned<PSID> PlatformSid(const wchar_t* text)
{
    LocalOwned<PSID> sid;
    ConvertStringSidToSidW(text, sid.Receive());
    return sid;
}

// What the platform takes for an access list of one access-allowed entry
// for the SID: the bytes in use once the entry is added to a roomy list.
DWORD PlatformOneEntryAclSize(PSID sid)
{
    DWORD room[64] = {};
    const auto acl = reinterpret_cast<PACL>(room);
    ACL_SIZE_INFORMATION size{};
    if (!InitializeAcl(acl, sizeof room, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, 3, sid) ||
        !GetAclInformation(acl, &size, sizeof size, AclSizeInformation)) {
        return 0;
    }
    return size.AclBytesInUse;
}

// The library's SIDs are the platform's, and its access list of one entry
// comes to the size the platform gives such a list (the SID's length + 16,
// what the administrator test has always allocated), filled exactly by an
// entry for that SID with the access asked for.
TEST(Security, WellKnownSidsAndTheOneEntryAclAreThePlatforms)
{
    struct SidCase {
        const char* name;
        UniqueSid sid;
        const wchar_t* text;
        DWORD aclSize;
    };
    SidCase cases[] = {{"Administrators", AllocateAdministratorsSid(), L"S-1-5-32-544", 32},
                       {"Everyone", AllocateEveryoneSid(), L"S-1-1-0", 28}};
    for (const SidCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        const LocalOwned<PSID> expected = PlatformSid(entry.text);
        ASSERT_TRUE(expected);
        ASSERT_TRUE(entry.sid);
        EXPECT_TRUE(EqualSid(expected.Get(), entry.sid.Get()));
        ASSERT_EQ(entry.aclSize, PlatformOneEntryAclSize(expected.Get()));
        EXPECT_EQ(entry.aclSize, OneEntryAclSize(entry.sid.Get()));

        const LocalAcl acl = BuildOneEntryAcl(entry.sid.Get(), 3);
        ASSERT_TRUE(acl);
        ACL_SIZE_INFORMATION size{};
        ASSERT_TRUE(GetAclInformation(acl.Get(), &size, sizeof size, AclSizeInformation));
        EXPECT_EQ(1u, size.AceCount);
        EXPECT_EQ(0u, size.AclBytesFree);
        EXPECT_EQ(entry.aclSize, size.AclBytesInUse);
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(acl.Get(), 0, &ace));
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, allowed->Header.AceType);
        EXPECT_EQ(3u, allowed->Mask);
        EXPECT_TRUE(EqualSid(expected.Get(), const_cast<DWORD*>(&allowed->SidStart)));
    }
}

}  // namespace
