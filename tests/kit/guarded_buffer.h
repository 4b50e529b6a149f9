// SPDX-License-Identifier: MIT
// A wide buffer that ends exactly where a no-access page begins, so that a
// write one character past its end faults at once.
#pragma once

#include <stddef.h>
#include <wchar.h>

#include <string>

// A noncharacter: no reader has a reason to write it, so a character that
// still holds it after a call was not written.
inline constexpr wchar_t kSentinel = 0xFDD0;

class GuardedBuffer {
public:
    enum class Shape { Plain, LibraryBlock };

    // Plain: `characters` characters ending at the guard page.
    // LibraryBlock: the same, preceded by the header that AllocateWide writes,
    // so that the library treats it as a buffer of its own allocator.
    explicit GuardedBuffer(size_t characters, Shape shape = Shape::Plain);
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    ~GuardedBuffer();

    wchar_t* data() const { return characters_; }
    // Address of a pointer to the buffer, for the release setting readers.
    wchar_t** reference() { return &characters_; }
    size_t capacity() const { return capacity_; }
    // Fills every character with `sentinel`.
    void Fill(wchar_t sentinel);
    // Every character from `from` on still holds `sentinel`.
    bool Holds(wchar_t sentinel, size_t from = 0) const;
    // The string at the start of the buffer; false when no terminator lies
    // within the capacity.
    bool TerminatedText(std::wstring& text) const;

private:
    void* region_ = nullptr;
    wchar_t* characters_ = nullptr;
    size_t capacity_ = 0;
};
