// SPDX-License-Identifier: MIT
// Persistent environment variables set and deleted against the prefix's
// real environment keys: values read back with the raw registry calls, keys
// watched for changes, the notices counted by a hidden top-level window of
// the test, and bad values planted with RegSetValueExW.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <wchar.h>

#include <optional>
#include <string>
#include <vector>

#include <InstallSupport/environment.h>

#include "environment_keys.h"
#include "guarded_buffer.h"
#include "handles.h"
#include "processes.h"
#include "start_menu.h"

namespace {

// ------------------------------------------------------------------ set

struct SetCase {
    const char* name;
    EnvironmentScope scope;
    DWORD type;
    std::wstring text;  // the data of the string types
    DWORD number;       // the data of every other type
    std::string stored;
    bool setsProcess;  // else the process keeps "before"
};

const std::wstring k260(260, L'v');
const std::wstring k520(520, L'w');

const SetCase kSetCases[] = {
    {"abc as REG_SZ, user", kUserEnvironment, REG_SZ, L"abc", 0, Bytes(L"abc"), true},
    {"abc as REG_SZ, machine", kMachineEnvironment, REG_SZ, L"abc", 0, Bytes(L"abc"), true},
    {"the empty string: its terminator alone", kUserEnvironment, REG_SZ, L"", 0, Bytes(L""), true},
    {"260 characters", kUserEnvironment, REG_SZ, k260, 0, Bytes(k260), true},
    {"520 characters", kMachineEnvironment, REG_SZ, k520, 0, Bytes(k520), true},
    {"REG_EXPAND_SZ: stored unexpanded, the process keeps its own", kUserEnvironment, REG_EXPAND_SZ,
     L"%SystemRoot%\\kzm", 0, Bytes(L"%SystemRoot%\\kzm"), false},
    {"REG_DWORD: 4 bytes", kUserEnvironment, REG_DWORD, L"", 0x12345678, NumberBytes(0x12345678),
     false},
    {"REG_DWORD, machine", kMachineEnvironment, REG_DWORD, L"", 7, NumberBytes(7), false},
    {"REG_BINARY: 4 bytes whatever the type", kUserEnvironment, REG_BINARY, L"", 0xA0B0C0D0,
     NumberBytes(0xA0B0C0D0), false},
    {"REG_QWORD: 4 bytes too", kUserEnvironment, REG_QWORD, L"", 0xFFFFFFFF,
     NumberBytes(0xFFFFFFFF), false},
    // The registry takes REG_MULTI_SZ for text: it looks at the character
    // after the data and, finding a terminator there but none at the end of
    // the data, counts it in (as NT does). Only the library's zero-padded
    // copy is behind the 4 bytes; the caller's ends at a no-access page.
    {"REG_MULTI_SZ: the 4 bytes and the terminator the registry adds", kUserEnvironment,
     REG_MULTI_SZ, L"", 0x00420041, NumberBytes(0x00420041) + std::string(2, '\0'), false},
    {"REG_MULTI_SZ ending in a zero character: the 4 bytes alone", kUserEnvironment, REG_MULTI_SZ,
     L"", 0x41, NumberBytes(0x41), false},
};

TEST_F(EnvironmentTest, SetStoresTheValueSetsTheProcessForRegSzAndSendsOneNotice)
{
    for (const SetCase& c : kSetCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetEnvironmentVariableW(name(), L"before"));
        const Place place = ScopeKey(c.scope);
        const Place other = c.scope == kMachineEnvironment ? UserKey() : MachineKey();
        const KeyWatch watch(place);
        const KeyWatch otherWatch(other);
        ASSERT_TRUE(watch.watching() && otherWatch.watching());
        // The caller's data end at a no-access page: a read past them faults.
        const bool isString = c.type == REG_SZ || c.type == REG_EXPAND_SZ;
        GuardedBuffer data(isString ? c.text.size() + 1 : sizeof c.number / sizeof(wchar_t));
        if (isString) {
            wmemcpy(data.data(), c.text.c_str(), c.text.size() + 1);
        } else {
            memcpy(data.data(), &c.number, sizeof c.number);
        }

        EXPECT_EQ(0, SetPersistentEnvironmentVariable(name(), data.data(), c.type, c.scope));

        const StoredValue stored = ReadStored(place, name());
        ASSERT_TRUE(stored.present) << place.name;
        EXPECT_EQ(c.type, stored.type);
        EXPECT_EQ(c.stored.size(), stored.bytes.size()) << "bytes written";
        EXPECT_EQ(c.stored, stored.bytes);
        EXPECT_TRUE(watch.Changed());
        EXPECT_FALSE(otherWatch.Changed()) << "the other scope's key is not touched";
        EXPECT_EQ(c.setsProcess ? c.text : L"before", ProcessVariable(name()).value_or(L"<none>"));
        // One notice, and by then both the value and the process stood.
        const std::vector<Notice> notices = Notices();
        EXPECT_TRUE(AreEnvironmentNotices(notices));
        EXPECT_EQ(std::vector<std::string>{Describe(name())}, States(notices));
        RemovePlanted(place, name());
    }
}

