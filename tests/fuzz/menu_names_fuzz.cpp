// SPDX-License-Identifier: MIT
// The naming rule of Start Menu folders and links against a plain
// statement of it, written from docs/shortcuts.md ("Names that are
// refused") over UTF-16 units, whatever the host's wchar_t is.
//
// An input is UTF-16 units (little-endian pairs; an odd last byte is
// dropped) split at zero units into the Programs folder, the subfolder, the
// link's name and its suffix; a part that the input does not reach is null.
// Every part is tried alone as a name, a folder path, a subfolder and a
// link's target, each in a heap block of exactly its length, so that a read
// past it is reported; the first two, joined, as a removal's path below the
// Programs folder; the four compose a link's path in a block of exactly the
// length that the rule measured, so that a write past it is reported too. The
// longest path that the platform takes, 32,767 characters, is tried by the
// table of tests/roles/rules_test.cpp: paths that long here would make every
// input cost a hundred ordinary ones.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disagreement.h"
#include "internal/menu_names.h"

namespace rule = installsupport::internal;

namespace {

// ------------------------------------------------------ the plain statement

constexpr size_t kLongestPath = 32767;
// A link's path, and its folder's without the closing separators.
constexpr size_t kLongestLinkPath = 259;
constexpr size_t kLongestFolderPath = 246;

bool IsSeparator(char16_t unit)
{
    return unit == u'\\' || unit == u'/';
}

bool IsRefusedCharacter(char16_t unit)
{
    const std::u16string_view refused = u"<>:\"/\\|?*";
    return unit < 0x20 || refused.find(unit) != std::u16string_view::npos;
}

char16_t AsciiUpper(char16_t unit)
{
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// The device names that Windows reserves, written out.
const char16_t* const kDeviceNames[] = {
    u"CON",       u"PRN",       u"AUX",       u"NUL",    u"COM0", u"COM1", u"COM2",
    u"COM3",      u"COM4",      u"COM5",      u"COM6",   u"COM7", u"COM8", u"COM9",
    u"COM\u00B9", u"COM\u00B2", u"COM\u00B3", u"LPT0",   u"LPT1", u"LPT2", u"LPT3",
    u"LPT4",      u"LPT5",      u"LPT6",      u"LPT7",   u"LPT8", u"LPT9", u"LPT\u00B9",
    u"LPT\u00B2", u"LPT\u00B3", u"CONIN$",    u"CONOUT$"};

// One of them in any case of its ASCII letters, also with an extension or
// blanks before it.
bool IsDeviceName(const std::u16string& name)
{
    std::u16string stem = name.substr(0, name.find(u'.'));
    while (!stem.empty() && stem.back() == u' ') {
        stem.pop_back();
    }
    for (char16_t& unit : stem) {
        unit = AsciiUpper(unit);
    }
    for (const char16_t* device : kDeviceNames) {
        if (stem == device) {
            return true;
        }
    }
    return false;
}

// Not empty, none of the refused characters, not ending in a dot or a blank
// (which also rules out "." and ".."), not a device name.
bool IsAcceptableName(const std::u16string& name)
{
    if (name.empty() || name.back() == u'.' || name.back() == u' ') {
        return false;
    }
    for (const char16_t unit : name) {
        if (IsRefusedCharacter(unit)) {
            return false;
        }
    }
    return !IsDeviceName(name);
}

std::vector<std::u16string> Components(const std::u16string& path)
{
    std::vector<std::u16string> components(1);
    for (const char16_t unit : path) {
        if (IsSeparator(unit)) {
            components.emplace_back();
        } else {
            components.back() += unit;
        }
    }
    return components;
}

// Every component between backslashes or slashes is an acceptable name;
// empty ones are only separators.
bool IsAcceptableFolderPath(const std::u16string& path)
{
    for (const std::u16string& component : Components(path)) {
        if (!component.empty() && !IsAcceptableName(component)) {
            return false;
        }
    }
    return true;
}

bool IsAcceptableSubfolder(const std::u16string& subfolder)
{
    return subfolder.empty() || (IsSeparator(subfolder[0]) && IsAcceptableFolderPath(subfolder));
}

// A folder's path is short enough when, without its closing separators, it
// is no longer than a link's folder may be, and with them no longer than
// the platform takes.
bool IsShortEnoughFolder(const std::u16string& path)
{
    size_t length = path.size();
    while (length > 0 && IsSeparator(path[length - 1])) {
        --length;
    }
    return length <= kLongestFolderPath && path.size() <= kLongestPath;
}

// The Programs folder and what follows it name the Programs folder itself
// when what follows is separators alone, or nothing. A Programs folder that
// ends in a separator of its own (only a drive's root would) never matches:
// the closing separators trimmed take its own as well.
bool NamesProgramsFolder(const std::u16string& programs, const std::u16string& tail)
{
    const bool closed = !programs.empty() && IsSeparator(programs.back());
    return !closed && tail.find_first_not_of(u"\\/") == std::u16string::npos;
}

// A target without one pair of quotes that enclose it.
size_t TargetLength(const std::u16string& target)
{
    const bool quoted = target.size() >= 2 && target.front() == u'"' && target.back() == u'"';
    return quoted ? target.size() - 2 : target.size();
}

// <Programs><subfolder>\<name>[ <suffix>].lnk, when the link's path and its
// folder's (<Programs><subfolder>) are short enough, and the subfolder and
// the file name keep the rule.
struct PlainLinkPath {
    std::u16string path;
    bool fits;
    bool composed;
};

PlainLinkPath LinkPath(const std::u16string& programs, const std::u16string& subfolder,
                       const std::u16string& linkName, const std::u16string& suffix)
{
    const std::u16string fileName = linkName + (suffix.empty() ? u"" : u" " + suffix) + u".lnk";
    const std::u16string path = programs + subfolder + u"\\" + fileName;
    const bool fits = path.size() <= kLongestLinkPath && IsShortEnoughFolder(programs + subfolder);
    return {path, fits, fits && IsAcceptableSubfolder(subfolder) && IsAcceptableName(fileName)};
}

// ------------------------------------------------------------- the input

struct Input {
    const uint8_t* data;
    size_t size;
};

// A part as the rule takes it: the same units as wchar_t, in a heap block
// of exactly the units given and, for the text forms, the terminator.
std::vector<wchar_t> Wide(const std::u16string& text, bool terminated)
{
    std::vector<wchar_t> wide(text.size() + (terminated ? 1 : 0), L'\0');
    std::copy(text.begin(), text.end(), wide.begin());
    return wide;
}

void CheckOnePart(const std::u16string& part, const Input& input)
{
    const std::vector<wchar_t> units = Wide(part, false);
    if (rule::IsReservedDeviceName(units.data(), units.size()) != IsDeviceName(part)) {
        Disagreement("IsReservedDeviceName", input.data, input.size);
    }
    if (!part.empty() &&
        rule::IsAcceptableName(units.data(), units.size()) != IsAcceptableName(part)) {
        Disagreement("IsAcceptableName", input.data, input.size);
    }
    const std::vector<wchar_t> text = Wide(part, true);
    if (rule::IsAcceptableFolderPath(text.data()) != IsAcceptableFolderPath(part)) {
        Disagreement("IsAcceptableFolderPath", input.data, input.size);
    }
    if (rule::IsAcceptableSubfolder(text.data()) != IsAcceptableSubfolder(part)) {
        Disagreement("IsAcceptableSubfolder", input.data, input.size);
    }
    if (rule::IsShortEnoughFolder(text.data()) != IsShortEnoughFolder(part)) {
        Disagreement("IsShortEnoughFolder", input.data, input.size);
    }
    if (rule::TargetLength(text.data()) != TargetLength(part)) {
        Disagreement("TargetLength", input.data, input.size);
    }
}

// The removals' path: the Programs folder and a subfolder joined, in a
// block of exactly their length.
void CheckProgramsFolder(const std::u16string& programs, const std::u16string& tail,
                         const Input& input)
{
    const std::vector<wchar_t> folder = Wide(programs, true);
    const std::vector<wchar_t> path = Wide(programs + tail, true);
    if (rule::NamesProgramsFolder(folder.data(), path.data()) !=
        NamesProgramsFolder(programs, tail)) {
        Disagreement("NamesProgramsFolder", input.data, input.size);
    }
}

void CheckLinkPath(const std::vector<std::optional<std::u16string>>& parts, const Input& input)
{
    // Each part's block stays where it is as the list grows: a vector that
    // moves keeps its block.
    std::vector<std::vector<wchar_t>> texts;
    const wchar_t* pointers[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        if (parts[i]) {
            texts.push_back(Wide(*parts[i], true));
            pointers[i] = texts.back().data();
        }
    }
    const auto plainPart = [&parts](size_t i) { return parts[i].value_or(u""); };
    const PlainLinkPath plain = LinkPath(plainPart(0), plainPart(1), plainPart(2), plainPart(3));

    const rule::LinkPathParts linkParts{pointers[0], pointers[1], pointers[2], pointers[3]};
    size_t length = 0;
    const bool fits = rule::MeasureLinkPath(linkParts, length);
    if (fits != plain.fits || (fits && length != plain.path.size())) {
        Disagreement("MeasureLinkPath", input.data, input.size);
    }
    if (!fits) {
        return;
    }
    // Exactly the room the measure asked for.
    std::vector<wchar_t> path(length + 1, static_cast<wchar_t>(0xFDD0));
    const bool written = rule::WriteLinkPath(linkParts, path.data());
    if (written != plain.composed) {
        Disagreement("WriteLinkPath's decision", input.data, input.size);
    }
    if (written && (path != Wide(plain.path, true))) {
        Disagreement("WriteLinkPath's path", input.data, input.size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Input input{data, size};
    std::vector<std::optional<std::u16string>> parts(4);
    size_t part = 0;
    parts[0].emplace();
    for (size_t at = 0; at + 1 < size && part < 4; at += 2) {
        const auto unit = static_cast<char16_t>(data[at] | data[at + 1] << 8);
        if (unit != 0) {
            *parts[part] += unit;
        } else if (++part < 4) {
            parts[part].emplace();
        }
    }
    for (const std::optional<std::u16string>& text : parts) {
        if (text) {
            CheckOnePart(*text, input);
        }
    }
    CheckProgramsFolder(parts[0].value_or(u""), parts[1].value_or(u""), input);
    CheckLinkPath(parts, input);
    return 0;
}
