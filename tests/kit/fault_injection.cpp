// SPDX-License-Identifier: MIT
// The patcher of the fault injection: the count of the armed thread's calls,
// and the import table's slots swapped for the platform stubs and the shell
// object wrappers while an InjectedFaults object lives.
#include "fault_injection.h"

#include <windows.h>

#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "fault_injection_hooks.h"
#include "import_table.h"

namespace {

// The thread whose calls count; 0 while nothing is armed. The stubs run on
// every thread that calls through the table (a box watcher's, COM's), and
// pass those calls through.
std::atomic<DWORD> armedThread{0};
int failAt = 0;
int calls = 0;
int uncounted = 0;
const char* failed = nullptr;
int failedOccurrence = 0;

// The armed thread's calls so far by name, so that a row can tell the first
// allocation of an operation from its second. Fixed storage: counting
// allocates nothing from the heaps that the tests count.
struct NameCount {
    const char* name;
    int count;
};
constexpr int kMostNames = 128;
NameCount nameCounts[kMostNames];
int namesCounted = 0;

// The calls of `name` so far, this one included; 0 once the table is full.
int CountByName(const char* name)
{
    for (int at = 0; at < namesCounted; ++at) {
        if (strcmp(nameCounts[at].name, name) == 0) {
            return ++nameCounts[at].count;
        }
    }
    if (namesCounted == kMostNames) {
        return 0;
    }
    nameCounts[namesCounted++] = NameCount{name, 1};
    return 1;
}

// The guarded blocks held, in fixed storage: an operation holds a few dozen
// blocks at most. A block freed on another thread is looked up too, so the
// list has a lock of its own.
constexpr SIZE_T kGuardBytes = 32;
constexpr unsigned char kGuardFill = 0xFD;
struct GuardedBlock {
    const void* start;
    const unsigned char* end;  // the first guard byte
};
constexpr int kMostGuardedBlocks = 1024;
GuardedBlock guarded[kMostGuardedBlocks];
int guardedCount = 0;
int writtenPast = 0;
SRWLOCK guardLock = SRWLOCK_INIT;

bool GuardHolds(const GuardedBlock& block)
{
    for (SIZE_T i = 0; i < kGuardBytes; ++i) {
        if (block.end[i] != kGuardFill) {
            return false;
        }
    }
    return true;
}

// The blocks freed with a changed guard, and those held with one.
int BlocksWrittenPast()
{
    AcquireSRWLockExclusive(&guardLock);
    int count = writtenPast;
    for (int i = 0; i < guardedCount; ++i) {
        count += GuardHolds(guarded[i]) ? 0 : 1;
    }
    ReleaseSRWLockExclusive(&guardLock);
    return count;
}

}  // namespace

namespace kit_faults {

// No running thread has the id 0, so nothing counts while armedThread is 0. The thread is compared
// first: other threads stop there and do not read the plain, unsynchronised counters.
bool Counting()
{
    return armedThread.load() == GetCurrentThreadId() && uncounted == 0;
}

bool FailsNow(const char* name)
{
    if (!Counting()) {
        return false;
    }
    ++calls;
    const int occurrence = CountByName(name);
    if (calls != failAt) {
        return false;
    }
    failed = name;
    failedOccurrence = occurrence;
    return true;
}

LPVOID GuardedAllocation(HeapAllocation allocate, HANDLE heap, DWORD flags, SIZE_T bytes)
{
    // A size that leaves no room for the guard goes to the heap as it is.
    if (bytes > static_cast<SIZE_T>(-1) - kGuardBytes) {
        return allocate(heap, flags, bytes);
    }
    auto* block = static_cast<unsigned char*>(allocate(heap, flags, bytes + kGuardBytes));
    if (block == nullptr) {
        return nullptr;
    }
    memset(block + bytes, kGuardFill, kGuardBytes);
    AcquireSRWLockExclusive(&guardLock);
    // Past the list's room a block goes unguarded.
    if (guardedCount < kMostGuardedBlocks) {
        guarded[guardedCount++] = GuardedBlock{block, block + bytes};
    }
    ReleaseSRWLockExclusive(&guardLock);
    return block;
}

void ReleaseGuard(const void* block)
{
    AcquireSRWLockExclusive(&guardLock);
    for (int i = 0; i < guardedCount; ++i) {
        if (guarded[i].start == block) {
            writtenPast += GuardHolds(guarded[i]) ? 0 : 1;
            guarded[i] = guarded[--guardedCount];
            break;
        }
    }
    ReleaseSRWLockExclusive(&guardLock);
}

}  // namespace kit_faults

