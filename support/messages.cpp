// SPDX-License-Identifier: MIT
#include <InstallSupport/messages.h>

#include <windows.h>

#include <wchar.h>

#include "internal/buffers.h"
#include "internal/owned.h"
#include "internal/size_query.h"

using installsupport::internal::AllocateBytes;
using installsupport::internal::ByteBuffer;
using installsupport::internal::LocalText;
using installsupport::internal::ProvideOneMoreThanNeeded;
using installsupport::internal::WideBuffer;

namespace {

constexpr wchar_t kInformationCaption[] = L"INFORMATION";
// Top-most and brought to the foreground, since an installer's window may
// cover it; the single OK button is MB_OK (0). No owner: the library knows
// no window of its caller's.
constexpr UINT kInformationStyle = MB_TOPMOST | MB_SETFOREGROUND | MB_ICONINFORMATION | MB_OK;
static_assert(kInformationStyle == 0x50040, "the information box's style");

constexpr DWORD kSystemTextFlags =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
static_assert(kSystemTextFlags == 0x1300, "the system text flags");
constexpr DWORD kUserDefaultLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
static_assert(kUserDefaultLanguage == 0x400, "LANG_USER_DEFAULT");

// The work buffer of a loaded string, terminator included: longer strings
// are cut to their first 4159 units.
constexpr int kWorkCapacity = 4160;
constexpr UINT kStoredCodePage = 1252;
// String tables number their strings with 16 bits. LoadStringW keeps only
// the low 16 bits of a larger number and would load another string.
constexpr long long kLargestStringNumber = 0xFFFF;

// The longest text of DescribeCode's format, that of the largest code
// (%lu writes at most ten digits, %08lX always eight), and its terminator.
constexpr size_t kCodeTextCapacity =
    sizeof L"System error 4294967295 (0xFFFFFFFF)" / sizeof(wchar_t);

struct CodeText {
    wchar_t text[kCodeTextCapacity];
};

CodeText DescribeCode(DWORD code)
{
    CodeText described{};
    // Every code's text fits, so the count returned tells nothing.
    (void)swprintf(described.text, kCodeTextCapacity, L"System error %lu (0x%08lX)",
                   static_cast<unsigned long>(code), static_cast<unsigned long>(code));
    return described;
}

struct WorkBuffer {
    wchar_t text[kWorkCapacity];
};

// The string as the module stores it, cut to the work buffer; the empty text
// when the module holds no string of that number.
void LoadStoredString(long long number, HINSTANCE module, WorkBuffer& work)
{
    // LoadStringW leaves the buffer as it was when there is no such string.
    work.text[0] = L'\0';
    if (number < 0 || number > kLargestStringNumber) {
        return;
    }
    LoadStringW(module, static_cast<UINT>(number), work.text, kWorkCapacity);
}

// A loaded string in its UTF-8 form, the bytes that the stored units stand
// for. Its length and its text are decoded from the same bytes, so they
// agree even for a string that the work buffer cut.
struct StoredBytes {
    ByteBuffer bytes;
    int count = 0;
    // Set when the memory for the bytes could not be had: the string then
    // has no bytes, as a missing one.
    bool memoryMissing = false;
};

StoredBytes LoadStoredBytes(long long number, HINSTANCE module)
{
    WorkBuffer work;
    LoadStoredString(number, module, work);

    // The text is converted without its terminator, which the decoding
    // adds of its own: a converter handed a text that ends inside a UTF-8
    // sequence may take the terminator into that sequence (Wine's does), and
    // the caller would get no end to the text.
    const int units = static_cast<int>(wcslen(work.text));

    // Each stored unit goes back to its byte of code page 1252; the bytes are
    // the text's UTF-8 form.
    StoredBytes stored;
    const int count = units > 0 ? WideCharToMultiByte(kStoredCodePage, 0, work.text, units, nullptr,
                                                      0, nullptr, nullptr)
                                : 0;
    if (count <= 0) {
        return stored;
    }
    stored.bytes = ByteBuffer(AllocateBytes(static_cast<size_t>(count)));
    if (!stored.bytes) {
        stored.memoryMissing = true;
        return stored;
    }
    stored.count = count;
    WideCharToMultiByte(kStoredCodePage, 0, work.text, units, stored.bytes.Get(), count, nullptr,
                        nullptr);
    return stored;
}

int DecodedLength(const StoredBytes& stored)
{
    return stored.count > 0
               ? MultiByteToWideChar(CP_UTF8, 0, stored.bytes.Get(), stored.count, nullptr, 0)
               : 0;
}

// Decodes the bytes into `room` characters, the terminator included, which
// hold the decoded length and the terminator; the characters written before
// the terminator.
int DecodeInto(const StoredBytes& stored, wchar_t* text, int room)
{
    // Room for the terminator alone comes from a length query that failed
    // over bytes that are there. A capacity of 0 would make the conversion
    // that query again, whose answer is the units it needs, not the units it
    // wrote: the terminator would go that far past the buffer.
    const int written =
        stored.count > 0 && room > 1
            ? MultiByteToWideChar(CP_UTF8, 0, stored.bytes.Get(), stored.count, text, room - 1)
            : 0;
    text[written] = L'\0';
    return written;
}

// The decoded string of `module` in a buffer of the library's, for a window
// text; an empty owner when the memory for its bytes or its text cannot be
// had, so that the window keeps the text it has.
WideBuffer LoadedText(int stringId, HINSTANCE module, int offset)
{
    const StoredBytes stored = LoadStoredBytes(static_cast<long long>(stringId) + offset, module);
    if (stored.memoryMissing) {
        return WideBuffer();
    }
    const int length = DecodedLength(stored);
    WideBuffer text(AllocateWide(static_cast<unsigned int>(length + 1)));
    if (text) {
        DecodeInto(stored, text.Get(), length + 1);
    }
    return text;
}

}  // namespace

