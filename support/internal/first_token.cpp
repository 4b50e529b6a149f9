// _wfopen as the files are read everywhere, not the _s form that MSVC would
// otherwise insist on.
#define _CRT_SECURE_NO_WARNINGS

#include "internal/first_token.h"

#include <stdio.h>

#include "internal/first_token_scanner.h"
#include "internal/owned.h"

namespace installsupport::internal {

namespace {

// A file as the C runtime's wide stdio reads it in text mode: each byte one
// character, the text ending at a Ctrl-Z byte.
class CrtTextFile final : public ByteSource {
public:
    explicit CrtTextFile(FILE* file) : file_(file) {}
    bool Next(wchar_t& character) override
    {
        const wint_t read = fgetwc(file_);
        if (read == WEOF) {
            return false;
        }
        character = static_cast<wchar_t>(read);
        return true;
    }

private:
    FILE* file_;
};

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
    CrtTextFile text(file.Get());
    ScanFirstToken(text, token, capacity);
}

}  // namespace installsupport::internal
