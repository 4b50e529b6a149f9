// SPDX-License-Identifier: MIT
#include "import_table.h"

#include <string.h>

bool VisitImportSlots(ImportSlotVisitor visit)
{
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return false;
    }
    const auto* module =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
    for (; module->Name != 0; ++module) {
        if (module->OriginalFirstThunk == 0) {
            continue;
        }
        const char* dll = reinterpret_cast<const char*>(base + module->Name);
        const auto* names =
            reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        // The two arrays run in parallel, so both pointers must advance together, also past
        // ordinal entries.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            auto* slot = reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
            if (!visit(dll, reinterpret_cast<const char*>(byName->Name), slot)) {
                return true;
            }
        }
    }
    return true;
}

bool WriteImportSlot(ULONG_PTR* slot, ULONG_PTR value)
{
    DWORD previous = 0;
    // The old protection comes back after the write, so the page ends as the loader left it.
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous)) {
        return false;
    }
    *slot = value;
    DWORD ignored = 0;
    VirtualProtect(slot, sizeof *slot, previous, &ignored);
    return true;
}

namespace {

// What the walk of a redirection looks for and writes; a walk's visitor has
// no context of its own.
struct Redirection {
    const char* function = nullptr;
    ULONG_PTR from = 0;
    ULONG_PTR to = 0;
    int slots = 0;
    bool failed = false;
};
Redirection redirection;

bool Redirect(const char*, const char* function, ULONG_PTR* slot)
{
    // Comparing the address too means that only slots holding the expected value change, both when
    // redirecting and when restoring.
    if (strcmp(function, redirection.function) != 0 || *slot != redirection.from) {
        return true;
    }
    redirection.failed = redirection.failed || !WriteImportSlot(slot, redirection.to);
    ++redirection.slots;
    return true;
}

// Swaps each slot of `function` that holds `from` for `to`; the number of
// slots swapped, or -1 when one could not be written.
int SwapSlots(const char* function, ULONG_PTR from, ULONG_PTR to)
{
    // Starts every walk with slots at 0 and failed at false, so no earlier result leaks in.
    redirection = Redirection{function, from, to};
    if (!VisitImportSlots(Redirect) || redirection.failed) {
        return -1;
    }
    return redirection.slots;
}

bool FindOriginal(const char*, const char* function, ULONG_PTR* slot)
{
    if (strcmp(function, redirection.function) != 0) {
        return true;
    }
    redirection.from = *slot;
    return false;
}

}  // namespace

RedirectedImport::RedirectedImport(const char* function, ULONG_PTR replacement)
    : function_(function), replacement_(replacement)
{
    redirection = Redirection{function};
    VisitImportSlots(FindOriginal);
    original_ = redirection.from;
    // No matching slot leaves original_ at 0 and the object inactive.
    active_ = original_ != 0 && SwapSlots(function, original_, replacement) > 0;
}

RedirectedImport::~RedirectedImport()
{
    // Tests original_ and not active_, so slots swapped before a failed write are put back as
    // well.
    if (original_ != 0) {
        SwapSlots(function_, replacement_, original_);
    }
}
