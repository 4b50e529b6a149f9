// Persistent environment variables, the change notice and registry strings,
// against the prefix's real environment keys: values read back with the raw
// registry calls, keys watched for changes, the notices counted by a hidden
// top-level window of the test, and bad values planted with RegSetValueExW.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <wchar.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <InstallSupport/environment.h>

#include "files.h"
#include "guarded_buffer.h"
#include "handles.h"
#include "processes.h"
#include "registry.h"
#include "start_menu.h"

namespace {

constexpr int kGeneralFailure = static_cast<int>(0x80004005);
constexpr int kInvalidArgument = static_cast<int>(0x80070057);

constexpr wchar_t kUserPath[] = L"Environment";
constexpr wchar_t kMachinePath[] =
    L"System\\CurrentControlSet\\Control\\Session Manager\\Environment";

// ------------------------------------------------------------- registry

struct Place {
    const char* name;
    HKEY root;
    const wchar_t* path;
};

Place UserKey() { return {"user key", HKEY_CURRENT_USER, kUserPath}; }
Place MachineKey() { return {"machine key", HKEY_LOCAL_MACHINE, kMachinePath}; }
Place ScopeKey(EnvironmentScope scope) { return scope == kMachineEnvironment ? MachineKey() : UserKey(); }

struct StoredValue {
    bool present = false;
    DWORD type = 0;
    std::string bytes;
};

StoredValue ReadStored(const Place& place, const wchar_t* name)
{
    StoredValue value;
    const OpenedKey key(place.root, place.path, KEY_QUERY_VALUE);
    DWORD size = 0;
    if (!key || RegQueryValueExW(key.get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) {
        return value;
    }
    value.bytes.resize(size);
    if (RegQueryValueExW(key.get(), name, nullptr, &value.type,
                         reinterpret_cast<BYTE*>(value.bytes.data()), &size) != ERROR_SUCCESS) {
        return value;
    }
    value.bytes.resize(size);
    value.present = true;
    return value;
}

bool Plant(const Place& place, const wchar_t* name, DWORD type, const std::string& bytes)
{
    const OpenedKey key(place.root, place.path, KEY_SET_VALUE);
    return key && RegSetValueExW(key.get(), name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

void RemovePlanted(const Place& place, const wchar_t* name)
{
    const OpenedKey key(place.root, place.path, KEY_SET_VALUE);
    if (key) {
        RegDeleteValueW(key.get(), name);
    }
}

// The bytes of a wide string, with its terminator or without.
std::string Bytes(const std::wstring& text, bool terminated = true)
{
    const size_t characters = text.size() + (terminated ? 1 : 0);
    return std::string(reinterpret_cast<const char*>(text.c_str()), characters * sizeof(wchar_t));
}

std::string NumberBytes(DWORD number)
{
    return std::string(reinterpret_cast<const char*>(&number), sizeof number);
}

// Whether anything changes in a key's values from now on.
class KeyWatch {
public:
    explicit KeyWatch(const Place& place)
        : key_(place.root, place.path, KEY_NOTIFY), changed_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        watching_ = key_ && changed_ &&
                    RegNotifyChangeKeyValue(key_.get(), FALSE,
                                            REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                            changed_.get(), TRUE) == ERROR_SUCCESS;
    }
    bool watching() const { return watching_; }
    bool Changed() const { return WaitForSingleObject(changed_.get(), 0) == WAIT_OBJECT_0; }

private:
    OpenedKey key_;
    KernelHandle changed_;
    bool watching_ = false;
};

bool OpensForAllAccess(const Place& place)
{
    return static_cast<bool>(OpenedKey(place.root, place.path, KEY_ALL_ACCESS));
}

// Gives a key another access list (in SDDL) for the object's lifetime.
class KeyAccess {
public:
    KeyAccess(const Place& place, const std::wstring& dacl)
        : key_(place.root, place.path, READ_CONTROL | WRITE_DAC)
    {
        DWORD size = 0;
        if (!key_ || RegGetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, nullptr, &size) !=
                         ERROR_INSUFFICIENT_BUFFER) {
            return;
        }
        saved_.resize(size);
        applied_ = RegGetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, saved_.data(), &size) ==
                       ERROR_SUCCESS &&
                   Apply(dacl.c_str());
    }
    KeyAccess(const KeyAccess&) = delete;
    KeyAccess& operator=(const KeyAccess&) = delete;
    ~KeyAccess()
    {
        if (!applied_) {
            return;
        }
        if (RunningOnWine()) {
            // Platform difference: Wine keeps no descriptor for these keys
            // and checks no access against them; the one it reports is a
            // default that, once written back, would start to refuse a
            // non-administrator everything. Full access for everyone is what
            // the key granted before.
            Apply(L"D:(A;;KA;;;WD)");
        } else {
            RegSetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, saved_.data());
        }
    }
    bool applied() const { return applied_; }

private:
    bool Apply(const wchar_t* dacl) const
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(dacl, SDDL_REVISION_1, &descriptor,
                                                                  nullptr)) {
            return false;
        }
        const bool set =
            RegSetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
        LocalFree(descriptor);
        return set;
    }

    OpenedKey key_;
    std::vector<unsigned char> saved_;
    bool applied_ = false;
};

