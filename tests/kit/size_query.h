// SPDX-License-Identifier: MIT
// The one boundary check for operations under the size-query convention: a
// call with (buffer, capacity) writes the value and its terminator when the
// capacity suffices, otherwise writes nothing and returns the capacity
// needed, terminator included. Every size-query test runs it; the variations
// of the convention that some operations follow are named parameters.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "guarded_buffer.h"

// (buffer, capacity) -> result; (null, 0) asks for the capacity needed.
using SizeQuery = std::function<int(wchar_t* buffer, int capacity)>;

enum class ShortCapacity {
    WritesNothing,             // every character stays as it was
    StoresEmptyString,         // a positive capacity gets the terminator at [0], nothing more
    StoresEmptyStringFromTwo,  // the same from a capacity of 2 on; 1 stays untouched
    StoresEmptyStringAlways    // the buffer holds one character at least, whatever the
                               // capacity, and gets the terminator at [0] at every one
};

enum class FillResult {
    Zero,   // a call with room returns 0
    Needed  // every call returns the query's answer
};

enum class ShortResult {
    Needed,  // a capacity too small returns the query's answer
    One      // a positive capacity too small returns 1; capacity 0 is the query
};

struct SizeQueryProtocol {
    ShortCapacity shortCapacity = ShortCapacity::WritesNothing;
    FillResult fillResult = FillResult::Zero;
    // The buffers the operation is handed: plain ones, or shaped like blocks
    // of the library's allocator for operations that read a block's room.
    GuardedBuffer::Shape shape = GuardedBuffer::Shape::Plain;
    ShortResult shortResult = ShortResult::Needed;
    // How many characters the query asks for beyond the capacity that holds
    // the value.
    int queryExcess = 0;
};

// GetProgramsFolder: the buffer holds the empty string before anything else.
inline constexpr SizeQueryProtocol kStoresEmptyFirst{ShortCapacity::StoresEmptyString};

// The release setting readers: they take the address of a buffer of the
// library's allocator and no capacity, store the empty string first, and
// always return the capacity needed (see ThroughBufferReference).
inline constexpr SizeQueryProtocol kReleaseSettingReader{
    ShortCapacity::StoresEmptyString, FillResult::Needed, GuardedBuffer::Shape::LibraryBlock};

// LoadResourceText: it asks for one character more than the value needs,
// returns that same size once it has written the value, 1 for a positive
// capacity that is too small (the buffer then holds the empty string), and
// never 0.
inline constexpr SizeQueryProtocol kOneMoreNeverZero{
    ShortCapacity::StoresEmptyString, FillResult::Needed, GuardedBuffer::Shape::Plain,
    ShortResult::One, 1};

// GetLanguageCode: the empty string first from a capacity of 2 on, and
// every call returns the code's capacity.
inline constexpr SizeQueryProtocol kLanguageCodeProtocol{ShortCapacity::StoresEmptyStringFromTwo,
                                                         FillResult::Needed};

// ReadLanguageFile: a buffer reference with a capacity; a buffer given
// holds one character at least and gets the empty string first whatever the
// capacity, and every call returns the value's capacity (see
// ThroughSizedReference).
inline constexpr SizeQueryProtocol kLanguageFileReader{ShortCapacity::StoresEmptyStringAlways,
                                                       FillResult::Needed};

// GetLanguageSetting: a buffer reference with a capacity, the empty string
// first from a capacity of 2 on, 0 once written.
inline constexpr SizeQueryProtocol kLanguageSettingProtocol{ShortCapacity::StoresEmptyStringFromTwo,
                                                            FillResult::Zero};

// Runs `operation` with (null, 0), then over guarded buffers that end at a
// no-access page and are filled with a sentinel: capacities 0 (plain buffers
// only: a block of the allocator has room for one at least; a buffer of one
// character where the protocol stores the empty string always), 1 (and 2 for
// a protocol that stores the empty string from 2 on) and needed - 1, which
// must return what `protocol.shortResult` says (the query's answer:
// `needed` + `protocol.queryExcess`) and leave the buffer as
// `protocol.shortCapacity` says, then needed and needed + 1, which must hold
// `value` and its terminator, return what `protocol.fillResult` says, and
// leave every character from index `needed` on untouched. `needed` is the
// value's length + 1 unless given: an operation may ask for more, one that
// works in place in the buffer, or one that counts the bytes of a UTF-8
// source. Returns one line per fault; none when the operation holds.
std::vector<std::string> SizeQueryFaults(const SizeQuery& operation, const std::wstring& value,
                                         const SizeQueryProtocol& protocol = {});
std::vector<std::string> SizeQueryFaults(const SizeQuery& operation, const std::wstring& value,
                                         int needed, const SizeQueryProtocol& protocol = {});

// A reader that takes a buffer reference, as a (buffer, capacity) operation:
// a null buffer becomes the null reference of the query, and the capacity is
// not passed on, since such a reader learns the room from the block itself.
SizeQuery ThroughBufferReference(std::function<int(wchar_t** value)> reader);

// A reader that takes a buffer reference and a capacity, as a (buffer,
// capacity) operation: a null buffer becomes the null reference of the
// query, and the capacity is passed on.
SizeQuery ThroughSizedReference(std::function<int(wchar_t** value, int capacity)> reader);