int ShowInformation(const wchar_t* text)
{
    const int result = MessageBoxW(nullptr, text, kInformationCaption, kInformationStyle);
    // A box that could not be shown gives 0 on Windows; Wine passes on the
    // -1 of the dialog that failed, which a caller would take for a button.
    return result > 0 ? result : 0;
}

void ShowSystemError(DWORD code)
{
    LocalText text;
    const DWORD length = FormatMessageW(kSystemTextFlags, nullptr, code, kUserDefaultLanguage,
                                        reinterpret_cast<wchar_t*>(text.Receive()), 0, nullptr);
    // Without a text the platform allocates no buffer: the code itself is
    // all there is to show.
    if (length == 0) {
        ShowInformation(DescribeCode(code).text);
        return;
    }
    ShowInformation(text.Get());
}

int SetDialogItemText(const wchar_t* text, HINSTANCE, HWND dialog, int itemId)
{
    return SetWindowTextW(GetDlgItem(dialog, itemId), text);
}

int LoadResourceText(int stringId, HINSTANCE module, int offset, wchar_t* buffer, int capacity)
{
    // Bytes that cannot be had load as the empty text, as a missing string.
    const StoredBytes stored = LoadStoredBytes(static_cast<long long>(stringId) + offset, module);
    const int length = DecodedLength(stored);
    return ProvideOneMoreThanNeeded(
        length + 1, buffer, capacity,
        [&stored](wchar_t* text, int room) { return DecodeInto(stored, text, room) + 1; });
}

void SetDialogItemResourceText(int stringId, HINSTANCE module, HWND dialog, int itemId, int offset)
{
    const WideBuffer text = LoadedText(stringId, module, offset);
    if (text) {
        SetWindowTextW(GetDlgItem(dialog, itemId), text.Get());
    }
}

void SetWindowResourceText(int stringId, HINSTANCE module, HWND window, int offset)
{
    const WideBuffer text = LoadedText(stringId, module, offset);
    if (text) {
        SetWindowTextW(window, text.Get());
    }
}
