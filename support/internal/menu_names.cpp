// SPDX-License-Identifier: MIT
#include "internal/menu_names.h"

#include <wchar.h>

namespace installsupport::internal {

namespace {

bool HasText(const wchar_t* text)
{
    return text != nullptr && text[0] != L'\0';
}

// The letters of the reserved device names, and whether a port digit
// follows them.
struct DeviceStem {
    wchar_t letters[4];
    bool takesPort;
};
constexpr DeviceStem kDeviceStems[] = {{L"CON", false}, {L"PRN", false}, {L"AUX", false},
                                       {L"NUL", false}, {L"COM", true},  {L"LPT", true}};
// The console's input and output, reserved in every folder as the devices
// are: a folder of such a name is made, but the shell cannot list it, so the
// remover could never take it away.
constexpr const wchar_t* kConsoleNames[] = {L"CONIN$", L"CONOUT$"};

// Case aside as the C runtime compares in the "C" locale that the library
// runs in: ASCII letters alone fold, on every host alike.
bool BeginsWithLetters(const wchar_t* name, const wchar_t* letters, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        wchar_t character = name[i];
        if (character >= L'a' && character <= L'z') {
            character = static_cast<wchar_t>(character - (L'a' - L'A'));
        }
        if (character != letters[i]) {
            return false;
        }
    }
    return true;
}

bool IsConsoleName(const wchar_t* stem, size_t length)
{
    for (const wchar_t* console : kConsoleNames) {
        if (wcslen(console) == length && BeginsWithLetters(stem, console, length)) {
            return true;
        }
    }
    return false;
}

// The platform counts the superscript digits as port numbers too.
bool IsPortDigit(wchar_t digit)
{
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
           digit == L'\u00B3';
}

// A part's length, counted no further than one past the longest path: a
// path with a longer part is too long whatever the other parts hold.
size_t BoundedLength(const wchar_t* text)
{
    size_t length = 0;
    while (text != nullptr && length <= kLongestPath && text[length] != L'\0') {
        ++length;
    }
    return length;
}

// The first `length` characters of `text` without the separators that
// close them.
size_t WithoutClosingSeparators(const wchar_t* text, size_t length)
{
    while (length > 0 && IsSeparator(text[length - 1])) {
        --length;
    }
    return length;
}

wchar_t* Append(wchar_t* end, const wchar_t* text)
{
    while (text != nullptr && *text != L'\0') {
        *end++ = *text++;
    }
    return end;
}

constexpr wchar_t kLinkExtension[] = L".lnk";
constexpr size_t kLinkExtensionLength = sizeof kLinkExtension / sizeof kLinkExtension[0] - 1;

}  // namespace

// A folder or link of such a name opens the device instead.
bool IsReservedDeviceName(const wchar_t* name, size_t length)
{
    size_t stem = 0;
    while (stem < length && name[stem] != L'.') {
        ++stem;
    }
    while (stem > 0 && name[stem - 1] == L' ') {
        --stem;
    }
    if (IsConsoleName(name, stem)) {
        return true;
    }
    const bool port = stem == 4;
    if ((stem != 3 && !port) || (port && !IsPortDigit(name[3]))) {
        return false;
    }
    for (const DeviceStem& device : kDeviceStems) {
        if (device.takesPort == port && BeginsWithLetters(name, device.letters, 3)) {
            return true;
        }
    }
    return false;
}

// The platform drops a trailing dot or blank, so "Rel " would name another
// product's "Rel"; "." and ".." climb; a colon would put a link into an
// alternate stream of a stray file on NTFS; the other characters are
// refused. The callers hand it one character at least: a component between
// two separators, or a file name that ends in ".lnk".
bool IsAcceptableName(const wchar_t* name, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (name[i] < 32 || wcschr(L"<>:\"/\\|?*", name[i]) != nullptr) {
            return false;
        }
    }
    const wchar_t last = name[length - 1];
    return last != L'.' && last != L' ' && !IsReservedDeviceName(name, length);
}