// Reading and changing the access list only, for everyone: the key cannot be
// opened for all access then, by an administrator neither.
constexpr wchar_t kLockedKey[] = L"D:(A;;0x60019;;;WD)";  // KEY_READ | WRITE_DAC

// The lists the two keys have on Windows: the machine's key is the
// administrators' and the system's, the user's is the user's.
constexpr wchar_t kWindowsMachineKey[] = L"D:(A;;KA;;;BA)(A;;KA;;;SY)(A;;KR;;;BU)";

std::wstring WindowsUserKeyAccess()
{
    KernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) {
        return L"";
    }
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    wchar_t* sid = nullptr;
    if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
        return L"";
    }
    const std::wstring dacl = L"D:(A;;KA;;;" + std::wstring(sid) + L")(A;;KA;;;BA)(A;;KA;;;SY)";
    LocalFree(sid);
    return dacl;
}

// ------------------------------------------------------------- variables

std::optional<std::wstring> ProcessVariable(const wchar_t* name)
{
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return std::nullopt;
        }
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
}

// Where a variable stands: in each key, and in the running process.
std::string Describe(const wchar_t* name)
{
    const std::optional<std::wstring> process = ProcessVariable(name);
    return std::string("user ") + (ReadStored(UserKey(), name).present ? "holds it" : "-") +
           ", machine " + (ReadStored(MachineKey(), name).present ? "holds it" : "-") + ", process " +
           (process ? "\"" + Utf8(*process) + "\"" : std::string("-"));
}

// A variable name of this process alone, removed from both keys and from the
// process when the object comes and when it goes.
class ScratchVariable {
public:
    ScratchVariable()
        : name_(L"IsEnv" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++count_))
    {
        Clear();
    }
    ScratchVariable(const ScratchVariable&) = delete;
    ScratchVariable& operator=(const ScratchVariable&) = delete;
    ~ScratchVariable() { Clear(); }
    const wchar_t* name() const { return name_.c_str(); }

private:
    void Clear() const
    {
        RemovePlanted(UserKey(), name());
        RemovePlanted(MachineKey(), name());
        SetEnvironmentVariableW(name(), nullptr);
    }

    static inline int count_ = 0;
    std::wstring name_;
};

// --------------------------------------------------------------- notices

struct Notice {
    WPARAM wParam = 0;
    bool hasText = false;
    std::wstring text;  // what the second parameter points to
    std::string state;  // what the probe found while the notice was handled
};

