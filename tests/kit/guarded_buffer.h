// A wide buffer that ends exactly where a no-access page begins, so that a
// write one character past its end faults at once.
#pragma once

#include <stddef.h>
#include <wchar.h>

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

private:
    void* region_ = nullptr;
    wchar_t* characters_ = nullptr;
    size_t capacity_ = 0;
};