// A Start Menu folder path below the Programs folder, as the release
// settings name it: no name may lead out of the Start Menu or to a folder
// the platform trims to another one.
bool IsAcceptableFolderPath(const wchar_t* path)
{
    if (path == nullptr) {
        return true;
    }
    const wchar_t* component = path;
    for (const wchar_t* at = path;; ++at) {
        if (!IsSeparator(*at) && *at != L'\0') {
            continue;
        }
        const auto length = static_cast<size_t>(at - component);
        if (length > 0 && !IsAcceptableName(component, length)) {
            return false;
        }
        if (*at == L'\0') {
            return true;
        }
        component = at + 1;
    }
}

// A subfolder is appended to the Programs folder as it stands: without a
// separator first, "Old\New\" would name "<Programs>Old\New", a folder
// beside the Programs folder.
bool IsAcceptableSubfolder(const wchar_t* subfolder)
{
    if (!HasText(subfolder)) {
        return true;
    }
    return IsSeparator(subfolder[0]) && IsAcceptableFolderPath(subfolder);
}

bool IsShortEnoughFolder(const wchar_t* path)
{
    const size_t length = BoundedLength(path);
    // Separators alone past the platform's longest path still make it too
    // long to name anything.
    return length <= kLongestPath && WithoutClosingSeparators(path, length) <= kLongestFolderPath;
}

// An empty folder name gives "<Programs>\", one of separators only
// "<Programs>\/": the same length, closing separators aside, is the same
// folder, since the path begins with the Programs folder.
bool NamesProgramsFolder(const wchar_t* programs, const wchar_t* path)
{
    const size_t length = path != nullptr ? wcslen(path) : 0;
    const size_t programsLength = programs != nullptr ? wcslen(programs) : 0;
    return WithoutClosingSeparators(path, length) == programsLength;
}

// The link object does not always refuse a longer target (Wine's keeps an
// empty path and reports success), nor an empty one: a link saved with an
// empty or cut target would start nothing, or something else, so the
// caller refuses both by this length.
size_t TargetLength(const wchar_t* target)
{
    size_t length = target != nullptr ? wcslen(target) : 0;
    if (length >= 2 && target[0] == L'"' && target[length - 1] == L'"') {
        length -= 2;
    }
    return length;
}

bool MeasureLinkPath(const LinkPathParts& parts, size_t& length)
{
    // Each part counts at most kLongestPath + 1, so the sums cannot wrap.
    const size_t programs = BoundedLength(parts.programs);
    const size_t subfolder = BoundedLength(parts.subfolder);
    // The link's folder is <programs><subfolder> without the separators
    // that close it; a subfolder of separators alone closes the Programs
    // folder itself.
    const size_t closedSubfolder = WithoutClosingSeparators(parts.subfolder, subfolder);
    const size_t folder = closedSubfolder > 0 ? programs + closedSubfolder
                                              : WithoutClosingSeparators(parts.programs, programs);
    length = programs + subfolder + 1 + BoundedLength(parts.linkName) + kLinkExtensionLength;
    if (HasText(parts.suffix)) {
        length += 1 + BoundedLength(parts.suffix);
    }
    return length <= kLongestLinkPath && folder <= kLongestFolderPath;
}

// The file name is checked as it stands in the path: its stem, which
// decides a device name, may end in the suffix, after the blank, or at the
// extension's dot.
bool WriteLinkPath(const LinkPathParts& parts, wchar_t* path)
{
    if (!IsAcceptableSubfolder(parts.subfolder)) {
        return false;
    }
    wchar_t* end = Append(Append(path, parts.programs), parts.subfolder);
    *end++ = L'\\';
    wchar_t* const fileName = end;
    end = Append(end, parts.linkName);
    if (HasText(parts.suffix)) {
        *end++ = L' ';
        end = Append(end, parts.suffix);
    }
    end = Append(end, kLinkExtension);
    *end = L'\0';
    return IsAcceptableName(fileName, static_cast<size_t>(end - fileName));
}

}  // namespace installsupport::internal