TEST_F(EnvironmentTest, SetReplacesAValueOfAnotherType)
{
    const DWORD number = 5;
    ASSERT_EQ(0, SetPersistentEnvironmentVariable(name(), &number, REG_DWORD, kUserEnvironment));
    EXPECT_EQ(0, SetPersistentEnvironmentVariable(name(), L"C:\\R", REG_SZ, kUserEnvironment));
    const StoredValue stored = ReadStored(UserKey(), name());
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), stored.type);
    EXPECT_EQ(Bytes(L"C:\\R"), stored.bytes);
    EXPECT_EQ(2u, Notices().size());

    wchar_t read[kRegistryStringCapacity] = {};
    ReadRegistryString(HKEY_CURRENT_USER, L"Environment", read, name());
    EXPECT_STREQ(L"C:\\R", read) << "read back through the library";
}

// Arguments refused before anything is opened: each row runs both the set
// and the delete, with the row's name planted in both keys beforehand where
// there is one, so that a removal would show.
struct InvalidCase {
    const char* name;
    const wchar_t* variable;  // null: the test's scratch name, unless nullName
    bool nullName;
    DWORD type;
    bool nullData;
    EnvironmentScope scope;
    bool deleteToo;  // the delete takes the same name and scope
};

const InvalidCase kInvalidCases[] = {
    {"scope 2", nullptr, false, REG_SZ, false, 2, true},
    {"scope -1", nullptr, false, REG_SZ, false, -1, true},
    {"the lowest scope", nullptr, false, REG_DWORD, false, INT32_MIN, true},
    {"null name", nullptr, true, REG_SZ, false, kUserEnvironment, true},
    {"null name, machine", nullptr, true, REG_SZ, false, kMachineEnvironment, true},
    {"empty name: the key's default value", L"", false, REG_SZ, false, kUserEnvironment, true},
    {"a name with '='", L"IsEnvA=B", false, REG_SZ, false, kMachineEnvironment, true},
    {"a name that begins with '='", L"=IsEnvC:", false, REG_SZ, false, kUserEnvironment, true},
    {"null data for REG_SZ", nullptr, false, REG_SZ, true, kUserEnvironment, false},
    {"null data for REG_EXPAND_SZ", nullptr, false, REG_EXPAND_SZ, true, kMachineEnvironment,
     false},
};

