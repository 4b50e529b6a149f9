// SPDX-License-Identifier: MIT
// This program's own import address table: the library links statically,
// so its platform calls go through these slots, and a test may point one at
// a function of its own for a while.
#pragma once

#include <windows.h>

// Called for each slot imported by name, with the names of its DLL and its
// function; returning false ends the walk.
using ImportSlotVisitor = bool (*)(const char* dll, const char* function, ULONG_PTR* slot);

// Walks the import directory of this executable: for each DLL, the names of
// what is imported (OriginalFirstThunk) beside the slots the loader filled
// (FirstThunk). A DLL without the name list cannot be matched by name and is
// passed over. False when the program has no import directory.
bool VisitImportSlots(ImportSlotVisitor visit);

// Writes a slot, which the loader may have left read-only.
bool WriteImportSlot(ULONG_PTR* slot, ULONG_PTR value);

// Points every slot of this program that imports `function` at
// `replacement` while it lives, and puts the slots back when it goes. One at
// a time for a function (several functions may be redirected at once); the
// replacement calls on through original().
class RedirectedImport {
public:
    RedirectedImport(const char* function, ULONG_PTR replacement);
    RedirectedImport(const RedirectedImport&) = delete;
    RedirectedImport& operator=(const RedirectedImport&) = delete;
    ~RedirectedImport();

    // False when no slot imports the function, or one could not be written.
    bool active() const { return active_; }
    ULONG_PTR original() const { return original_; }

private:
    const char* function_;
    ULONG_PTR replacement_;
    bool active_ = false;
    ULONG_PTR original_ = 0;
};
