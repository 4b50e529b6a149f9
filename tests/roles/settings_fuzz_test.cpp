// SPDX-License-Identifier: MIT
// Release settings files of every shape, generated from a seed, read through
// the two-call protocol into buffers that end at a no-access page, and
// compared with a small reference of the byte rule written here.
//
// The seed is printed at the start. Replay a failure with
// INSTALLSUPPORT_FUZZ_SEED=<seed> (and INSTALLSUPPORT_FUZZ_CASE=<case> for
// that one case alone); INSTALLSUPPORT_FUZZ_CASES=<count> runs cases 0 to
// count - 1.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include <InstallSupport/layout.h>

#include "files.h"
#include "guarded_buffer.h"
#include "seeded_random.h"

namespace {

constexpr uint64_t kDefaultSeed = 0x4B5A4D2E31382E31ull;
constexpr uint64_t kCases = 100000;
constexpr size_t kReportedFailures = 20;
constexpr unsigned kWorkers = 2;
constexpr size_t kLargestValue = 70000;

// ------------------------------------------------------------ generation

std::string Utf8(uint32_t code)
{
    std::string bytes;
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xC0 | (code >> 6));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes += static_cast<char>(0xE0 | (code >> 12));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (code >> 18));
        bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
    return bytes;
}

char Continuation(Random& random)
{
    return static_cast<char>(0x80 + random.Below(0x40));
}

uint32_t AnyCharacter(Random& random)
{
    switch (random.Below(3)) {
    case 0:
        return static_cast<uint32_t>(0x80 + random.Below(0x780));
    case 1: {
        const uint32_t code = static_cast<uint32_t>(0x800 + random.Below(0xF800 - 0x800));
        return code >= 0xD800 ? code + 0x800 : code;  // skips the surrogates
    }
    default:
        return static_cast<uint32_t>(0x10000 + random.Below(0x100000));
    }
}

// A piece of a value: no double quote, since that would only end it early.
std::string ValuePiece(Random& random)
{
    static const char* const kAscii[] = {"Rel", "18.1", " ",  "a b", "&amp;", "&quot;",   "<x>",
                                         "'",   "=",    "\\", "\t",  "\r\n",  "Quorl 18", "KZM"};
    switch (random.Below(10)) {
    case 0:
    case 1:
        return random.Pick(kAscii);
    case 2: {
        std::string run;
        for (size_t n = 1 + random.Below(8); n > 0; --n) {
            const char c = static_cast<char>(0x20 + random.Below(0x5F));
            run += c == '"' ? '#' : c;
        }
        return run;
    }
    case 3:
    case 4:
        return Utf8(AnyCharacter(random));
    case 5:
        return std::string(1, Continuation(random));
    case 6: {
        // A sequence cut short, at the end or before other bytes.
        const std::string whole = Utf8(AnyCharacter(random));
        return whole.substr(0, 1 + random.Below(whole.size() - 1));
    }
    case 7:
        // Overlong forms of characters that have a shorter encoding.
        switch (random.Below(3)) {
        case 0:
            return {static_cast<char>(0xC0 + random.Below(2)), Continuation(random)};
        case 1:
            return {'\xE0', static_cast<char>(0x80 + random.Below(0x20)), Continuation(random)};
        default:
            return {'\xF0', static_cast<char>(0x80 + random.Below(0x10)), Continuation(random),
                    Continuation(random)};
        }
    case 8:
        // A UTF-16 surrogate encoded as if it were a character.
        return {'\xED', static_cast<char>(0xA0 + random.Below(0x20)), Continuation(random)};
    default:
        // Above U+10FFFF, and bytes that never occur in UTF-8.
        if (random.OneIn(2)) {
            return {'\xF4', static_cast<char>(0x90 + random.Below(0x30)), Continuation(random),
                    Continuation(random)};
        }
        return std::string(1, static_cast<char>(0xF5 + random.Below(0x0B)));
    }
}

std::string Value(Random& random, size_t maxPieces)
{
    std::string value;
    for (size_t n = random.Below(maxPieces + 1); n > 0; --n) {
        value += ValuePiece(random);
    }
    return value;
}

std::string LargeValue(Random& random)
{
    const size_t length = random.Below(kLargestValue + 1);
    std::string value;
    while (value.size() < length) {
        value += ValuePiece(random);
    }
    value.resize(length);
    return value;
}