// A hidden top-level window on a thread of its own with its own message
// loop: it receives what is broadcast to every top-level window, notes each
// WM_SETTINGCHANGE and asks the probe, while the sender still waits, where
// things stand. It can also be held, not answering anything, like a hung
// program.
class NoticeWindow {
public:
    explicit NoticeWindow(std::function<std::string()> probe = {})
        : probe_(std::move(probe)),
          ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          held_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          release_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        thread_ = std::thread([this] { Run(); });
        WaitForSingleObject(ready_.get(), INFINITE);
    }
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;
    ~NoticeWindow()
    {
        SetEvent(release_.get());
        if (window_ != nullptr) {
            PostMessageW(window_, WM_CLOSE, 0, 0);
        }
        thread_.join();
    }

    bool created() const { return window_ != nullptr; }

    // The notices so far, taken away. A message sent after them arrives
    // after any of them that are still on their way.
    std::vector<Notice> Take()
    {
        SendMessageW(window_, kFlush, 0, 0);
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(notices_, {});
    }

    // From now on the window answers nothing until Release or its end.
    void Hold()
    {
        PostMessageW(window_, kHold, 0, 0);
        WaitForSingleObject(held_.get(), INFINITE);
    }
    void Release() { SetEvent(release_.get()); }

private:
    static constexpr UINT kFlush = WM_APP;
    static constexpr UINT kHold = WM_APP + 1;

    void Run()
    {
        const std::wstring className =
            L"IsEnvNotice" + std::to_wstring(reinterpret_cast<uintptr_t>(this));
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className.c_str();
        if (RegisterClassW(&windowClass) != 0) {
            window_ = CreateWindowExW(0, className.c_str(), L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                      nullptr, windowClass.hInstance, this);
        }
        SetEvent(ready_.get());
        MSG message;
        while (window_ != nullptr && GetMessageW(&message, nullptr, 0, 0) > 0) {
            DispatchMessageW(&message);
        }
        UnregisterClassW(className.c_str(), windowClass.hInstance);
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<NoticeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        switch (message) {
        case WM_SETTINGCHANGE: {
            Notice notice;
            notice.wParam = wParam;
            notice.hasText = lParam != 0;
            if (lParam != 0) {
                notice.text = reinterpret_cast<const wchar_t*>(lParam);
            }
            if (self->probe_) {
                notice.state = self->probe_();
            }
            const std::lock_guard<std::mutex> lock(self->mutex_);
            self->notices_.push_back(std::move(notice));
            return 0;
        }
        case kFlush:
            return 0;
        case kHold:
            SetEvent(self->held_.get());
            WaitForSingleObject(self->release_.get(), INFINITE);
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    std::function<std::string()> probe_;
    KernelHandle ready_;
    KernelHandle held_;
    KernelHandle release_;
    HWND window_ = nullptr;
    std::mutex mutex_;
    std::vector<Notice> notices_;
    std::thread thread_;
};

// Every notice is the environment's, with the parameters it must have.
testing::AssertionResult AreEnvironmentNotices(const std::vector<Notice>& notices)
{
    for (const Notice& notice : notices) {
        if (notice.wParam != 0 || !notice.hasText || notice.text != L"Environment") {
            return testing::AssertionFailure()
                   << "WM_SETTINGCHANGE with wParam " << notice.wParam << " and text "
                   << (notice.hasText ? "\"" + Utf8(notice.text) + "\"" : std::string("null"));
        }
    }
    return testing::AssertionSuccess();
}

std::vector<std::string> States(const std::vector<Notice>& notices)
{
    std::vector<std::string> states;
    for (const Notice& notice : notices) {
        states.push_back(notice.state);
    }
    return states;
}

// Each test gets a scratch variable and a window that notes every notice
// together with where the variable stood when it came.
class EnvironmentTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(notices_.created()) << "no top-level window: the tests need a display (xvfb-run -a)";
    }
    const wchar_t* name() const { return variable_.name(); }
    std::vector<Notice> Notices() { return notices_.Take(); }

    ScratchVariable variable_;
    NoticeWindow notices_{[this] { return Describe(variable_.name()); }};
};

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
    {"REG_EXPAND_SZ: stored unexpanded, the process keeps its own", kUserEnvironment,
     REG_EXPAND_SZ, L"%SystemRoot%\\kzm", 0, Bytes(L"%SystemRoot%\\kzm"), false},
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
    {"null data for REG_EXPAND_SZ", nullptr, false, REG_EXPAND_SZ, true, kMachineEnvironment, false},
};

