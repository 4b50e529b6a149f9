// SPDX-License-Identifier: MIT
// What an operation leaves behind in the process: open handles and busy
// heap blocks, counted before and after a run of repetitions.
#pragma once

#include <stddef.h>

#include <functional>

struct ResourceCount {
    long long handles = 0;
    long long heapBytes = 0;
    long long heapBlocks = 0;
};

// Both Windows and Wine hand out a free slot of the handle table before they
// grow it, so every open handle, and any handle opened between two counts,
// lies below the highest one in use plus a little: the probe stops after
// this many free values in a row past the last open one.
constexpr unsigned long kFreeValuesPastTheLast = 1024;

// The handles open in this process, found by probing handle values, since
// GetProcessHandleCount answers 0 on Wine. Each probe asks the platform, so
// a caller that counts often and opens only a few handles in between may
// pass a smaller margin.
long long CountOpenHandles(unsigned long freeValuesPastTheLast = kFreeValuesPastTheLast);

// The busy blocks of every heap of the process and the bytes they hold: the
// process heap, from which the library allocates, and the C runtime's, which
// is a heap of its own on Wine and with older runtimes.
ResourceCount MeasureHeaps();

// Handles and heaps together.
ResourceCount CountResources(unsigned long freeValuesPastTheLast = kFreeValuesPastTheLast);

// Runs `operation` once, so that what it and the runtime allocate on first
// use is already there, then `repetitions` more times, and returns what those
// repetitions left behind: the count after them minus the count before.
ResourceCount ResourcesLeftBehind(const std::function<void()>& operation, int repetitions);
