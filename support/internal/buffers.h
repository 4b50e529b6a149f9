// SPDX-License-Identifier: MIT
// The library's own allocator, and owners of what it hands out. The four
// functions belong to the public interface and are declared for users in
// layout.h; the library's code reaches them here, so that no role depends
// on the layout role for memory. Both declarations must name the same
// functions: layout.cpp sees both, where any difference is an error.
#pragma once

#include <stddef.h>
#include <wchar.h>

#include "internal/owned.h"

wchar_t* AllocateWide(unsigned int characters);
void FreeWide(wchar_t** buffer);
void FreeBytes(char** buffer);
wchar_t* JoinWide(unsigned int count, ...);

namespace installsupport::internal {

// A zero-filled byte buffer of `count` bytes that FreeBytes releases; null
// when that many cannot be had.
char* AllocateBytes(size_t count);

namespace owned_detail {
inline void ReleaseWide(wchar_t* buffer)
{
    FreeWide(&buffer);
}
inline void ReleaseBytes(char* buffer)
{
    FreeBytes(&buffer);
}
}  // namespace owned_detail

// Buffers from AllocateWide / JoinWide and from ReadWholeFile.
using WideBuffer = Owned<wchar_t*, owned_detail::ReleaseWide, owned_detail::IsNull<wchar_t*>>;
using ByteBuffer = Owned<char*, owned_detail::ReleaseBytes, owned_detail::IsNull<char*>>;

// A buffer of the library's own holding a copy of `text` (empty for null),
// for a value that is worked on in place or must outlive its source.
inline WideBuffer CopyWide(const wchar_t* text)
{
    return WideBuffer(JoinWide(1, text));
}

}  // namespace installsupport::internal
