// SPDX-License-Identifier: MIT
// Security identifiers, and the access lists and descriptors built from
// them: the descriptor that the administrator test checks a token against,
// and the SID and the bare descriptor that the shared directory's own
// parts (shared_directory_security.h) start from.
#pragma once

#include <windows.h>

#include "internal/owned.h"

namespace installsupport::internal {

// BUILTIN\Administrators (S-1-5-32-544) and Everyone (S-1-1-0), from
// AllocateAndInitializeSid; empty when that fails.
UniqueSid AllocateAdministratorsSid();
UniqueSid AllocateEveryoneSid();

// An access list's header and one access-allowed entry, whose last field is
// the first DWORD of the SID that the entry holds.
constexpr DWORD kOneEntryAclFixedSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);

// The size of an access list that holds exactly one access-allowed entry for
// the SID.
DWORD OneEntryAclSize(PSID sid);

// A zero-filled access list from LocalAlloc of OneEntryAclSize, holding one
// access-allowed entry that grants `access` to the SID; empty on failure.
LocalAcl BuildOneEntryAcl(PSID sid, DWORD access);

// A zero-filled descriptor of SECURITY_DESCRIPTOR_MIN_LENGTH bytes from
// LocalAlloc, initialised; empty on failure.
LocalMemory AllocateDescriptor();

// A descriptor together with the SID and the access list it points to,
// released in the members' reverse order: the list, the descriptor, then
// the SID. Nothing reads the descriptor once the list has gone.
struct OwnedDescriptor {
    UniqueSid sid;
    LocalMemory descriptor;
    LocalAcl acl;

    PSECURITY_DESCRIPTOR Get() const { return descriptor.Get(); }
    explicit operator bool() const { return static_cast<bool>(descriptor); }
};

// A descriptor whose access list grants `access` to the SID alone, and which
// names the SID as its owner and group; it has passed
// IsValidSecurityDescriptor. Empty when the SID is, or when a step fails.
OwnedDescriptor BuildOneEntryDescriptor(UniqueSid sid, DWORD access);

}  // namespace installsupport::internal
