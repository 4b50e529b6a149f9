// SPDX-License-Identifier: MIT
// A static table handed out whole, to be walked with a range for: the hooks
// that the fault injection's stubs offer, the rows of its loop.
#pragma once

#include <stddef.h>

template <typename Entry>
struct EntryTable {
    const Entry* first;
    size_t count;
    const Entry* begin() const { return first; }
    const Entry* end() const { return first + count; }
};

template <typename Entry, size_t Count>
EntryTable<Entry> TableOf(const Entry (&table)[Count])
{
    return EntryTable<Entry>{table, Count};
}
