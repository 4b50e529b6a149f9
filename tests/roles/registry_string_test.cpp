// SPDX-License-Identifier: MIT
// ReadRegistryString against a real key of the test's own: values of every
// type and length planted with RegSetValueExW, destinations that end at a
// no-access page, and keys that cannot be opened.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include <InstallSupport/environment.h>

#include "environment_keys.h"
#include "guarded_buffer.h"
#include "registry.h"

namespace {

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
    {"odd length: three characters and a byte", true, REG_BINARY, Bytes(L"abc", false) + "d",
     L"abc"},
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
        EXPECT_EQ(ERROR_SUCCESS,
                  RegQueryValueExW(root.get(), L"value", nullptr, nullptr, nullptr, &size))
            << "the caller's key was closed";
    }
}

}  // namespace
