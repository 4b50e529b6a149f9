// The format is built here with a width, so nothing read can pass the buffer.
#define _CRT_SECURE_NO_WARNINGS

#include "internal/first_token.h"

#include <stdio.h>
#include <wctype.h>

#include "internal/owned.h"

namespace installsupport::internal {

void ReadFirstToken(const wchar_t* path, wchar_t* token, size_t capacity)
{
    token[0] = L'\0';
    if (path == nullptr) {
        return;
    }
    // "%<width>ls": %s alone has no bound, and it names a narrow string in
    // the C runtime's standard mode; the l makes it wide in both modes.
    wchar_t format[16];
    swprintf(format, sizeof format / sizeof format[0], L"%%%uls",
             static_cast<unsigned int>(capacity - 1));
    const UniqueCrtFile file(_wfopen(path, L"r"));
    if (!file) {
        return;
    }
    if (fwscanf(file.Get(), format, token) != 1) {
        token[0] = L'\0';
        return;
    }
    // The width stops the read without saying why: a token that goes on past
    // it is followed by another character that is not white space.
    const wint_t next = fgetwc(file.Get());
    if (next != WEOF && !iswspace(next)) {
        token[0] = L'\0';
    }
}

}  // namespace installsupport::internal
