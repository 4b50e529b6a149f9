// SPDX-License-Identifier: MIT
#include <InstallSupport/shared_directory.h>

#include <windows.h>
#include <aclapi.h>

#include "shared_directory_security.h"

#include "internal/security_descriptor.h"

// The shared directory's own descriptor parts live with it, not with the
// other descriptors: the programs link those for the administrator test, and
// an object file linked for any of its functions brings every import of its
// own (SetEntriesInAclW here) into the program.
namespace installsupport::internal {

LocalAcl BuildWellKnownGroupAcl(PSID sid, DWORD access, DWORD inheritance)
{
    EXPLICIT_ACCESS_W entry{};
    entry.grfAccessPermissions = access;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = inheritance;
    entry.Trustee.pMultipleTrustee = nullptr;
    entry.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = static_cast<wchar_t*>(sid);
    LocalAcl acl;
    if (SetEntriesInAclW(1, &entry, nullptr, acl.Receive()) != ERROR_SUCCESS) {
        return LocalAcl();
    }
    return acl;
}

SharedDirectorySecurity BuildSharedDirectorySecurity()
{
    SharedDirectorySecurity security;
    security.sid = AllocateEveryoneSid();
    if (!security.sid) {
        return security;
    }
    security.acl =
        BuildWellKnownGroupAcl(security.sid.Get(), kSharedDirectoryAccess, CONTAINER_INHERIT_ACE);
    if (!security.acl) {
        return security;
    }
    security.descriptor = AllocateDescriptor();
    if (!security.descriptor ||
        !SetSecurityDescriptorDacl(security.descriptor.Get(), TRUE, security.acl.Get(), FALSE)) {
        return security;
    }
    security.attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
    security.attributes.lpSecurityDescriptor = security.descriptor.Get();
    security.attributes.bInheritHandle = FALSE;
    return security;
}

}  // namespace installsupport::internal

using installsupport::internal::BuildSharedDirectorySecurity;
using installsupport::internal::SharedDirectorySecurity;

int CreateSharedDirectory(const wchar_t* path)
{
    if (path == nullptr) {
        return 0;
    }
    // Released when the call has returned: the SID, the list, the descriptor.
    SharedDirectorySecurity security = BuildSharedDirectorySecurity();
    if (security) {
        // The result is not examined: the operation tells its caller nothing.
        CreateDirectoryW(path, &security.attributes);
    }
    return 0;
}
