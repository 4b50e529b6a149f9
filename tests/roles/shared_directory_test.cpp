// SPDX-License-Identifier: MIT
// The directory open to Everyone: real directories created, left alone and
// not created, for paths of every form; and the security attributes it is
// created with, read on their way to the platform, since Wine does not store
// an access list given to CreateDirectoryW.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include <InstallSupport/shared_directory.h>

#include "files.h"
#include "internal/owned.h"
#include "shared_directory_security.h"
#include "start_menu.h"

namespace {

using installsupport::internal::BasicSharedDirectorySecurity;
using installsupport::internal::BuildSharedDirectorySecurity;
using installsupport::internal::Owned;
using installsupport::internal::SharedDirectorySecurity;

constexpr DWORD kEveryoneAccess = 0xE0071FFF;

// ------------------------------------------------ the security attributes

std::wstring SidText(PSID sid)
{
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) {
        return L"<no SID>";
    }
    const std::wstring copy = text;
    LocalFree(text);
    return copy;
}

TEST(SharedDirectorySecurity, GrantsEveryoneOneEntryInheritedByFolders)
{
    const SharedDirectorySecurity security = BuildSharedDirectorySecurity();
    ASSERT_TRUE(security);

    const SECURITY_ATTRIBUTES& attributes = security.attributes;
    EXPECT_EQ(sizeof(SECURITY_ATTRIBUTES), attributes.nLength) << "12 bytes on i686";
    EXPECT_FALSE(attributes.bInheritHandle);
    PSECURITY_DESCRIPTOR descriptor = attributes.lpSecurityDescriptor;
    ASSERT_NE(nullptr, descriptor);
    // Its own zero-filled block: 20 bytes on i686, where pointers take 4.
    EXPECT_EQ(static_cast<SIZE_T>(SECURITY_DESCRIPTOR_MIN_LENGTH), LocalSize(descriptor));
    EXPECT_TRUE(IsValidSecurityDescriptor(descriptor));

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_EQ(static_cast<DWORD>(SECURITY_DESCRIPTOR_REVISION), revision);
    EXPECT_EQ(SE_DACL_PRESENT, control) << "list present, not defaulted, no audit list, absolute";

    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    EXPECT_FALSE(defaulted);
    EXPECT_EQ(security.acl.Get(), dacl);
    PSID owner = nullptr;
    PSID group = nullptr;
    BOOL ownerDefaulted = FALSE;
    BOOL groupDefaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted));
    ASSERT_TRUE(GetSecurityDescriptorGroup(descriptor, &group, &groupDefaulted));
    EXPECT_EQ(nullptr, owner);
    EXPECT_EQ(nullptr, group);
    BOOL auditPresent = TRUE;
    PACL sacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorSacl(descriptor, &auditPresent, &sacl, &defaulted));
    EXPECT_FALSE(auditPresent);

    ACL_SIZE_INFORMATION size{};
    ASSERT_TRUE(GetAclInformation(dacl, &size, sizeof size, AclSizeInformation));
    ASSERT_EQ(1u, size.AceCount);
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &entry));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, allowed->Header.AceType);
    EXPECT_EQ(CONTAINER_INHERIT_ACE, allowed->Header.AceFlags)
        << "inherited by folders, not by files, and in force on the directory itself";
    EXPECT_EQ(kEveryoneAccess, allowed->Mask);
    auto* sid = const_cast<DWORD*>(&allowed->SidStart);
    EXPECT_EQ(L"S-1-1-0", SidText(sid));
}

// What each part's release did, in order: S (the SID), A (the list), D (the
// descriptor).
std::string g_released;

template <char Part>
void RecordRelease(int)
{
    g_released += Part;
}
bool IsZero(int value)
{
    return value == 0;
}

using RecordedSecurity = BasicSharedDirectorySecurity<Owned<int, RecordRelease<'S'>, IsZero>,
                                                      Owned<int, RecordRelease<'A'>, IsZero>,
                                                      Owned<int, RecordRelease<'D'>, IsZero>>;

TEST(SharedDirectorySecurity, PartsGoBackSidListDescriptorAndOnlyWhatWasObtained)
{
    const struct {
        const char* name;
        bool sid, acl, descriptor;
        const char* released;
    } cases[] = {
        {"every step done", true, true, true, "SAD"},
        {"no descriptor", true, true, false, "SA"},
        {"no list", true, false, false, "S"},
        {"no SID", false, false, false, ""},
    };
    for (const auto& c : cases) {
        g_released.clear();
        {
            RecordedSecurity security;
            security.sid.Reset(c.sid ? 1 : 0);
            security.acl.Reset(c.acl ? 2 : 0);
            security.descriptor.Reset(c.descriptor ? 3 : 0);
        }
        EXPECT_EQ(c.released, g_released) << c.name;
    }
}

// ---------------------------------------------------- real directories

bool PathExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The directory's own access list as the platform stores it, in the
// descriptor language; empty when it cannot be read.
std::wstring StoredAccessList(const std::wstring& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return L"";
    }
    wchar_t* text = nullptr;
    std::wstring list;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        list = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return list;
}

