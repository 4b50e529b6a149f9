// SPDX-License-Identifier: MIT
// The run's prefix is derived from the template that every prefix of the
// checkout shares (cmake/wine-prefix): what a program of the run writes
// below C:\windows stays in this prefix, and the files it shares with the
// others are only the executable images; the run's stop checks that every
// file it shares was left as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "files.h"

namespace {

// A Unix path as the Windows side reaches it, through drive Z:.
std::wstring OnDriveZ(const std::wstring& unixPath)
{
    std::wstring path = L"Z:" + unixPath;
    for (wchar_t& character : path) {
        character = character == L'/' ? L'\\' : character;
    }
    return path;
}

// A variable that the test run passed down from the Unix side.
std::wstring RunVariable(const wchar_t* name)
{
    wchar_t value[2048] = L"";
    const DWORD length = GetEnvironmentVariableW(name, value, 2048);
    return length > 0 && length < 2048 ? value : L"";
}

struct Identity {
    bool known = false;
    DWORD links = 0;
    unsigned long long index = 0;
};

Identity IdentityOf(const std::wstring& path)
{
    Identity identity;
    const HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return identity;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(file, &information)) {
        identity.known = true;
        identity.links = information.nNumberOfLinks;
        identity.index = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
                         information.nFileIndexLow;
    }
    CloseHandle(file);
    return identity;
}

class PrefixIsolation : public testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring templateRoot = RunVariable(L"INSTALLSUPPORT_WINE_TEMPLATE");
        const std::wstring prefix = RunVariable(L"WINEPREFIX");
        if (templateRoot.empty() || prefix.empty()) {
            GTEST_SKIP() << "runs in a test prefix derived from the template";
        }
        template_ = OnDriveZ(templateRoot) + L"\\prefix";
        prefix_ = OnDriveZ(prefix);
        wchar_t windows[MAX_PATH] = L"";
        ASSERT_NE(0u, GetWindowsDirectoryW(windows, MAX_PATH));
        windows_ = windows;
    }

    // The same file below C:\windows of the template.
    std::wstring InTemplate(const std::wstring& belowWindows) const
    {
        return template_ + L"\\drive_c\\windows\\" + belowWindows;
    }

    std::wstring template_;
    std::wstring prefix_;
    std::wstring windows_;
};

TEST_F(PrefixIsolation, WritesBelowWindowsStayInThisPrefix)
{
    const std::wstring files[] = {L"win.ini", L"system.ini", L"system32\\drivers\\etc\\hosts"};
    for (const std::wstring& file : files) {
        SCOPED_TRACE(Utf8(file));
        const std::wstring here = windows_ + L"\\" + file;
        const std::string original = ReadFileBytes(here);
        const std::string inTemplate = ReadFileBytes(InTemplate(file));
        ASSERT_TRUE(FileExists(InTemplate(file)));
        EXPECT_EQ(1u, IdentityOf(here).links) << "a file a program may write is shared";

        ASSERT_TRUE(WriteFileBytes(here, original + "; written by a program of the run\r\n"));
        EXPECT_EQ(inTemplate, ReadFileBytes(InTemplate(file))) << "the write reached the template";
        ASSERT_TRUE(WriteFileBytes(here, original));
    }
    const std::wstring added = L"system32\\is-isolation.txt";
    ASSERT_TRUE(WriteFileBytes(windows_ + L"\\" + added, "this run's"));
    EXPECT_FALSE(FileExists(InTemplate(added)));
    DeleteFileW((windows_ + L"\\" + added).c_str());

    for (const wchar_t* registry : {L"\\system.reg", L"\\user.reg", L"\\userdef.reg"}) {
        EXPECT_EQ(1u, IdentityOf(prefix_ + registry).links) << Utf8(registry) << " is shared";
    }
}

// What the prefixes do share: the images, one file for all of them, which
// is what keeps a run's prefixes small.
TEST_F(PrefixIsolation, ImagesAreTheTemplatesOwnFiles)
{
    // A 32-bit program sees syswow64 as system32; Sysnative is its way to
    // the real one.
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    for (const std::wstring image :
         {L"system32\\kernel32.dll", L"syswow64\\kernel32.dll", L"system32\\shell32.dll"}) {
        SCOPED_TRACE(Utf8(image));
        const bool native = image.compare(0, 9, L"system32\\") == 0;
        const std::wstring seen = wow64 && native ? L"Sysnative" + image.substr(8) : image;
        const Identity here = IdentityOf(windows_ + L"\\" + seen);
        const Identity there = IdentityOf(InTemplate(image));
        ASSERT_TRUE(here.known && there.known);
        EXPECT_EQ(there.index, here.index);
        EXPECT_GT(here.links, 1u);
    }
}

}  // namespace
