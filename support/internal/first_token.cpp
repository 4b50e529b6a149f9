// SPDX-License-Identifier: MIT
#include "internal/first_token.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <stdio.h>

#include "internal/file_presence.h"
#include "internal/first_token_scanner.h"
#include "internal/owned.h"

namespace installsupport::internal {

namespace {

constexpr DWORD kEverySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Waits between the tries of an open that met a sharing violation, doubling
// from 1 ms: 511 ms in all, far beyond the moment a replacement takes.
constexpr int kSharingRetries = 9;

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

UniqueHandle OpenSharedForReading(const wchar_t* path)
{
    DWORD wait = 1;
    for (int retry = 0;; ++retry) {
        UniqueHandle file(CreateFileW(path, GENERIC_READ, kEverySharing, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file || GetLastError() != ERROR_SHARING_VIOLATION || retry == kSharingRetries) {
            return file;
        }
        Sleep(wait);
        wait *= 2;
    }
}

// A text-mode stream over the open file: the runtime's descriptor takes the
// handle over, and the stream the descriptor. Null when either cannot be
// had; nothing is left open then.
FILE* OpenTextStream(UniqueHandle file)
{
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(file.Get()), _O_RDONLY | _O_TEXT);
    if (descriptor == -1) {
        return nullptr;
    }
    (void)file.Release();
    FILE* stream = _wfdopen(descriptor, L"r");
    if (stream == nullptr) {
        _close(descriptor);
    }
    return stream;
}

}  // namespace

// Character by character rather than through fwscanf: "%s" has no bound,
// means a narrow string in the standard mode of some runtimes, and one of
// them drops a leading 0xFF from the token it stores.
TextFileRead ReadFirstToken(const wchar_t* path, wchar_t* token, size_t capacity)
{
    token[0] = L'\0';
    if (path == nullptr) {
        return TextFileRead::kMissing;
    }
    UniqueHandle opened = OpenSharedForReading(path);
    if (!opened) {
        // A path too long for any file names none either.
        const DWORD error = GetLastError();
        return NamesNoFile(error) || error == ERROR_FILENAME_EXCED_RANGE
                   ? TextFileRead::kMissing
                   : TextFileRead::kUnreadable;
    }
    const UniqueCrtFile file(OpenTextStream(std::move(opened)));
    if (!file) {
        return TextFileRead::kUnreadable;
    }
    CrtTextFile text(file.Get());
    ScanFirstToken(text, token, capacity);
    // The stream ends a failed read as it ends the text: only its error
    // state tells them apart, and a token cut by one names nothing.
    if (ferror(file.Get())) {
        token[0] = L'\0';
        return TextFileRead::kUnreadable;
    }
    return TextFileRead::kRead;
}

}  // namespace installsupport::internal
