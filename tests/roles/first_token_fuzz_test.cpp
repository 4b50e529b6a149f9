// SPDX-License-Identifier: MIT
// Language files and media tag files of every shape, generated from a seed,
// read through ReadLanguageFile and ReadMediaTag into buffers that end at a
// no-access page, and compared with a small reference of the token rule
// written here.
//
// The seed is printed at the start. Replay a failure with
// INSTALLSUPPORT_TOKEN_FUZZ_SEED=<seed> (and INSTALLSUPPORT_TOKEN_FUZZ_CASE=
// <case> for that one case alone); INSTALLSUPPORT_TOKEN_FUZZ_CASES=<count>
// runs cases 0 to count - 1.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include <InstallSupport/language.h>
#include <InstallSupport/release.h>

#include "files.h"
#include "guarded_buffer.h"
#include "handles.h"
#include "seeded_random.h"

namespace {

constexpr uint64_t kDefaultSeed = 0x746F6B656E313832ull;
constexpr uint64_t kCases = 100000;
constexpr size_t kReportedFailures = 20;
// One case in this many also makes the size queries and a call one
// character short, which cost a file open each.
constexpr uint64_t kBoundaryEvery = 32;
// Each case costs two file opens, each a few requests to the Wine server,
// which is where the time goes; a second worker keeps the server busy while
// the other waits for a reply.
constexpr unsigned kWorkers = 2;

constexpr size_t kLanguageTokenLimit = 49;
constexpr size_t kMediaTagLimit = 9;

// ------------------------------------------------------------ generation

const char kBlanks[] = {' ', '\t', '\r', '\n', '\v', '\f', '\xA0'};

char Blank(Random& random)
{
    return kBlanks[random.Below(sizeof kBlanks)];
}

// A character of a token: mostly printable ASCII, with "=" often, bytes above
// 0x7F, control characters, and now and then a zero byte or Ctrl-Z.
char TokenCharacter(Random& random)
{
    switch (random.Below(16)) {
    case 0:
    case 1:
    case 2:
        return '=';
    case 3:
        return static_cast<char>(0x80 + random.Below(0x80));
    case 4:
        return static_cast<char>(1 + random.Below(0x1F));
    case 5:
        return random.OneIn(4) ? '\x1A' : '\0';
    default: {
        const char c = static_cast<char>(0x21 + random.Below(0x5E));
        return c;
    }
    }
}

// Lengths of 0 to 200, crowded at the two limits.
size_t TokenLength(Random& random)
{
    switch (random.Below(4)) {
    case 0:
        return kMediaTagLimit - 2 + random.Below(4);
    case 1:
        return kLanguageTokenLimit - 2 + random.Below(4);
    case 2:
        return random.Below(12);
    default:
        return random.Below(201);
    }
}

std::string Token(Random& random)
{
    static const char* const kWords[] = {"lang=", "lang=de", "lang=en-us", "x=y=z", "LANG=fr",
                                         "=",     "==",      "ja",         "DISC1", "\xEF\xBB\xBF"};
    std::string token;
    const size_t length = TokenLength(random);
    while (token.size() < length) {
        if (random.OneIn(6)) {
            token += random.Pick(kWords);
        } else {
            token += TokenCharacter(random);
        }
    }
    token.resize(length);
    // "=" in every place, the first and the last among them.
    if (!token.empty() && random.OneIn(3)) {
        token[random.Below(token.size())] = '=';
    }
    return token;
}

std::string Blanks(Random& random, size_t most)
{
    std::string blanks;
    for (size_t n = random.Below(most + 1); n > 0; --n) {
        blanks += Blank(random);
    }
    return blanks;
}

struct FuzzCase {
    const char* kind = "";
    std::string content;
};

FuzzCase Generate(uint64_t seed, uint64_t index)
{
    Random random = Random::ForCase(seed, index);
    FuzzCase c;
    const size_t kind = random.Below(10);
    if (kind < 2) {
        c.kind = "random bytes";
        for (size_t n = random.Below(80); n > 0; --n) {
            c.content += random.Byte();
        }
    } else if (kind < 3) {
        c.kind = "white space alone";
        c.content = Blanks(random, 12);
    } else {
        c.kind = "tokens";
        c.content = Blanks(random, 5);
        for (size_t n = 1 + random.Below(3); n > 0; --n) {
            c.content += Token(random);
            c.content += random.OneIn(5) ? std::string() : Blank(random) + Blanks(random, 3);
        }
    }
    return c;
}

// ------------------------------------------------------------- reference

// The white space of single-byte text: tab to carriage return, and the
// blank. The no-break space (0xA0) is a character of a token.
bool IsBlank(unsigned char byte)
{
    return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20;
}

// The first token of the file as text: each byte one character, the file
// ending at Ctrl-Z (text mode), the token cut at a zero byte (it ends the
// string), and none at all when it is longer than `limit`.
std::wstring FirstToken(const std::string& file, size_t limit)
{
    const std::string content = file.substr(0, file.find('\x1A'));
    size_t start = 0;
    while (start < content.size() && IsBlank(static_cast<unsigned char>(content[start]))) {
        ++start;
    }
    size_t end = start;
    while (end < content.size() && !IsBlank(static_cast<unsigned char>(content[end]))) {
        ++end;
    }
    if (end - start > limit) {
        return std::wstring();
    }
    std::wstring token;
    for (size_t at = start; at < end && content[at] != '\0'; ++at) {
        token += static_cast<wchar_t>(static_cast<unsigned char>(content[at]));
    }
    return token;
}

struct Expected {
    int needed = 0;  // 0: no value
    std::wstring value;
};

Expected LanguageValue(const std::string& file)
{
    const std::wstring token = FirstToken(file, kLanguageTokenLimit);
    const size_t equals = token.find(L'=');
    if (equals == std::wstring::npos) {
        return {};
    }
    const std::wstring value = token.substr(equals + 1);
    return {static_cast<int>(value.size()) + 1, value};
}

Expected MediaTag(const std::string& file)
{
    const std::wstring tag = FirstToken(file, kMediaTagLimit);
    return {static_cast<int>(tag.size()) + 1, tag};
}

// --------------------------------------------------------------- running

std::string Described(int result, const std::wstring& text)
{
    return std::to_string(result) + " \"" + Escaped(text) + "\"";
}

// ReadLanguageFile with a capacity of exactly what the value needs (one
// character for a file without a value, which gets the empty string).
std::string CheckLanguageFile(const std::wstring& path, const Expected& expected, bool boundary)
{
    if (boundary) {
        if (const int query = ReadLanguageFile(path.c_str(), nullptr, 0);
            query != expected.needed) {
            return "ReadLanguageFile query gave " + std::to_string(query) + ", expected " +
                   std::to_string(expected.needed);
        }
        if (expected.needed > 1) {
            const int shortCapacity = expected.needed - 1;
            GuardedBuffer buffer(static_cast<size_t>(shortCapacity));
            buffer.Fill(kSentinel);
            wchar_t* characters = buffer.data();
            const int result = ReadLanguageFile(path.c_str(), &characters, shortCapacity);
            if (result != expected.needed || buffer.data()[0] != L'\0' ||
                !buffer.Holds(kSentinel, 1)) {
                return "ReadLanguageFile one short wrote more than the empty string or gave " +
                       std::to_string(result);
            }
        }
    }
    const int capacity = expected.needed > 0 ? expected.needed : 1;
    GuardedBuffer buffer(static_cast<size_t>(capacity));
    buffer.Fill(kSentinel);
    wchar_t* characters = buffer.data();
    const int result = ReadLanguageFile(path.c_str(), &characters, capacity);
    std::wstring text;
    if (!buffer.TerminatedText(text)) {
        return "ReadLanguageFile left no terminator";
    }
    if (result != expected.needed || text != expected.value) {
        return "ReadLanguageFile gave " + Described(result, text) + ", expected " +
               Described(expected.needed, expected.value);
    }
    return std::string();
}

std::string CheckMediaTag(const std::wstring& folder, const Expected& expected, bool boundary)
{
    if (boundary) {
        if (const int query = ReadMediaTag(folder.c_str(), nullptr, 0); query != expected.needed) {
            return "ReadMediaTag query gave " + std::to_string(query) + ", expected " +
                   std::to_string(expected.needed);
        }
        const int shortCapacity = expected.needed - 1;
        GuardedBuffer buffer(static_cast<size_t>(shortCapacity));
        buffer.Fill(kSentinel);
        const int result = ReadMediaTag(folder.c_str(), buffer.data(), shortCapacity);
        if (result != expected.needed || !buffer.Holds(kSentinel)) {
            return "ReadMediaTag one short wrote something or gave " + std::to_string(result);
        }
    }
    GuardedBuffer buffer(static_cast<size_t>(expected.needed));
    buffer.Fill(kSentinel);
    const int result = ReadMediaTag(folder.c_str(), buffer.data(), expected.needed);
    std::wstring text;
    if (!buffer.TerminatedText(text)) {
        return "ReadMediaTag left no terminator";
    }
    if (result != 0 || text != expected.value) {
        return "ReadMediaTag gave " + Described(result, text) + ", expected " +
               Described(0, expected.value);
    }
    return std::string();
}

// Rewrites the file in place through a handle kept open for the whole run:
// on Wine that costs no request to the server, where opening does.
bool Overwrite(HANDLE file, const std::string& bytes)
{
    DWORD written = 0;
    return SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
           (bytes.empty() ||
            (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
             written == bytes.size())) &&
           SetEndOfFile(file);
}

TEST(FirstTokenFuzz, ReadersAgreeWithTheTokenRule)
{
    // Each worker has a folder of its own with one file that serves both
    // readers: it bears the media tag file's name, and any name will do for
    // a language file.
    TemporaryFolder temp(L"tokenfuzz");
    std::vector<std::wstring> folders;
    std::vector<std::wstring> paths;
    std::vector<KernelHandle> files;
    for (unsigned worker = 0; worker < kWorkers; ++worker) {
        folders.push_back(temp.path() + L"\\" + std::to_wstring(worker));
        paths.push_back(folders.back() + L"\\182-1.dvd");
        CreateDirectoryW(folders.back().c_str(), nullptr);
        files.emplace_back(CreateFileW(paths.back().c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    const SeededRun run{"INSTALLSUPPORT_TOKEN_FUZZ", kDefaultSeed, kCases, kWorkers,
                        kReportedFailures};
    const auto check = [&](const SeededCase& at) {
        const KernelHandle& file = files[at.worker];
        const FuzzCase c = Generate(at.seed, at.index);
        std::string problem;
        if (!file || !Overwrite(file.get(), c.content)) {
            problem = "could not write the file";
        } else {
            const bool boundary = at.index % kBoundaryEvery == 0;
            problem = CheckLanguageFile(paths[at.worker], LanguageValue(c.content), boundary);
            if (problem.empty()) {
                problem = CheckMediaTag(folders[at.worker], MediaTag(c.content), boundary);
            }
        }
        if (problem.empty()) {
            return problem;
        }
        return "(" + std::string(c.kind) + "), content \"" + Escaped(c.content) + "\": " + problem;
    };
    for (const std::string& report : RunSeededCases(run, check)) {
        ADD_FAILURE() << report;
    }
}

}  // namespace
