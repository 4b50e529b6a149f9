// _wfopen as the files are read everywhere, not the _s form that MSVC would
// otherwise insist on.
#define _CRT_SECURE_NO_WARNINGS

#include "internal/first_token.h"

#include <stdio.h>

#include "internal/owned.h"

namespace installsupport::internal {

namespace {

// The white space of single-byte text: blank, tab, line feed, vertical tab,
// form feed and carriage return. Fixed here rather than taken from the C
// runtime's classification, which differs between runtimes and locales
// (some count the no-break space).
bool IsWhiteSpace(wint_t character)
{
    return character == L' ' || (character >= L'\t' && character <= L'\r');
}

}  // namespace

// Character by character rather than through fwscanf: "%s" has no bound,
// means a narrow string in the standard mode of some runtimes, and one of
// them drops a leading 0xFF from the token it stores.
void ReadFirstToken(const wchar_t* path, wchar_t* token, size_t capacity)
{
    token[0] = L'\0';
    if (path == nullptr) {
        return;
    }
    const UniqueCrtFile file(_wfopen(path, L"r"));
    if (!file) {
        return;
    }
    wint_t character = fgetwc(file.Get());
    while (character != WEOF && IsWhiteSpace(character)) {
        character = fgetwc(file.Get());
    }
    size_t length = 0;
    while (character != WEOF && !IsWhiteSpace(character)) {
        if (length == capacity - 1) {
            token[0] = L'\0';
            return;
        }
        token[length++] = static_cast<wchar_t>(character);
        character = fgetwc(file.Get());
    }
    token[length] = L'\0';
}

}  // namespace installsupport::internal
