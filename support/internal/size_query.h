// SPDX-License-Identifier: MIT
// The size-query convention, written once for both sides: the provider,
// which answers a caller's query, and the library's own caller, which
// queries, allocates and fills. The convention: an operation that fills a
// caller's buffer takes it with its capacity in characters, writes the value
// and gives 0 when the capacity suffices, and otherwise writes nothing and
// gives the capacity needed, terminator included. The departures of single
// operations are the named variations below.
#pragma once

#include <windows.h>

#include <limits.h>
#include <stddef.h>
#include <string.h>
#include <wchar.h>

#include <utility>

#include "internal/buffers.h"
#include "internal/wide_block.h"

namespace installsupport::internal {

// The provider side.

// A value of `length` characters by the convention. A value too long for an
// int capacity is never written, and gives INT_MAX, which no caller's
// capacity can exceed.
inline int ProvideText(const wchar_t* value, size_t length, wchar_t* buffer, int capacity)
{
    if (length >= static_cast<size_t>(INT_MAX)) {
        return INT_MAX;
    }
    const int needed = static_cast<int>(length) + 1;
    if (buffer == nullptr || capacity < needed) {
        return needed;
    }
    memcpy(buffer, value, length * sizeof(wchar_t));
    buffer[length] = L'\0';
    return 0;
}

// Works a value out in the caller's buffer from a whole copy of the source.
using WorkInPlace = void (*)(const wchar_t* source, wchar_t* buffer);

// GetInstallRoot's departure: the value is worked out inside the caller's
// buffer from a whole copy of `source`, so the capacity needed is the
// source's length + 1, whatever the value comes to.
inline int ProvideWorkedText(const wchar_t* source, size_t length, wchar_t* buffer, int capacity,
                             WorkInPlace work)
{
    if (length >= static_cast<size_t>(INT_MAX)) {
        return INT_MAX;
    }
    const int needed = static_cast<int>(length) + 1;
    if (buffer == nullptr || capacity < needed) {
        return needed;
    }
    work(source, buffer);
    return 0;
}

// GetProgramsFolder's departure, its first step: with a positive capacity
// the buffer holds the empty string before anything else, so a buffer that
// turns out too small is left empty rather than untouched.
inline void StoreEmptyText(wchar_t* buffer, int capacity)
{
    if (buffer != nullptr && capacity > 0) {
        buffer[0] = L'\0';
    }
}

// The first step of GetLanguageCode and GetLanguageSetting: the empty string
// goes in only from a capacity of 2 on; a buffer of one character is left
// as it was.
inline void StoreEmptyTextFromTwo(wchar_t* buffer, int capacity)
{
    if (buffer != nullptr && capacity >= 2) {
        buffer[0] = L'\0';
    }
}

// GetLanguageCode's and ReadLanguageFile's departure: the value is written
// when the capacity reaches it, and every call gives the capacity needed,
// written or not. Their values are short (a language code, or the value of
// a token of at most 49 characters), so the capacity always fits an int.
inline int ProvideReportedText(const wchar_t* value, size_t length, wchar_t* buffer, int capacity)
{
    const int needed = static_cast<int>(length) + 1;
    if (buffer != nullptr && capacity >= needed) {
        memcpy(buffer, value, length * sizeof(wchar_t));
        buffer[length] = L'\0';
    }
    return needed;
}

// The release setting readers' departure: no capacity, and the argument is
// either null or the address of the caller's buffer pointer. The buffer
// holds the empty string before anything else; the result is the capacity
// needed whether a buffer was given or not. ReadLanguageFile, which takes a
// capacity as well, empties the buffer first the same way, whatever the
// capacity.
inline void StoreEmptyValue(wchar_t** value)
{
    if (value != nullptr && *value != nullptr) {
        (*value)[0] = L'\0';
    }
}

// Whether `needed` characters fit the buffer of a reader's caller. The size
// comes from the header that AllocateWide writes in front of the block, since
// the caller passes none; a value that grew after the query does not fit.
inline bool ValueFits(wchar_t* const* value, size_t needed)
{
    return value != nullptr && *value != nullptr && needed <= WideBlockCapacity(*value);
}

// LoadResourceText's departure: the answer is never 0. Capacity 0 is the
// query, answered with one more than the `needed` characters (terminator
// included) that the value takes. A buffer that takes the value gets it from
// write(buffer, capacity), which gives the characters it wrote, terminator
// included (0 when it could not); the answer is that count + 1, the query's
// answer again. A smaller capacity, or no buffer, gets 1, and a positive
// capacity the empty string, so that a caller who ignores the answer still
// finds a terminated text.
template <typename Write>
int ProvideOneMoreThanNeeded(int needed, wchar_t* buffer, int capacity, Write&& write)
{
    if (capacity == 0) {
        return needed + 1;
    }
    if (buffer == nullptr || capacity < needed) {
        StoreEmptyText(buffer, capacity);
        return 1;
    }
    return write(buffer, capacity) + 1;
}

// The caller side. A query is anything called as query(buffer, capacity)
// that follows the convention; a reader, read(value), follows the readers'.

// How often a value that keeps growing between the query and the fill is
// asked for again before the caller makes do with the empty string.
constexpr int kQueryAttempts = 4;

// Every caller side below hands back an empty owner, holding no buffer, when
// the memory for the value cannot be had; the caller then gives its own
// failure result.

// One query and one fill, for a value that cannot change between the two
// (the module path, the Programs folder). The buffer holds the value, or the
// empty string when the fill found it too small after all.
template <typename Query>
WideBuffer QueryText(Query&& query)
{
    const int needed = query(nullptr, 0);
    WideBuffer text(AllocateWide(static_cast<unsigned int>(needed > 0 ? needed : 1)));
    if (text && needed > 0) {
        query(text.Get(), needed);
    }
    return text;
}

// A text and the count that its last fill reported.
struct ReportedText {
    WideBuffer text;
    int needed = 0;
};

// The one grow-and-retry loop: a fill that `filled` does not accept reported
// a value that grew since the query, and is tried again with a buffer of the
// size it reported, up to kQueryAttempts fills. Then the text is the empty
// string, and without a value: no text at all when its memory could not be
// had.
template <typename Query, typename Filled>
ReportedText QueryUntilFilled(Query&& query, Filled&& filled)
{
    int needed = query(nullptr, 0);
    for (int attempt = 0; attempt < kQueryAttempts && needed > 0; ++attempt) {
        WideBuffer text(AllocateWide(static_cast<unsigned int>(needed)));
        if (!text) {
            return {};
        }
        const int reported = query(text.Get(), needed);
        if (filled(reported, needed)) {
            return {std::move(text), reported};
        }
        needed = reported;
    }
    return {WideBuffer(AllocateWide(1)), 0};
}

// For a value that can change between the query and the fill (environment
// variables, registry values), by the convention: a fill that held the
// value gives 0. The buffer holds the value, or the empty string when there
// is none or it never held still.
template <typename Query>
WideBuffer QueryChangingText(Query&& query)
{
    return QueryUntilFilled(query, [](int reported, int) { return reported == 0; }).text;
}

// An environment value holds at most 32,767 characters: with its terminator,
// no value needs more room than this. Wine's GetEnvironmentVariableW keeps
// only the low 16 bits of the size it is handed, so a caller's room of 65537
// would pass for 1; the platform is never handed more than this.
constexpr int kEnvironmentValueCapacity = 32768;

// Only asked for a capacity that holds a value, one character at least.
inline DWORD EnvironmentRoom(int capacity)
{
    return static_cast<DWORD>(capacity < kEnvironmentValueCapacity ? capacity
                                                                   : kEnvironmentValueCapacity);
}

// GetEnvironmentVariableW by the convention, the one adaptation of it: the
// platform gives the capacity needed, terminator included, for a buffer that
// is too small, but the length without it for one that held the value, and
// 0 for a variable that is not set. Not set gives 0 to the query and to
// every fill, and the buffer is then not handed to the platform at all, so
// that whatever the caller put there stays as it was.
inline int ProvideEnvironmentText(const wchar_t* name, wchar_t* buffer, int capacity)
{
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) {
        return 0;
    }
    if (buffer == nullptr || capacity < 0 || static_cast<DWORD>(capacity) < needed) {
        return static_cast<int>(needed);
    }
    const DWORD room = EnvironmentRoom(capacity);
    const DWORD filled = GetEnvironmentVariableW(name, buffer, room);
    // Another thread may have set a longer value since the query; the
    // platform then reports the new size instead of a length.
    if (filled >= room) {
        return static_cast<int>(filled);
    }
    // Or removed it: the answer 0 still leaves a terminated value.
    if (filled == 0) {
        buffer[0] = L'\0';
    }
    return 0;
}

