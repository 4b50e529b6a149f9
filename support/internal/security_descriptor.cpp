// SPDX-License-Identifier: MIT
#include "internal/security_descriptor.h"

#include <utility>

namespace installsupport::internal {

// The administrator test has always sized its list as the SID's length + 16.
static_assert(kOneEntryAclFixedSize == 16, "an access list header and an entry's fixed part");

UniqueSid AllocateAdministratorsSid()
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    UniqueSid sid;
    // The 2 counts the subauthorities in use; the zeros after them only fill the parameter list.
    AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                             0, 0, 0, 0, 0, 0, sid.Receive());
    return sid;
}

UniqueSid AllocateEveryoneSid()
{
    SID_IDENTIFIER_AUTHORITY worldAuthority = SECURITY_WORLD_SID_AUTHORITY;
    UniqueSid sid;
    AllocateAndInitializeSid(&worldAuthority, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                             sid.Receive());
    return sid;
}

DWORD OneEntryAclSize(PSID sid)
{
    // Two subauthorities make a SID of 8 + 2 * 4 = 16 bytes and a list of 32; Everyone's one makes
    // 12 and 28.
    return kOneEntryAclFixedSize + GetLengthSid(sid);
}

LocalAcl BuildOneEntryAcl(PSID sid, DWORD access)
{
    const DWORD size = OneEntryAclSize(sid);
    LocalAcl acl(static_cast<PACL>(LocalAlloc(LPTR, size)));
    if (!acl || !InitializeAcl(acl.Get(), size, ACL_REVISION) ||
        !AddAccessAllowedAce(acl.Get(), ACL_REVISION, access, sid)) {
        return LocalAcl();
    }
    return acl;
}

LocalMemory AllocateDescriptor()
{
    LocalMemory descriptor(LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH));
    if (!descriptor ||
        !InitializeSecurityDescriptor(descriptor.Get(), SECURITY_DESCRIPTOR_REVISION)) {
        return LocalMemory();
    }
    return descriptor;
}

OwnedDescriptor BuildOneEntryDescriptor(UniqueSid sid, DWORD access)
{
    if (!sid) {
        return OwnedDescriptor();
    }
    LocalMemory descriptor = AllocateDescriptor();
    if (!descriptor) {
        return OwnedDescriptor();
    }
    LocalAcl acl = BuildOneEntryAcl(sid.Get(), access);
    // A list marked present but null would grant everyone full access, so an empty acl must stop
    // before this call.
    if (!acl || !SetSecurityDescriptorDacl(descriptor.Get(), TRUE, acl.Get(), FALSE)) {
        return OwnedDescriptor();
    }
    // These two results are not examined: AccessCheck refuses a descriptor
    // without owner and group, so a failure of either surfaces there.
    SetSecurityDescriptorGroup(descriptor.Get(), sid.Get(), FALSE);
    SetSecurityDescriptorOwner(descriptor.Get(), sid.Get(), FALSE);
    if (!IsValidSecurityDescriptor(descriptor.Get())) {
        return OwnedDescriptor();
    }
    // The descriptor points to the SID and the list instead of copying them; moving the owners
    // leaves those addresses valid.
    return OwnedDescriptor{std::move(sid), std::move(descriptor), std::move(acl)};
}

}  // namespace installsupport::internal