TEST_F(EnvironmentTest, InvalidArgumentsTouchNothing)
{
    for (const InvalidCase& c : kInvalidCases) {
        SCOPED_TRACE(c.name);
        const wchar_t* planted = c.nullName ? nullptr : (c.variable != nullptr ? c.variable : name());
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
            ASSERT_TRUE(userLock.emplace(UserKey(), kLockedKey).applied() && !OpensForAllAccess(UserKey()));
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
        EXPECT_EQ(kGeneralFailure, DeletePersistentEnvironmentVariable(name(), kMachineEnvironment));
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
        const KernelHandle chunk(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                    static_cast<DWORD>(kChunkBytes), nullptr));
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

// --------------------------------------------------------------- notices

TEST_F(EnvironmentTest, TheNoticeGoesToEveryTopLevelWindow)
{
    BroadcastEnvironmentChange();
    const std::vector<Notice> notices = Notices();
    EXPECT_EQ(1u, notices.size());
    EXPECT_TRUE(AreEnvironmentNotices(notices));
}

TEST_F(EnvironmentTest, AWindowThatDoesNotAnswerHoldsNothingUp)
{
    NoticeWindow hung;
    ASSERT_TRUE(hung.created());
    hung.Hold();
    ASSERT_TRUE(Plant(UserKey(), name(), REG_SZ, Bytes(L"user")));
    ASSERT_TRUE(Plant(MachineKey(), name(), REG_SZ, Bytes(L"machine")));

    // On a thread of its own, so that a wait without end fails the test
    // instead of hanging it.
    int set = -1;
    int removed = -1;
    const KernelHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread caller([&] {
        set = SetPersistentEnvironmentVariable(name(), L"v", REG_SZ, kUserEnvironment);
        removed = DeletePersistentEnvironmentVariable(name(), kMachineEnvironment);
        SetEvent(done.get());
    });
    const DWORD waited = WaitForSingleObject(done.get(), 10000);
    hung.Release();
    caller.join();

    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), waited) << "the operations waited for the hung window";
    EXPECT_EQ(0, set);
    EXPECT_EQ(0, removed);
    EXPECT_EQ(3u, Notices().size()) << "the windows that answer hear every notice";
}

// ----------------------------------------------------- registry strings

// The test's own key below HKEY_CURRENT_USER\Software, as a place to plant
// values in.
class ScratchSubkey : public ScratchKey {
public:
    ScratchSubkey()
        : ScratchKey(HKEY_CURRENT_USER,
                     L"Software\\IsEnvTest" + std::to_wstring(GetCurrentProcessId()))
    {
    }
    Place place() const { return {"scratch key", root(), path().c_str()}; }
};

struct ReadCase {
    const char* name;
    bool planted;
    DWORD type;
    std::string bytes;
    std::wstring expected;
};

const std::wstring k129(129, L'a');
const std::wstring k130(130, L'b');

const ReadCase kReadCases[] = {
    {"129 characters: 260 bytes with the terminator", true, REG_SZ, Bytes(k129), k129},
    {"130 characters: over 260 bytes", true, REG_SZ, Bytes(k130), L""},
    {"130 characters without a terminator: 260 bytes, one too many for the destination", true,
     REG_BINARY, Bytes(k130, false), L""},
    {"129 characters without a terminator", true, REG_BINARY, Bytes(k129, false), k129},
    {"odd length: three characters and a byte", true, REG_BINARY, Bytes(L"abc", false) + "d", L"abc"},
    {"odd length: 129 characters and a byte", true, REG_BINARY, Bytes(k129, false) + "z", k129},
    {"odd length: 261 bytes", true, REG_BINARY, Bytes(k130, false) + "z", L""},
    {"a single byte", true, REG_BINARY, "q", L""},
    {"no bytes", true, REG_BINARY, "", L""},
    {"the empty string", true, REG_SZ, Bytes(L""), L""},
    {"REG_DWORD: its bytes as characters", true, REG_DWORD, NumberBytes(0x00420041), L"AB"},
    {"REG_DWORD with a zero high half", true, REG_DWORD, NumberBytes(0x41), L"A"},
    {"REG_EXPAND_SZ: not expanded", true, REG_EXPAND_SZ, Bytes(L"%SystemRoot%\\x"),
     L"%SystemRoot%\\x"},
    {"REG_MULTI_SZ: up to the first zero", true, REG_MULTI_SZ,
     Bytes(std::wstring(L"one\0two\0", 8)), L"one"},
    {"1,000 characters", true, REG_SZ, Bytes(std::wstring(1000, L'c')), L""},
    {"a missing value", false, REG_SZ, "", L""},
};