TEST(CreateSharedDirectory, CreatesANewDirectoryOpenToEveryone)
{
    TemporaryFolder temp(L"shared");
    const std::wstring path = temp.path() + L"\\open";
    EXPECT_EQ(0, CreateSharedDirectory(path.c_str()));
    ASSERT_TRUE(DirectoryExists(path));
    const std::wstring list = StoredAccessList(path);
    if (RunningOnWine()) {
        // Platform difference: Wine keeps no access list given to
        // CreateDirectoryW; the list it reports comes from the Unix mode bits.
        // The list on its way there is checked above.
        printf("Wine reports %s for the new directory\n", Utf8(list).c_str());
    } else {
        // Protected, one entry: Everyone, folders inherit it; the generic
        // rights are stored mapped to a directory's own.
        EXPECT_NE(std::wstring::npos, list.find(L";CI;")) << Utf8(list);
        EXPECT_NE(std::wstring::npos, list.find(L";;;WD)")) << Utf8(list);
        EXPECT_EQ(std::wstring::npos, list.find(L"OI")) << Utf8(list);
    }
    // One level below it, a folder inherits the entry on Windows; files do not.
    ASSERT_TRUE(CreateDirectoryW((path + L"\\below").c_str(), nullptr));
    if (!RunningOnWine()) {
        EXPECT_NE(std::wstring::npos, StoredAccessList(path + L"\\below").find(L";;;WD)"));
    }
}

TEST(CreateSharedDirectory, LeavesAnExistingDirectoryAsItWas)
{
    TemporaryFolder temp(L"shared");
    const std::wstring path = temp.path() + L"\\existing";
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(path + L"\\kept.txt", "kept"));
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &before));
    const std::wstring listBefore = StoredAccessList(path);

    EXPECT_EQ(0, CreateSharedDirectory(path.c_str()));

    WIN32_FILE_ATTRIBUTE_DATA after{};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &after));
    EXPECT_EQ(before.dwFileAttributes, after.dwFileAttributes);
    EXPECT_EQ(0, CompareFileTime(&before.ftCreationTime, &after.ftCreationTime));
    EXPECT_EQ(0, CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime));
    EXPECT_EQ(listBefore, StoredAccessList(path));
    EXPECT_EQ("kept", ReadFileBytes(path + L"\\kept.txt"));
}

// The path goes to the platform as it stands: whatever it makes of a form,
// the result is 0 and one level at most is created.
TEST(CreateSharedDirectory, PathsOfEveryFormCreateOneLevelAtMost)
{
    TemporaryFolder temp(L"shared");
    const std::wstring base = temp.path();
    ASSERT_TRUE(WriteFileBytes(base + L"\\file", "a file"));
    // Long paths below a parent of 240 characters, each level a name of 255
    // characters at most.
    ASSERT_LT(base.size(), 200u);
    const std::wstring longParent = L"\\\\?\\" + base + L"\\";
    const std::wstring parent = longParent + std::wstring(240 - longParent.size(), L'p');
    ASSERT_TRUE(CreateDirectoryW(parent.c_str(), nullptr));
    const std::wstring path260 = parent + L"\\" + std::wstring(260 - parent.size() - 1, L'q');
    const std::wstring deepParent = parent + L"\\" + std::wstring(250, L'q');
    ASSERT_TRUE(CreateDirectoryW(deepParent.c_str(), nullptr));
    const std::wstring path520 =
        deepParent + L"\\" + std::wstring(520 - deepParent.size() - 1, L'r');

    const struct {
        const char* name;
        std::wstring path;
        std::wstring created;  // what must exist afterwards; empty for nothing
    } cases[] = {
        {"trailing backslash", base + L"\\slash\\", base + L"\\slash"},
        {"forward slashes", base + L"/forward", base + L"\\forward"},
        {"a .. through a folder that does not exist", base + L"\\missing\\..\\climbed",
         base + L"\\climbed"},
        {"trailing dots and blanks, which Windows drops", base + L"\\dots. .", base + L"\\dots"},
        {"a missing parent", base + L"\\one\\two", L""},
        {"the name of a file", base + L"\\file", L""},
        {"a device name", base + L"\\NUL", L""},
        {"empty", L"", L""},
        {"\\\\?\\ path of 260 characters", path260, path260},
        {"\\\\?\\ path of 520 characters", path520, path520},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0, CreateSharedDirectory(c.path.c_str()));
        if (!c.created.empty()) {
            EXPECT_TRUE(DirectoryExists(c.created)) << Utf8(c.created);
        }
    }
    EXPECT_FALSE(PathExists(base + L"\\missing"));
    EXPECT_FALSE(PathExists(base + L"\\one"));
    EXPECT_EQ("a file", ReadFileBytes(base + L"\\file"));
    EXPECT_EQ(0, CreateSharedDirectory(nullptr)) << "no path";
}

}  // namespace
