// SPDX-License-Identifier: MIT
#include "heap_tails.h"

#include <windows.h>

#include <stdint.h>
#include <string.h>

namespace {

// Bytes that no operation has a reason to write, past each block.
constexpr size_t kTailBytes = 16;
constexpr unsigned char kTailByte = 0xFD;

struct WatchedBlock {
    unsigned char* start;
    SIZE_T size;
};

// The blocks handed out and not yet freed: fixed storage, so that watching
// allocates nothing of its own. A block past the last place goes out
// without a tail.
constexpr size_t kMostBlocks = 1024;

struct Watch {
    ULONG_PTR realAlloc = 0;
    ULONG_PTR realFree = 0;
    WatchedBlock blocks[kMostBlocks];
    size_t held = 0;
    size_t checked = 0;
    size_t overrun = 0;
    size_t overrunSize = 0;
};
Watch watch;

void Check(const WatchedBlock& block)
{
    ++watch.checked;
    for (size_t at = 0; at < kTailBytes; ++at) {
        if (block.start[block.size + at] != kTailByte) {
            ++watch.overrun;
            watch.overrunSize = block.size;
            return;
        }
    }
}

LPVOID WINAPI AllocateWithTail(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    const auto realAlloc = reinterpret_cast<decltype(&HeapAlloc)>(watch.realAlloc);
    if (watch.held == kMostBlocks || bytes > SIZE_MAX - kTailBytes) {
        return realAlloc(heap, flags, bytes);
    }
    auto* start = static_cast<unsigned char*>(realAlloc(heap, flags, bytes + kTailBytes));
    if (start != nullptr) {
        memset(start + bytes, kTailByte, kTailBytes);
        watch.blocks[watch.held++] = WatchedBlock{start, bytes};
    }
    return start;
}

BOOL WINAPI FreeAfterCheck(HANDLE heap, DWORD flags, LPVOID block)
{
    for (size_t at = watch.held; at > 0; --at) {
        if (watch.blocks[at - 1].start == block) {
            Check(watch.blocks[at - 1]);
            watch.blocks[at - 1] = watch.blocks[--watch.held];
            break;
        }
    }
    return reinterpret_cast<decltype(&HeapFree)>(watch.realFree)(heap, flags, block);
}

}  // namespace

// Between the swap of a slot and the note of its original, nothing of this
// thread allocates, and the tests that watch allocate on no other thread.
CheckedHeapTails::CheckedHeapTails()
    : allocations_("HeapAlloc", reinterpret_cast<ULONG_PTR>(&AllocateWithTail)),
      releases_("HeapFree", reinterpret_cast<ULONG_PTR>(&FreeAfterCheck))
{
    watch.realAlloc = allocations_.original();
    watch.realFree = releases_.original();
    watch.held = 0;
    watch.checked = 0;
    watch.overrun = 0;
    watch.overrunSize = 0;
}

CheckedHeapTails::~CheckedHeapTails()
{
    for (size_t at = 0; at < watch.held; ++at) {
        Check(watch.blocks[at]);
    }
    watch.held = 0;
}

size_t CheckedHeapTails::checked() const
{
    return watch.checked;
}

size_t CheckedHeapTails::overrun() const
{
    return watch.overrun;
}

size_t CheckedHeapTails::overrunSize() const
{
    return watch.overrunSize;
}