TEST(ReadRegistryString, TakesWhatFitsAndNeverPassesTheDestination)
{
    const ScratchSubkey subkey;
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        const wchar_t* value = L"value";
        if (c.planted) {
            ASSERT_TRUE(Plant(subkey.place(), value, c.type, c.bytes));
        }
        // The destination ends at a no-access page.
        GuardedBuffer destination(kRegistryStringCapacity);
        destination.Fill(L'#');

        ReadRegistryString(HKEY_CURRENT_USER, subkey.path().c_str(), destination.data(), value);

        std::wstring text;
        ASSERT_TRUE(destination.TerminatedText(text)) << "not terminated";
        EXPECT_EQ(c.expected, text);
        RemovePlanted(subkey.place(), value);
    }
}

TEST(ReadRegistryString, TheDefaultValueByANullName)
{
    const ScratchSubkey subkey;
    ASSERT_TRUE(Plant(subkey.place(), nullptr, REG_SZ, Bytes(L"default")));
    wchar_t destination[kRegistryStringCapacity] = L"#";
    ReadRegistryString(HKEY_CURRENT_USER, subkey.path().c_str(), destination, nullptr);
    EXPECT_STREQ(L"default", destination);
}

TEST(ReadRegistryString, ASubkeyThatCannotBeOpenedLeavesTheDestinationAsItWas)
{
    const ScratchSubkey subkey;
    ASSERT_TRUE(Plant(subkey.place(), L"value", REG_SZ, Bytes(L"planted")));
    const std::wstring missing = subkey.path() + L"\\missing";
    // ".." is a name like any other in the registry: it climbs nowhere.
    const std::wstring climbing = subkey.path() + L"\\..\\" + subkey.path();
    const struct {
        const char* name;
        HKEY root;
        const wchar_t* path;
    } cases[] = {
        {"a missing subkey", HKEY_CURRENT_USER, missing.c_str()},
        {"'..' in the path", HKEY_CURRENT_USER, climbing.c_str()},
        {"no root key", nullptr, subkey.path().c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBuffer destination(kRegistryStringCapacity);
        destination.Fill(L'#');
        ReadRegistryString(c.root, c.path, destination.data(), L"value");
        EXPECT_EQ(std::wstring(kRegistryStringCapacity, L'#'),
                  std::wstring(destination.data(), destination.capacity()));
    }
    // Nothing to write into: nothing is written.
    ReadRegistryString(HKEY_CURRENT_USER, subkey.path().c_str(), nullptr, L"value");
}

// RegOpenKeyW gives the root itself back for an empty path (Windows) or a
// null one (Windows and Wine): that key is the caller's and must stay open.
TEST(ReadRegistryString, AnEmptyPathReadsTheRootAndLeavesItOpen)
{
    const ScratchSubkey subkey;
    ASSERT_TRUE(Plant(subkey.place(), L"value", REG_SZ, Bytes(L"in the root")));
    for (const wchar_t* path : {L"", static_cast<const wchar_t*>(nullptr)}) {
        SCOPED_TRACE(path == nullptr ? "null path" : "empty path");
        const OpenedKey root(HKEY_CURRENT_USER, subkey.path().c_str(), KEY_READ);
        ASSERT_TRUE(root);
        wchar_t destination[kRegistryStringCapacity] = L"#";
        ReadRegistryString(root.get(), path, destination, L"value");
        EXPECT_STREQ(L"in the root", destination);
        DWORD size = 0;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(root.get(), L"value", nullptr, nullptr, nullptr, &size))
            << "the caller's key was closed";
    }
}

}  // namespace
