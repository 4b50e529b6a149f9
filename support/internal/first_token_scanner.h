// SPDX-License-Identifier: MIT
// The first token of a small single-byte text, whatever holds the text: the
// rule of first_token.h apart from the C runtime's files, so that it builds
// on any host. The token is the run of characters other than white space
// (blank, tab, line feed, vertical tab, form feed, carriage return) that
// follows any leading white space; the scanner reads no further than the
// character after it.
#pragma once

#include <stddef.h>

namespace installsupport::internal {

// The characters of a text, one for each byte, taken one at a time.
class ByteSource {
public:
    // Stores the next character in `character`; false once the text has
    // ended.
    virtual bool Next(wchar_t& character) = 0;

protected:
    ByteSource() = default;
    ByteSource(const ByteSource&) = default;
    ByteSource& operator=(const ByteSource&) = default;
    ~ByteSource() = default;
};

// Bytes in memory, each the character of its value (0 to 255); it keeps
// count of what was taken from it.
class MemoryBytes final : public ByteSource {
public:
    MemoryBytes(const unsigned char* bytes, size_t count) : bytes_(bytes), count_(count) {}
    bool Next(wchar_t& character) override;
    size_t Taken() const { return taken_; }

private:
    const unsigned char* bytes_;
    size_t count_;
    size_t taken_ = 0;
};

// Stores the first token of `source` in `token`, which has room for
// `capacity` characters, the terminator included (at least 2). The token is
// empty when the text holds none, and when its first token is longer than
// capacity - 1 characters: a longer token is not taken in part, since its
// first characters could name something that the whole token does not. A
// zero byte in the token ends it as a string.
void ScanFirstToken(ByteSource& source, wchar_t* token, size_t capacity);

}  // namespace installsupport::internal