// Texts that are almost the key.
std::string NearMiss(Random& random, const std::string& key)
{
    static const char* const kLonger[] = {"Old", "2", "_x", "s", "Name"};
    std::string text = key;
    if (text.empty()) {
        return "\"";
    }
    const size_t at = random.Below(text.size());
    switch (random.Below(5)) {
    case 0:
        text[at] = static_cast<char>(text[at] ^ 0x20);  // the keys hold only letters
        break;
    case 1:
        text.erase(at, 1);
        break;
    case 2:
        text.insert(at, 1, '\0');
        break;
    case 3:
        text += random.Pick(kLonger);
        break;
    default:
        text.resize(at);
        break;
    }
    return text;
}

std::string Fragment(Random& random, const std::string& key)
{
    static const char* const kMarkup[] = {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n",
                                          "<release>\r\n",
                                          "  <setting ",
                                          "/>\r\n",
                                          " attr=",
                                          "=",
                                          " ",
                                          "\r\n",
                                          "\t",
                                          "<!-- \"comment\" -->",
                                          "</release>\r\n"};
    switch (random.Below(13)) {
    case 0:
        return key;
    case 1:
    case 2:
        return NearMiss(random, key);
    case 3:
        return "=\"" + Value(random, 6) + "\"";
    case 4:
        return "\"";
    case 5:
        return random.OneIn(3) ? std::string(1, '\0') : std::string(" ");
    case 6:
    case 7:
        return random.Pick(kMarkup);
    case 8: {
        std::string bytes;
        for (size_t n = 1 + random.Below(8); n > 0; --n) {
            bytes += random.Byte();
        }
        return bytes;
    }
    case 9:
        return Value(random, 4);
    case 10:
    case 11:
        return key + (random.OneIn(2) ? "=\"" : " attr=\"") + Value(random, 6) + "\"";
    default:
        return "'" + Value(random, 3) + "'";
    }
}

struct FuzzCase {
    const char* kind = "";
    std::string key;
    std::string content;
    // When set, the file holds this instead by the time of the fill call.
    bool changes = false;
    std::string changed;
};

FuzzCase Generate(uint64_t seed, uint64_t index)
{
    Random random = Random::ForCase(seed, index);
    FuzzCase c;
    // The two keys the programs read, twice as often as short ones that
    // random bytes hit by chance, and the empty key, found at the start.
    static const char* const kKeys[] = {"startMenuFolderName",
                                        "startMenuShortcutAppendRevision",
                                        "startMenuFolderName",
                                        "startMenuShortcutAppendRevision",
                                        "k",
                                        "ab",
                                        ""};
    c.key = random.Pick(kKeys);

    const size_t kind = random.Below(1000);
    if (kind < 200) {
        c.kind = "random bytes";
        for (size_t n = random.Below(257); n > 0; --n) {
            c.content += random.Byte();
        }
        if (random.OneIn(2)) {
            c.content.insert(random.Below(c.content.size() + 1), c.key);
        }
        for (size_t n = random.Below(3); n > 0; --n) {
            c.content.insert(random.Below(c.content.size() + 1), 1, '"');
        }
    } else if (kind < 985) {
        c.kind = "fragments";
        for (size_t n = 1 + random.Below(10); n > 0; --n) {
            c.content += Fragment(random, c.key);
        }
    } else if (kind < 995) {
        c.kind = "large value";
        for (size_t n = random.Below(3); n > 0; --n) {
            c.content += Fragment(random, c.key);
        }
        c.content += c.key + "=\"" + LargeValue(random) + "\"";
        for (size_t n = random.Below(3); n > 0; --n) {
            c.content += Fragment(random, c.key);
        }
    } else {
        // Mostly a value that grew, sometimes by a single byte; now and then
        // one that shrank, which still fits.
        c.kind = "file changes between the calls";
        c.changes = true;
        const std::string before = Value(random, 4);
        std::string after = before;
        if (random.OneIn(5)) {
            after.resize(random.Below(before.size() + 1));
        } else if (random.OneIn(3)) {
            after += 'x';
        } else {
            after += ValuePiece(random) + Value(random, 8);
        }
        const std::string head = "<release>\r\n  <setting " + c.key + "=\"";
        const std::string tail = "\"/>\r\n</release>\r\n";
        c.content = head + before + tail;
        c.changed = head + after + tail;
    }
    return c;
}

