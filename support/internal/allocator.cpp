// SPDX-License-Identifier: MIT
// The one allocator behind every buffer that the library hands out or that
// a caller sizes after a query: the process heap, with the block header of
// wide_block.h in front of wide buffers.
#include "internal/buffers.h"

#include <windows.h>

#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include "internal/wide_block.h"

using installsupport::internal::StampWideBlock;
using installsupport::internal::WideBlockHeader;
using installsupport::internal::WideBlockStart;

wchar_t* AllocateWide(unsigned int characters)
{
    const size_t count = characters > 0 ? characters : 1;
    // Where size_t is no wider than the count (i686), a count near 2^31
    // would wrap the byte size to a tiny block whose header still promised
    // the full count; a wider size_t carries every count.
    if constexpr (sizeof(size_t) <= sizeof(unsigned int)) {
        if (count > (SIZE_MAX - sizeof(WideBlockHeader)) / sizeof(wchar_t)) {
            return nullptr;
        }
    }
    auto* block = static_cast<unsigned char*>(HeapAlloc(
        GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(WideBlockHeader) + count * sizeof(wchar_t)));
    if (block == nullptr) {
        return nullptr;
    }
    auto* buffer = reinterpret_cast<wchar_t*>(block + sizeof(WideBlockHeader));
    StampWideBlock(buffer, count);
    return buffer;
}

void FreeWide(wchar_t** buffer)
{
    if (buffer == nullptr || *buffer == nullptr) {
        return;
    }
    HeapFree(GetProcessHeap(), 0, WideBlockStart(*buffer));
    *buffer = nullptr;
}

void FreeBytes(char** buffer)
{
    if (buffer == nullptr || *buffer == nullptr) {
        return;
    }
    HeapFree(GetProcessHeap(), 0, *buffer);
    *buffer = nullptr;
}

// NOLINTNEXTLINE(cert-dcl50-cpp): the public interface is C-style and fixes this signature.
wchar_t* JoinWide(unsigned int count, ...)
{
    va_list arguments;
    va_start(arguments, count);
    va_list again;
    va_copy(again, arguments);

    // A total that the allocator's count cannot carry gets no buffer, rather
    // than a short one that the parts would overrun. It is checked part by
    // part: on i686 the same long part handed over often enough would wrap
    // the sum itself.
    size_t total = 0;
    bool fits = true;
    for (unsigned int i = 0; i < count && fits; ++i) {
        // va_start set the list up. Where a va_list is a plain pointer, as on
        // x86_64 Windows, the analyzer takes the pointer's value for the
        // list's place and then finds that place never set.
        // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): see above.
        const wchar_t* part = va_arg(arguments, const wchar_t*);
        const size_t length = part != nullptr ? wcslen(part) : 0;
        fits = length < UINT_MAX - total;
        total += length;
    }
    va_end(arguments);

    wchar_t* joined = fits ? AllocateWide(static_cast<unsigned int>(total + 1)) : nullptr;
    if (joined == nullptr) {
        va_end(again);
        return nullptr;
    }
    wchar_t* end = joined;
    for (unsigned int i = 0; i < count; ++i) {
        const wchar_t* part = va_arg(again, const wchar_t*);
        if (part != nullptr) {
            const size_t length = wcslen(part);
            memcpy(end, part, length * sizeof(wchar_t));
            end += length;
        }
    }
    va_end(again);
    *end = L'\0';
    return joined;
}

namespace installsupport::internal {

char* AllocateBytes(size_t count)
{
    return static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count));
}

}  // namespace installsupport::internal
