// Owners of the buffers that the library's own allocator hands out. They sit
// above both the owners and the layout role, so that owned.h depends on no
// role of the library.
#pragma once

#include "layout.h"

#include "internal/owned.h"

namespace installsupport::internal {

namespace owned_detail {
inline void ReleaseWide(wchar_t* buffer) { FreeWide(&buffer); }
inline void ReleaseBytes(char* buffer) { FreeBytes(&buffer); }
}  // namespace owned_detail

// Buffers from AllocateWide / JoinWide and from ReadWholeFile.
using WideBuffer = Owned<wchar_t*, owned_detail::ReleaseWide, owned_detail::IsNull<wchar_t*>>;
using ByteBuffer = Owned<char*, owned_detail::ReleaseBytes, owned_detail::IsNull<char*>>;

}  // namespace installsupport::internal
