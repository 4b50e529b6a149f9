// SPDX-License-Identifier: MIT
// How the shared directory's descriptor is made, opened to its tests: Wine
// stores no access list given to CreateDirectoryW, so the tests read the
// attributes on their way to the platform instead, and swap the owners of
// the parts to see the order in which they go back.
#pragma once

#include <windows.h>

#include "internal/owned.h"

namespace installsupport::internal {

// What Everyone may do in a shared directory and in the folders created
// below it: read, write and execute (generic), change the access list, read
// the descriptor, delete, and the specific rights 0x1FFF, of which 0x1FF are
// the nine a directory defines and 0x1E00 mean nothing for one. Neither
// taking ownership nor SYNCHRONIZE nor GENERIC_ALL.
constexpr DWORD kSharedDirectoryAccess =
    GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | WRITE_DAC | READ_CONTROL | DELETE | 0x1FFF;
static_assert(kSharedDirectoryAccess == 0xE0071FFF, "Everyone's access to a shared directory");

// An access list from SetEntriesInAclW (released with LocalFree) made of one
// explicit entry that sets `access` for the well-known group `sid`, with the
// inheritance flags given; empty on failure.
LocalAcl BuildWellKnownGroupAcl(PSID sid, DWORD access, DWORD inheritance);

// The security attributes of a directory open to Everyone, and the parts
// they rest on. The parts go back in the order they were obtained, the SID,
// the list, the descriptor (members end in the reverse order of their
// declaration): the list holds a copy of the SID, and nothing reads the
// list or the descriptor once the directory call has returned.
template <typename Sid, typename Acl, typename Descriptor>
struct BasicSharedDirectorySecurity {
    Descriptor descriptor;
    Acl acl;
    Sid sid;
    SECURITY_ATTRIBUTES attributes{};

    // Whether every step succeeded: only then do the attributes name the
    // descriptor.
    explicit operator bool() const { return attributes.lpSecurityDescriptor != nullptr; }
};
using SharedDirectorySecurity = BasicSharedDirectorySecurity<UniqueSid, LocalAcl, LocalMemory>;

// Everyone's SID; the list of BuildWellKnownGroupAcl that grants it
// kSharedDirectoryAccess, inherited by folders and not by files; a
// descriptor of AllocateDescriptor with that list present and not defaulted,
// and no owner, group or audit list; attributes that let no handle be
// inherited. When a step fails, the result holds what was obtained before it
// and tests false.
SharedDirectorySecurity BuildSharedDirectorySecurity();

}  // namespace installsupport::internal
