// SPDX-License-Identifier: MIT
#include "balance.h"

#include <windows.h>

namespace {

constexpr ULONG_PTR kHandleStep = 4;
constexpr DWORD kMostHeaps = 64;

}  // namespace

long long CountOpenHandles(unsigned long freeValuesPastTheLast)
{
    long long open = 0;
    ULONG_PTR free = 0;
    // An open handle resets the run of free values, so gaps shorter than the margin are crossed.
    // With a margin of 2 and handles 4 and 12 open, 8 is free, 12 resets the run, 16 and 20 end
    // it, and the answer is 2.
    for (ULONG_PTR value = kHandleStep; free < freeValuesPastTheLast; value += kHandleStep) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++open;
            free = 0;
        } else {
            ++free;
        }
    }
    return open;
}

ResourceCount MeasureHeaps()
{
    ResourceCount count;
    // A fixed array: a container would allocate from a heap being counted.
    HANDLE heaps[kMostHeaps];
    const DWORD total = GetProcessHeaps(kMostHeaps, heaps);
    for (DWORD i = 0; i < total && i < kMostHeaps; ++i) {
        // Without the lock, another thread could change the heap mid-walk.
        if (!HeapLock(heaps[i])) {
            continue;
        }
        // The zeroed entry matters: a null lpData makes HeapWalk start at the heap's beginning,
        // and each call then continues from the entry before.
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                count.heapBytes += static_cast<long long>(entry.cbData);
                ++count.heapBlocks;
            }
        }
        HeapUnlock(heaps[i]);
    }
    return count;
}

ResourceCount CountResources(unsigned long freeValuesPastTheLast)
{
    ResourceCount count = MeasureHeaps();
    count.handles = CountOpenHandles(freeValuesPastTheLast);
    return count;
}

ResourceCount ResourcesLeftBehind(const std::function<void()>& operation, int repetitions)
{
    operation();
    const ResourceCount before = CountResources();
    for (int i = 0; i < repetitions; ++i) {
        operation();
    }
    const ResourceCount after = CountResources();
    ResourceCount left;
    left.handles = after.handles - before.handles;
    left.heapBytes = after.heapBytes - before.heapBytes;
    left.heapBlocks = after.heapBlocks - before.heapBlocks;
    return left;
}