// ------------------------------------------------------------- reference

struct Expected {
    int size = 1;
    std::wstring value;
};

Expected Reference(const std::string& file, const std::string& key)
{
    Expected expected;
    const std::string content = file.substr(0, file.find('\0'));
    const size_t occurrence = content.find(key);
    if (occurrence == std::string::npos) {
        return expected;
    }
    const size_t opening = content.find('"', occurrence);
    if (opening == std::string::npos) {
        return expected;
    }
    const size_t closing = content.find('"', opening + 1);
    if (closing == std::string::npos) {
        return expected;
    }
    const std::string bytes = content.substr(opening + 1, closing - opening - 1);
    expected.size = static_cast<int>(bytes.size()) + 1;
    if (!bytes.empty()) {
        const int length = static_cast<int>(bytes.size());
        const int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
        // The reader converts into as many units as the value has bytes.
        if (units > 0 && units <= length) {
            expected.value.resize(static_cast<size_t>(units));
            MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, &expected.value[0], units);
        }
    }
    return expected;
}

// --------------------------------------------------------------- running

// Rewrites the file in place: under Wine, opening the existing file and
// cutting it at the new end costs half of what replacing it does.
bool Overwrite(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok =
        (bytes.empty() ||
         (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
          written == bytes.size())) &&
        SetEndOfFile(file);
    CloseHandle(file);
    return ok;
}

// Runs one case on the file at `path`; empty when it passed, otherwise what
// went wrong.
std::string RunCase(const std::wstring& path, const FuzzCase& c)
{
    if (!Overwrite(path, c.content)) {
        return "could not write the settings file";
    }
    const Expected atQuery = Reference(c.content, c.key);
    const int needed = ReadReleaseSetting(path.c_str(), c.key.c_str(), nullptr);
    if (needed != atQuery.size) {
        return "query gave " + std::to_string(needed) + ", expected " +
               std::to_string(atQuery.size);
    }

    GuardedBuffer buffer(static_cast<size_t>(needed), GuardedBuffer::Shape::LibraryBlock);
    buffer.Fill(L'#');
    Expected atFill = atQuery;
    if (c.changes) {
        if (!Overwrite(path, c.changed)) {
            return "could not rewrite the settings file";
        }
        atFill = Reference(c.changed, c.key);
        if (atFill.size > needed) {
            atFill.value.clear();
        }
    }
    const int filled = ReadReleaseSetting(path.c_str(), c.key.c_str(), buffer.reference());
    std::wstring value;
    if (!buffer.TerminatedText(value)) {
        return "the fill left no terminator in the buffer";
    }
    if (filled != atFill.size || value != atFill.value) {
        return "fill gave " + std::to_string(filled) + " \"" + Escaped(value, 80) +
               "\", expected " + std::to_string(atFill.size) + " \"" + Escaped(atFill.value, 80) +
               "\"";
    }
    return std::string();
}

TEST(ReleaseSettingFuzz, ReadersAgreeWithTheByteRule)
{
    TemporaryFolder temp(L"fuzz");
    // Each case costs about ten requests to the Wine server (three opens and
    // closes), which is where the time goes; a second worker keeps the
    // server busy while the other waits for a reply.
    std::vector<std::wstring> paths;
    for (unsigned worker = 0; worker < kWorkers; ++worker) {
        paths.push_back(temp.path() + L"\\relinfo" + std::to_wstring(worker) + L".xml");
    }
    const SeededRun run{"INSTALLSUPPORT_FUZZ", kDefaultSeed, kCases, kWorkers, kReportedFailures};
    const auto check = [&](const SeededCase& at) {
        const FuzzCase c = Generate(at.seed, at.index);
        const std::string problem = RunCase(paths[at.worker], c);
        if (problem.empty()) {
            return problem;
        }
        return "(" + std::string(c.kind) + "), key \"" + c.key + "\", content \"" +
               Escaped(c.content, 300) + "\": " + problem;
    };
    for (const std::string& report : RunSeededCases(run, check)) {
        ADD_FAILURE() << report;
    }
}

}  // namespace
