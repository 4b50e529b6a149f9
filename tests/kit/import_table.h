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