// The environment as a changing text: another thread may set the variable
// between the query and the fill. The buffer holds the value, or the empty
// string when the variable is not set.
inline WideBuffer QueryEnvironmentText(const wchar_t* name)
{
    return QueryChangingText([name](wchar_t* buffer, int capacity) {
        return ProvideEnvironmentText(name, buffer, capacity);
    });
}

// One query and one fill by the readers' protocol. A fill that does not
// confirm the query (another size, or a value announced and none delivered)
// read settings that changed or could not be read in between: an empty
// string there would pass for settings without the value, so the caller
// gets no buffer at all, as when the memory cannot be had. So does a read
// that left a last-error value: the file was there and could not be read
// whole, and its absent value is no value of the release's.
template <typename Reader>
WideBuffer QueryValue(Reader&& read)
{
    const int needed = read(nullptr);
    if (::GetLastError() != ERROR_SUCCESS) {
        return WideBuffer();
    }
    WideBuffer value(AllocateWide(static_cast<unsigned int>(needed)));
    if (!value) {
        return value;
    }
    wchar_t* buffer = value.Get();
    const int filled = read(&buffer);
    if (::GetLastError() != ERROR_SUCCESS || filled != needed ||
        (needed > 1) != (buffer[0] != L'\0')) {
        return WideBuffer();
    }
    return value;
}

// A value taken from a query that reports the capacity needed on every call
// (GetLanguageCode, ReadLanguageFile), with that capacity: 0 when there is no
// value, and the text is then empty. A fill that reports no more than it was
// given held the value.
template <typename Query>
ReportedText QueryReportedText(Query&& query)
{
    return QueryUntilFilled(query, [](int reported, int capacity) { return reported <= capacity; });
}

}  // namespace installsupport::internal
