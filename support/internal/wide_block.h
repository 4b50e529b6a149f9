// SPDX-License-Identifier: MIT
// How AllocateWide lays out a block: a small header in front of the
// characters records their number, so that the release setting readers can
// tell how much room a caller's buffer really has. Internal to the library
// (and its tests, which build guarded blocks of the same shape).
#pragma once

#include <stddef.h>
#include <string.h>
#include <wchar.h>

namespace installsupport::internal {

struct WideBlockHeader {
    size_t characters;
    size_t check;  // characters ^ kWideBlockMagic: a cheap sign of a foreign buffer
};

constexpr size_t kWideBlockMagic = static_cast<size_t>(0x57494445u);

// The header may sit at any address (a guarded test buffer ends exactly at a
// page), so it is copied rather than dereferenced in place.
inline void* WideBlockStart(wchar_t* characters)
{
    return reinterpret_cast<unsigned char*>(characters) - sizeof(WideBlockHeader);
}

inline void StampWideBlock(wchar_t* characters, size_t count)
{
    const WideBlockHeader header{count, count ^ kWideBlockMagic};
    memcpy(WideBlockStart(characters), &header, sizeof header);
}

// The number of characters of a block from AllocateWide; 1 (room for the
// terminator only) for a buffer that does not carry the header.
inline size_t WideBlockCapacity(wchar_t* characters)
{
    WideBlockHeader header;
    memcpy(&header, WideBlockStart(characters), sizeof header);
    return (header.characters ^ kWideBlockMagic) == header.check ? header.characters : 1;
}

}  // namespace installsupport::internal
