// SPDX-License-Identifier: MIT
// Heap blocks whose end is watched. The heap rounds a block up and leaves
// the rest as padding, so a write a few bytes past a block's size lands
// there unseen. While a CheckedHeapTails lives, every block that this
// program's own code takes through HeapAlloc (the library's allocator among
// it) gets a tail of known bytes past its size, which its HeapFree checks.
#pragma once

#include <stddef.h>

#include "import_table.h"

class CheckedHeapTails {
public:
    CheckedHeapTails();
    CheckedHeapTails(const CheckedHeapTails&) = delete;
    CheckedHeapTails& operator=(const CheckedHeapTails&) = delete;
    // The blocks still held are checked here; they are freed later as the
    // heap's own, tail and all.
    ~CheckedHeapTails();

    // False when HeapAlloc or HeapFree has no slot in this program.
    bool active() const { return allocations_.active() && releases_.active(); }
    // Blocks checked at their release so far, and those written past.
    size_t checked() const;
    size_t overrun() const;
    // The size of the last block written past; 0 when none was.
    size_t overrunSize() const;

private:
    RedirectedImport allocations_;
    RedirectedImport releases_;
};