TEST_F(EnvironmentTest, InvalidArgumentsTouchNothing)
{
    for (const InvalidCase& c : kInvalidCases) {
        SCOPED_TRACE(c.name);
        const wchar_t* planted =
            c.nullName ? nullptr : (c.variable != nullptr ? c.variable : name());
        if (planted != nullptr) {
            ASSERT_TRUE(Plant(UserKey(), planted, REG_SZ, Bytes(L"user")));
            ASSERT_TRUE(Plant(MachineKey(), planted, REG_SZ, Bytes(L"machine")));
        }
        ASSERT_TRUE(SetEnvironmentVariableW(name(), L"before"));
        const KeyWatch user(UserKey());
        const KeyWatch machine(MachineKey());
        ASSERT_TRUE(user.watching() && machine.watching());

        EXPECT_EQ(kInvalidArgument, SetPersistentEnvironmentVariable(
                                        planted, c.nullData ? nullptr : L"new", c.type, c.scope));
        if (c.deleteToo) {
            EXPECT_EQ(kInvalidArgument, DeletePersistentEnvironmentVariable(planted, c.scope));
        }

        EXPECT_FALSE(user.Changed()) << "user key";
        EXPECT_FALSE(machine.Changed()) << "machine key";
        EXPECT_EQ(L"before", ProcessVariable(name()).value_or(L"<none>"));
        EXPECT_TRUE(Notices().empty());
        if (planted != nullptr) {
            EXPECT_EQ(Bytes(L"user"), ReadStored(UserKey(), planted).bytes);
            EXPECT_EQ(Bytes(L"machine"), ReadStored(MachineKey(), planted).bytes);
            RemovePlanted(UserKey(), planted);
            RemovePlanted(MachineKey(), planted);
        }
    }
}

TEST_F(EnvironmentTest, AWriteTheRegistryRefusesReportsZeroAndDoesNothingElse)
{
    struct Case {
        const char* name;
        std::wstring variable;
        DWORD type;
        const void* data;
    };
    // A value name may hold 16,383 characters; a null pointer is no 32-bit
    // value, and the registry says so.
    const Case cases[] = {
        {"a name over the registry's limit", std::wstring(16384, L'n'), REG_SZ, L"value"},
        {"no 32-bit value behind a null pointer", name(), REG_DWORD, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetEnvironmentVariableW(name(), L"before"));
        EXPECT_EQ(0, SetPersistentEnvironmentVariable(c.variable.c_str(), c.data, c.type,
                                                      kUserEnvironment));
        EXPECT_FALSE(ReadStored(UserKey(), c.variable.c_str()).present);
        if (c.variable != name()) {
            EXPECT_FALSE(ProcessVariable(c.variable.c_str()).has_value());
        }
        EXPECT_EQ(L"before", ProcessVariable(name()).value_or(L"<none>"));
        EXPECT_TRUE(Notices().empty());
    }
}

TEST_F(EnvironmentTest, SetIntoAKeyThatCannotBeOpenedForAllAccess)
{
    for (const EnvironmentScope scope : {kUserEnvironment, kMachineEnvironment}) {
        const Place place = ScopeKey(scope);
        SCOPED_TRACE(place.name);
        ASSERT_TRUE(SetEnvironmentVariableW(name(), L"before"));
        const KeyAccess lock(place, kLockedKey);
        ASSERT_TRUE(lock.applied() && !OpensForAllAccess(place));

        EXPECT_EQ(kGeneralFailure, SetPersistentEnvironmentVariable(name(), L"new", REG_SZ, scope));
        EXPECT_FALSE(ReadStored(place, name()).present);
        EXPECT_EQ(L"before", ProcessVariable(name()).value_or(L"<none>"));
        EXPECT_TRUE(Notices().empty());
    }
}

// --------------------------------------------------------------- delete

struct DeleteCase {
    const char* name;
    EnvironmentScope scope;
    bool inUser;  // planted beforehand
    bool inMachine;
    bool userLocked;  // cannot be opened for all access
    bool machineLocked;
    int result;
    // Where the variable stood at each notice, in order; the last state, or
    // with no notice the first, is where it stands afterwards too.
    std::vector<std::string> states;
};

const std::string kBoth = "user holds it, machine holds it, process \"before\"";
const std::string kMachineOnly = "user -, machine holds it, process \"before\"";
const std::string kUserOnly = "user holds it, machine -, process \"before\"";
const std::string kNeither = "user -, machine -, process \"before\"";
const std::string kUserRemoved = "user -, machine holds it, process -";
const std::string kMachineRemoved = "user holds it, machine -, process -";
const std::string kBothRemoved = "user -, machine -, process -";