namespace {

using kit_faults::Hook;
using kit_faults::Hooks;

// The platform stubs' hooks, then the shell wrappers', each with its place
// in that order, which is its place in hookMet; until `visit` answers false.
template <typename Visit>
void VisitHooks(Visit visit)
{
    const Hooks tables[] = {kit_faults::PlatformHooks(), kit_faults::ComHooks()};
    int place = 0;
    for (const Hooks& hooks : tables) {
        for (const Hook& hook : hooks) {
            if (!visit(hook, place++)) {
                return;
            }
        }
    }
}

struct FoundHook {
    const Hook* hook = nullptr;
    int place = 0;
};

FoundHook FindHook(const char* name)
{
    FoundHook found;
    VisitHooks([&found, name](const Hook& hook, int place) {
        if (strcmp(hook.name, name) != 0) {
            return true;
        }
        found = FoundHook{&hook, place};
        return false;
    });
    return found;
}

int HookCount()
{
    int count = 0;
    VisitHooks([&count](const Hook&, int) {
        ++count;
        return true;
    });
    return count;
}

// The entries swapped, to be put back, and the hooks that met a slot in the
// last patching of the table: fixed storage, so that patching allocates
// nothing from the heaps that the tests count.
struct Patch {
    ULONG_PTR* slot;
    ULONG_PTR original;
};
// The limit on swapped slots, not on functions: a function imported through two slots takes two
// entries.
constexpr int kMostPatches = 256;
Patch patches[kMostPatches];
int patchCount = 0;

constexpr int kMostHooks = 128;
bool hookMet[kMostHooks];

// Set when a slot could not be swapped or the patch list is full: the table
// is then put back whole.
bool patchFailed = false;

bool PatchSlot(const char*, const char* function, ULONG_PTR* slot)
{
    const FoundHook found = FindHook(function);
    if (found.hook == nullptr) {
        return true;
    }
    hookMet[found.place] = true;
    if (patchCount == kMostPatches) {
        patchFailed = true;
        return false;
    }
    *found.hook->real = *slot;
    patches[patchCount++] = Patch{slot, *slot};
    if (!WriteImportSlot(slot, found.hook->stub)) {
        patchFailed = true;
        return false;
    }
    return true;
}

bool PatchImportTable()
{
    // A hook with no place to note it in could pass unmet.
    if (HookCount() > kMostHooks) {
        return false;
    }
    patchFailed = false;
    for (bool& met : hookMet) {
        met = false;
    }
    return VisitImportSlots(PatchSlot) && !patchFailed;
}

// Goes backwards, so that a slot recorded twice would end with its oldest value. The count falls
// to 0 on the way, which leaves the list ready for the next InjectedFaults and makes a second call
// do nothing.
void RestoreImportTable()
{
    while (patchCount > 0) {
        const Patch& patch = patches[--patchCount];
        WriteImportSlot(patch.slot, patch.original);
    }
}

}  // namespace

InjectedFaults::InjectedFaults(int failAtCall)
{
    failAt = failAtCall;
    calls = 0;
    uncounted = 0;
    failed = nullptr;
    failedOccurrence = 0;
    namesCounted = 0;
    guardedCount = 0;
    writtenPast = 0;
    patched_ = PatchImportTable();
    armedThread.store(GetCurrentThreadId());
}

InjectedFaults::~InjectedFaults()
{
    armedThread.store(0);
    RestoreImportTable();
    // What is still held is freed past the table, unchecked.
    AcquireSRWLockExclusive(&guardLock);
    guardedCount = 0;
    ReleaseSRWLockExclusive(&guardLock);
}

FaultRun InjectedFaults::run() const
{
    FaultRun seen;
    seen.calls = calls;
    seen.failed = failed;
    seen.occurrence = failedOccurrence;
    seen.writtenPast = BlocksWrittenPast();
    return seen;
}

// To be used on the armed thread, which is the one that reads the depth. Within the scope the
// stubs still run but pass each call on, so a test can prepare or check something without shifting
// the numbers of the operation's calls.
UncountedCalls::UncountedCalls()
{
    ++uncounted;
}

UncountedCalls::~UncountedCalls()
{
    --uncounted;
}

std::vector<std::string> HooksWithoutImport()
{
    {
        const InjectedFaults patching(0);
    }
    std::vector<std::string> unmet;
    VisitHooks([&unmet](const Hook& hook, int place) {
        if (!hookMet[place]) {
            unmet.emplace_back(hook.name);
        }
        return true;
    });
    return unmet;
}
