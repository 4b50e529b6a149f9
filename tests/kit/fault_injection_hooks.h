// SPDX-License-Identifier: MIT
// What the patcher of the fault injection (fault_injection.cpp) shares with
// its platform stubs (fault_injection_stubs.cpp) and its shell object
// wrappers (fault_injection_com.cpp): the count of the armed thread's calls,
// and the hooks that the stubs and wrappers offer to the import table.
// Inside the kit only.
#pragma once

#include <windows.h>

#include <stddef.h>

#include "entry_table.h"

namespace kit_faults {

// The calling thread is the armed one, and no UncountedCalls holds it.
bool Counting();
// Counts a call of `name` when Counting(); true when it is the one to fail,
// which the run then names.
bool FailsNow(const char* name);

// Guard bytes past the end of the armed thread's counted allocations: a
// write past a block of the heap lands in the header of the next block,
// where it shows, if at all, only as a neighbour's size changed by the
// layout of the moment. The HeapAlloc stub allocates through
// GuardedAllocation; HeapFree hands every block to ReleaseGuard.
using HeapAllocation = LPVOID(WINAPI*)(HANDLE heap, DWORD flags, SIZE_T bytes);
LPVOID GuardedAllocation(HeapAllocation allocate, HANDLE heap, DWORD flags, SIZE_T bytes);
void ReleaseGuard(const void* block);

// A stub for the slots that import `name`; the slot's value goes to `real`,
// through which the stub calls on.
struct Hook {
    const char* name;
    ULONG_PTR stub;
    ULONG_PTR* real;
};

using Hooks = EntryTable<Hook>;

// The hook of the stub Faulty<Name>, which calls on through real<Name>.
#define FAULT_HOOK(Name)                                                 \
    {                                                                    \
#Name, reinterpret_cast < ULONG_PTR>(&Faulty##Name), &real##Name \
    }

Hooks PlatformHooks();
Hooks ComHooks();

}  // namespace kit_faults