// clang-format off
const DeleteCase kDeleteCases[] = {
    {"user scope: the user's value goes, the machine's stays", kUserEnvironment, true, true, false,
     false, 0, {kUserRemoved}},
    {"user scope, no such value: no clearing, no notice", kUserEnvironment, false, true, false,
     false, 0, {}},
    {"user scope, user key locked", kUserEnvironment, true, false, true, false, kGeneralFailure,
     {}},
    {"machine scope, machine key only", kMachineEnvironment, false, true, false, false, 0,
     {kBothRemoved}},
    {"machine scope, both keys: the user's first", kMachineEnvironment, true, true, false, false, 0,
     {kUserRemoved, kBothRemoved}},
    {"machine scope, user key only", kMachineEnvironment, true, false, false, false, 0,
     {kBothRemoved}},
    {"machine scope, neither key", kMachineEnvironment, false, false, false, false, 0, {}},
    {"machine scope, machine key locked: the user's value still goes", kMachineEnvironment, true,
     true, false, true, kGeneralFailure, {kUserRemoved}},
    {"machine scope, user key locked: the machine's value still goes", kMachineEnvironment, true,
     true, true, false, 0, {kMachineRemoved}},
};
// clang-format on

std::string StateBefore(const DeleteCase& c)
{
    if (c.inUser && c.inMachine) {
        return kBoth;
    }
    return c.inUser ? kUserOnly : c.inMachine ? kMachineOnly : kNeither;
}

TEST_F(EnvironmentTest, DeleteRemovesFromEachKeyInTurnWithItsOwnNotice)
{
    for (const DeleteCase& c : kDeleteCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetEnvironmentVariableW(name(), L"before"));
        if (c.inUser) {
            ASSERT_TRUE(Plant(UserKey(), name(), REG_SZ, Bytes(L"user")));
        }
        if (c.inMachine) {
            ASSERT_TRUE(Plant(MachineKey(), name(), REG_EXPAND_SZ, Bytes(L"%machine%")));
        }
        ASSERT_EQ(StateBefore(c), Describe(name()));
        std::optional<KeyAccess> userLock;
        std::optional<KeyAccess> machineLock;
        if (c.userLocked) {
            ASSERT_TRUE(userLock.emplace(UserKey(), kLockedKey).applied() &&
                        !OpensForAllAccess(UserKey()));
        }
        if (c.machineLocked) {
            ASSERT_TRUE(machineLock.emplace(MachineKey(), kLockedKey).applied() &&
                        !OpensForAllAccess(MachineKey()));
        }

        EXPECT_EQ(c.result, DeletePersistentEnvironmentVariable(name(), c.scope));

        const std::vector<Notice> notices = Notices();
        EXPECT_TRUE(AreEnvironmentNotices(notices));
        EXPECT_EQ(c.states, States(notices));
        userLock.reset();
        machineLock.reset();
        EXPECT_EQ(c.states.empty() ? StateBefore(c) : c.states.back(), Describe(name()));
        RemovePlanted(UserKey(), name());
        RemovePlanted(MachineKey(), name());
    }
}

// An administrator who runs without elevation may open the user's key for
// all access, but not the machine's.
TEST_F(EnvironmentTest, MachineScopeWithoutElevation)
{
    ASSERT_TRUE(Plant(UserKey(), name(), REG_SZ, Bytes(L"user")));
    ASSERT_TRUE(Plant(MachineKey(), name(), REG_SZ, Bytes(L"machine")));
    ASSERT_TRUE(SetEnvironmentVariableW(name(), L"before"));
    std::optional<KeyAccess> userAccess;
    std::optional<KeyAccess> machineAccess;
    if (RunningOnWine()) {
        // Platform difference: the keys of a Wine prefix carry no access
        // list, so a token without the Administrators group is refused
        // nothing; they get the lists they have on Windows.
        ASSERT_TRUE(userAccess.emplace(UserKey(), WindowsUserKeyAccess()).applied());
        ASSERT_TRUE(machineAccess.emplace(MachineKey(), kWindowsMachineKey).applied());
    }
    {
        NonAdministratorThread restricted;
        ASSERT_TRUE(restricted.active());
        ASSERT_TRUE(OpensForAllAccess(UserKey()));
        ASSERT_FALSE(OpensForAllAccess(MachineKey()));

        EXPECT_EQ(kGeneralFailure,
                  SetPersistentEnvironmentVariable(name(), L"new", REG_SZ, kMachineEnvironment));
        EXPECT_TRUE(Notices().empty());
        EXPECT_EQ(kGeneralFailure,
                  DeletePersistentEnvironmentVariable(name(), kMachineEnvironment));
        EXPECT_EQ(std::vector<std::string>{kUserRemoved}, States(Notices()));
    }
    EXPECT_EQ(Bytes(L"machine"), ReadStored(MachineKey(), name()).bytes);
}

