// SPDX-License-Identifier: MIT
#include "internal/first_token_scanner.h"

namespace installsupport::internal {

namespace {

// The white space of single-byte text: blank, tab, line feed, vertical tab,
// form feed and carriage return. Fixed here rather than taken from the C
// runtime's classification, which differs between runtimes and locales
// (some count the no-break space).
bool IsWhiteSpace(wchar_t character)
{
    return character == L' ' || (character >= L'\t' && character <= L'\r');
}

}  // namespace

bool MemoryBytes::Next(wchar_t& character)
{
    if (taken_ == count_) {
        return false;
    }
    character = static_cast<wchar_t>(bytes_[taken_++]);
    return true;
}

void ScanFirstToken(ByteSource& source, wchar_t* token, size_t capacity)
{
    token[0] = L'\0';
    wchar_t character = L'\0';
    bool more = source.Next(character);
    while (more && IsWhiteSpace(character)) {
        more = source.Next(character);
    }
    size_t length = 0;
    while (more && !IsWhiteSpace(character)) {
        if (length == capacity - 1) {
            token[0] = L'\0';
            return;
        }
        token[length++] = character;
        more = source.Next(character);
    }
    token[length] = L'\0';
}

}  // namespace installsupport::internal