// A string of 2^31 characters, whose size with its terminator, 2^32 + 2
// bytes, is 2 in the registry's 32-bit size word. Its characters are one
// section of 16 MiB mapped over and over, so that it costs no more memory
// than that.
class HugeString {
public:
    static constexpr unsigned long long kCharacters = 1ull << 31;

    HugeString()
    {
        constexpr SIZE_T kChunkBytes = 16u << 20;
        constexpr unsigned long long kBytes = kCharacters * sizeof(wchar_t);
        constexpr SIZE_T kTailBytes = 64u << 10;
        const KernelHandle chunk(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                                    0, static_cast<DWORD>(kChunkBytes), nullptr));
        const KernelHandle tail(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                   static_cast<DWORD>(kTailBytes), nullptr));
        if (!chunk || !tail) {
            return;
        }
        auto* filled = static_cast<wchar_t*>(MapViewOfFile(chunk.get(), FILE_MAP_WRITE, 0, 0, 0));
        if (filled == nullptr) {
            return;
        }
        wmemset(filled, L'x', kChunkBytes / sizeof(wchar_t));
        UnmapViewOfFile(filled);
        // A free range of the right size, given up again so that the views
        // can take its place one after the other.
        void* range = VirtualAlloc(nullptr, static_cast<SIZE_T>(kBytes) + kTailBytes, MEM_RESERVE,
                                   PAGE_NOACCESS);
        if (range == nullptr) {
            return;
        }
        VirtualFree(range, 0, MEM_RELEASE);
        auto* at = static_cast<unsigned char*>(range);
        for (unsigned long long offset = 0; offset < kBytes; offset += kChunkBytes) {
            if (!Map(chunk.get(), at + offset)) {
                return;
            }
        }
        if (Map(tail.get(), at + kBytes)) {
            text_ = reinterpret_cast<const wchar_t*>(at);
        }
    }
    HugeString(const HugeString&) = delete;
    HugeString& operator=(const HugeString&) = delete;
    ~HugeString()
    {
        for (void* view : views_) {
            UnmapViewOfFile(view);
        }
    }
    // Null when the views could not be placed.
    const wchar_t* text() const { return text_; }

private:
    bool Map(HANDLE section, void* at)
    {
        void* view = MapViewOfFileEx(section, FILE_MAP_READ, 0, 0, 0, at);
        if (view != nullptr) {
            views_.push_back(view);
        }
        return view == at;
    }

    std::vector<void*> views_;
    const wchar_t* text_ = nullptr;
};

TEST_F(EnvironmentTest, AStringWhoseSizeWrapsRoundIsRefused)
{
    if constexpr (sizeof(void*) < 8) {
        GTEST_SKIP() << "a string of 2^31 characters does not fit in a 32-bit address space";
    }
    const HugeString huge;
    ASSERT_NE(nullptr, huge.text());
    ASSERT_EQ(L'x', huge.text()[HugeString::kCharacters - 1]);
    ASSERT_EQ(L'\0', huge.text()[HugeString::kCharacters]);
    const KeyWatch watch(UserKey());
    ASSERT_TRUE(watch.watching());

    EXPECT_EQ(kInvalidArgument,
              SetPersistentEnvironmentVariable(name(), huge.text(), REG_SZ, kUserEnvironment));
    EXPECT_FALSE(watch.Changed()) << "a short value written as if whole";
    EXPECT_FALSE(ReadStored(UserKey(), name()).present);
    EXPECT_TRUE(Notices().empty());
}

}  // namespace
