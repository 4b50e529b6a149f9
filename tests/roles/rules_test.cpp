// SPDX-License-Identifier: MIT
// The rules that turn outside text into decisions, called directly with a
// table of cases each: the naming rule of Start Menu folders and links, the
// settings file's byte rule, and the first token's scanner over bytes in
// memory. The role tests reach them through files and folders; these reach
// the corners that no file or folder shows (the exact length at which a
// path is refused, what the scanner reads, the span a value is found at).
// Outputs end at a guard page, so that a character written too many faults.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "guarded_buffer.h"
#include "internal/first_token_scanner.h"
#include "internal/menu_names.h"
#include "internal/setting_value.h"
#include "seeded_random.h"

namespace {

using installsupport::internal::FindSettingValue;
using installsupport::internal::IsAcceptableFolderPath;
using installsupport::internal::IsAcceptableName;
using installsupport::internal::IsAcceptableSubfolder;
using installsupport::internal::IsReservedDeviceName;
using installsupport::internal::IsShortEnoughFolder;
using installsupport::internal::kLongestPath;
using installsupport::internal::kLongestTarget;
using installsupport::internal::LinkPathParts;
using installsupport::internal::MeasureLinkPath;
using installsupport::internal::MemoryBytes;
using installsupport::internal::NamesProgramsFolder;
using installsupport::internal::ScanFirstToken;
using installsupport::internal::SettingValue;
using installsupport::internal::TargetLength;
using installsupport::internal::WriteLinkPath;

// ------------------------------------------------------------ names

struct NameCase {
    std::wstring name;
    bool acceptable;
};

// One name by class: the dots and blanks that the platform drops, the
// device names it reserves and the names beside them, each refused
// character, and names of 260 and 520 characters, which the rule has no
// length for.
TEST(NamingRule, OneNameByClass)
{
    const NameCase cases[] = {
        {L"KZM", true},
        {L"Quorl 18.1", true},
        {L"..Rel", true},
        {L" Rel", true},
        {L"OTHE~0EL", true},
        {L"Rel\x7F", true},
        {L"\u00C4rger \u65E5\u672C", true},
        {L"\xD800\xFFFF", true},
        {L".", false},
        {L"..", false},
        {L"...", false},
        {L"Rel.", false},
        {L"Rel ", false},
        {L"Rel. ", false},
        {L"Rel .", false},
        {std::wstring(L"a\0b", 3), false},
        {L"\x01", false},
        {L"Rel\x1F", false},
        {std::wstring(260, L'r'), true},
        {std::wstring(520, L'r'), true},
        {std::wstring(259, L'r') + L".", false},
        {std::wstring(519, L'r') + L" ", false},
        // Device names, and names that only begin like one.
        {L"CON", false},
        {L"con", false},
        {L"pRn", false},
        {L"AUX", false},
        {L"NUL.txt", false},
        {L"nul.tar.gz", false},
        {L"com1 .log", false},
        {L"AUX  .x", false},
        {L"COM0", false},
        {L"LPT9", false},
        {L"COM\u00B9", false},
        {L"lpt\u00B2", false},
        {L"LPT\u00B3.x", false},
        {L"aux", false},
        {L"Aux.txt", false},
        {L"CONIN$", false},
        {L"conin$", false},
        {L"CONOUT$", false},
        {L"ConOut$.log", false},
        {L"conin$ .x", false},
        {L"CONIN", true},
        {L"CONOUT", true},
        {L"CONIN$$", true},
        {L"$CONIN", true},
        {L"CONERR$", true},
        {L"CONX", true},
        {L"NULL", true},
        {L"COM", true},
        {L"LPT", true},
        {L"COM10", true},
        {L"COMA", true},
        {L"COM\u2074", true},
        {L"AUX1", true},
        {L" CON", true},
        {L"CON x", true},
        {L"\uFF23\uFF2F\uFF2E", true},  // fullwidth: only ASCII letters fold
        {L"\u0421ON", true},            // a Cyrillic first letter
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(Escaped(c.name));
        EXPECT_EQ(c.acceptable, IsAcceptableName(c.name.data(), c.name.size()));
    }
    for (const wchar_t refused : std::wstring(L"<>:\"/\\|?*")) {
        const std::wstring name = std::wstring(L"a") + refused + L"b";
        EXPECT_FALSE(IsAcceptableName(name.data(), name.size())) << Escaped(name);
    }
}

// The device test alone, over names that the other checks would refuse
// first, and over the stem that the length given ends.
TEST(NamingRule, DeviceNamesByTheirStem)
{
    const NameCase reserved[] = {
        {L"CON", true},       {L"CON ", true},  {L"CON.", true},    {L"con  .a.b", true},
        {L"COM9:", false},    {L"", false},     {L".CON", false},   {L"CO", false},
        {L"CONSOLE", false},  {L"C\0N", false}, {L"CONIN$ ", true}, {L"conout$.", true},
        {L"CONOUT$$", false},
    };
    for (const NameCase& c : reserved) {
        SCOPED_TRACE(Escaped(c.name));
        EXPECT_EQ(c.acceptable, IsReservedDeviceName(c.name.data(), c.name.size()));
    }
    // Only the characters within the length count.
    EXPECT_TRUE(IsReservedDeviceName(L"CONSOLE", 3));
    EXPECT_FALSE(IsReservedDeviceName(L"COM1", 3));
    EXPECT_TRUE(IsReservedDeviceName(L"CONIN$X", 6));
}

// A text of a case as a failure names it.
std::string Shown(const wchar_t* text)
{
    return text != nullptr ? Escaped(text) : std::string("(null)");
}

struct PathCase {
    const wchar_t* path;
    bool acceptable;
};

template <size_t count>
void ExpectEachPath(const PathCase (&cases)[count], bool (*rule)(const wchar_t*))
{
    for (const PathCase& c : cases) {
        SCOPED_TRACE(Shown(c.path));
        EXPECT_EQ(c.acceptable, rule(c.path));
    }
}

// Folder paths as the release settings name them, by path form: nested,
// slashes, doubled and trailing separators, climbing, drives and streams.
TEST(NamingRule, FolderPathsByForm)
{
    const std::wstring long260 = L"Quorl\\" + std::wstring(260, L'r');
    const std::wstring long520 = std::wstring(520, L'r') + L"\\KZM";
    const PathCase cases[] = {
        {nullptr, true},
        {L"", true},
        {L"Quorl 18", true},
        {L"Quorl\\Release 18", true},
        {L"Quorl/Rel", true},
        {L"\\\\Quorl\\\\Rel\\\\", true},
        {L"/", true},
        {L"\\/", true},
        {long260.c_str(), true},
        {long520.c_str(), true},
        {L"..", false},
        {L".", false},
        {L"..\\..\\Escaped", false},
        {L"Quorl\\..\\..\\x", false},
        {L"../../x", false},
        {L"Quorl\\.\\x", false},
        {L"Rel \\KZM", false},
        {L"Quorl\\Rel.", false},
        {L"Rel\\NUL.txt", false},
        {L"CON\\x", false},
        {L"C:\\Quorl", false},
        {L"Rel:stream", false},
        {L"Rel\\a|b", false},
    };
    ExpectEachPath(cases, IsAcceptableFolderPath);
}

// A subfolder is joined to the Programs folder as it stands, so it begins
// with a separator or is empty.
TEST(NamingRule, SubfoldersBeginWithASeparator)
{
    const PathCase cases[] = {
        {nullptr, true},        {L"", true},
        {L"\\", true},          {L"\\Quorl 18\\KZM\\", true},
        {L"/Quorl/KZM/", true}, {L"Old\\New\\", false},
        {L"Quorl", false},      {L".\\x", false},
        {L"\\..\\x\\", false},  {L"\\Rel \\", false},
        {L"\\NUL\\", false},
    };
    ExpectEachPath(cases, IsAcceptableSubfolder);
}

// A composed path into a buffer of exactly its length and terminator:
// empty when refused.
std::wstring ComposedLinkPath(const LinkPathParts& parts)
{
    size_t length = 0;
    if (!MeasureLinkPath(parts, length)) {
        return L"<too long>";
    }
    GuardedBuffer path(length + 1);
    path.Fill(kSentinel);
    if (!WriteLinkPath(parts, path.data())) {
        return L"<refused>";
    }
    std::wstring text;
    if (!path.TerminatedText(text) || text.size() != length) {
        return L"<not the measured length>";
    }
    return text;
}

struct LinkCase {
    const wchar_t* subfolder;
    const wchar_t* linkName;
    const wchar_t* suffix;
    const wchar_t* expected;  // below "C:\P"; null when refused
};

// <Programs><subfolder>\<name>[ <suffix>].lnk, with the file name checked
// as a whole: its stem may end in the suffix.
TEST(NamingRule, LinkPathsAreComposedAndChecked)
{
    const LinkCase cases[] = {
        {L"\\Quorl 18\\KZM\\", L"KZM", L"18.1", L"\\Quorl 18\\KZM\\\\KZM 18.1.lnk"},
        {L"\\KZM", L"KZM Examples", L"", L"\\KZM\\KZM Examples.lnk"},
        {L"\\KZM", L"KZM", nullptr, L"\\KZM\\KZM.lnk"},
        {nullptr, L"KZM", L"18.1", L"\\KZM 18.1.lnk"},
        {L"", nullptr, nullptr, L"\\.lnk"},
        {L"\\KZM", L"KZM.", nullptr, L"\\KZM\\KZM..lnk"},
        {L"\\KZM", L"CON", L"1", L"\\KZM\\CON 1.lnk"},
        {L"\\KZM", L"LPT", L"1", L"\\KZM\\LPT 1.lnk"},
        {L"\\KZM", L"CON", nullptr, nullptr},
        {L"\\KZM", L"con", L"", nullptr},
        {L"\\KZM", L"CON", L" ", nullptr},
        {L"\\KZM", L"NUL", L".x", nullptr},
        {L"\\KZM", L"COM1", L"", nullptr},
        {L"\\KZM", L"KZM", L"1/2", nullptr},
        {L"\\KZM", L"KZM", L"a\\b", nullptr},
        {L"\\KZM", L"KZM", L"18:1", nullptr},
        {L"\\KZM", L"K\x01ZM", L"", nullptr},
        {L"Old\\", L"KZM", L"", nullptr},
        {L"\\..\\", L"KZM", L"", nullptr},
        {L"\\Rel.\\", L"KZM", L"", nullptr},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(Shown(c.subfolder) + " | " + Shown(c.linkName) + " | " + Shown(c.suffix));
        const std::wstring expected =
            c.expected != nullptr ? std::wstring(L"C:\\P") + c.expected : L"<refused>";
        EXPECT_EQ(Escaped(expected),
                  Escaped(ComposedLinkPath({L"C:\\P", c.subfolder, c.linkName, c.suffix})));
    }
}

// A link's path of at most 259 characters and its folder's, closing
// separators aside, of at most 246: what every Windows takes without the
// long-path prefix for the link, the folders made for it and the shell's
// listing that removes them. Paths of 260 and 520 characters, and parts
// longer than the platform takes at all, are refused whatever the others
// hold.
TEST(NamingRule, LinkPathsAndTheirFoldersUpToTheLengthsEveryWindowsTakes)
{
    struct LengthCase {
        size_t folder;  // <programs><subfolder> without its closing separators
        const wchar_t* closing;
        std::wstring linkName;
        bool composed;
    };
    const LengthCase cases[] = {
        // "\KZM 18.1.lnk" after a folder of 246: 259 characters.
        {246, L"", L"KZM", true},
        {245, L"\\", L"KZM", true},
        {246, L"\\", L"KZM", false},  // 260
        {246, L"", L"KZM1", false},   // 260
        {247, L"", L"K", false},      // the folder too long, the link not
        {246, L"", L"K", true},
        {243, L"\\\\/", L"K", true},  // closing separators aside
        {240, L"\\", std::wstring(260, L'k'), false},
        {40, L"\\", std::wstring(520, L'k'), false},
    };
    for (const LengthCase& c : cases) {
        const std::wstring programs = L"C:\\P";
        const std::wstring subfolder =
            L"\\" + std::wstring(c.folder - programs.size() - 1, L'f') + c.closing;
        const std::wstring& linkName = c.linkName;
        SCOPED_TRACE(std::to_string(c.folder) + " " + Escaped(c.closing) + " " +
                     std::to_string(linkName.size()));
        const std::wstring expected = programs + subfolder + L"\\" + linkName + L" 18.1.lnk";
        const std::wstring composed =
            ComposedLinkPath({programs.c_str(), subfolder.c_str(), linkName.c_str(), L"18.1"});
        EXPECT_EQ(c.composed ? expected : L"<too long>", composed) << expected.size();
    }
    // A subfolder of separators alone: the folder is the Programs folder.
    const std::wstring programs246 = L"C:\\" + std::wstring(243, L'p');
    EXPECT_EQ(programs246 + L"\\\\\\K.lnk",
              ComposedLinkPath({programs246.c_str(), L"\\\\", L"K", L""}));
    const std::wstring programs247 = programs246 + L"p";
    EXPECT_EQ(L"<too long>", ComposedLinkPath({programs247.c_str(), L"\\\\", L"K", L""}));

    const std::wstring separators(kLongestPath + 1, L'\\');
    const std::wstring longName(2 * kLongestPath, L'k');
    size_t length = 0;
    EXPECT_FALSE(MeasureLinkPath({L"C:\\P", separators.c_str(), L"KZM", L""}, length));
    EXPECT_FALSE(MeasureLinkPath({L"C:\\P", L"\\KZM", longName.c_str(), L""}, length));
    EXPECT_FALSE(MeasureLinkPath({L"C:\\P", L"\\KZM", L"KZM", longName.c_str()}, length));
    EXPECT_FALSE(MeasureLinkPath({longName.c_str(), L"", L"KZM", L""}, length));
}

// The folders that the removals take: the same length as a link's folder.
TEST(NamingRule, FoldersUpToTheLengthOfALinksFolder)
{
    const struct {
        std::wstring path;
        bool shortEnough;
    } cases[] = {
        {L"C:\\" + std::wstring(243, L'f'), true},
        {L"C:\\" + std::wstring(243, L'f') + L"\\\\/", true},
        {L"C:\\" + std::wstring(244, L'f'), false},
        {std::wstring(260, L'f'), false},
        {std::wstring(520, L'f'), false},
        {L"C:\\" + std::wstring(kLongestPath - 4, L'\\'), true},
        {L"C:\\" + std::wstring(kLongestPath, L'\\'), false},
        {L"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.size());
        EXPECT_EQ(c.shortEnough, IsShortEnoughFolder(c.path.c_str()));
    }
}

// The removals compose <Programs><name>; only a name of separators alone
// (or none) leaves the Programs folder itself, which is never removed.
TEST(NamingRule, OnlySeparatorsAfterTheProgramsFolderNameIt)
{
    const struct {
        std::wstring programs;
        std::wstring tail;
        bool namesPrograms;
    } cases[] = {
        {L"C:\\P", L"", true},
        {L"C:\\P", L"\\", true},
        {L"C:\\P", L"\\/", true},
        {L"C:\\P", L"/\\/\\", true},
        {L"C:\\P", std::wstring(kLongestPath, L'\\'), true},
        {L"C:\\P", L"\\KZM", false},
        {L"C:\\P", L"\\KZM\\", false},
        {L"C:\\P", L"\\.", false},
        {L"C:\\P", L"x", false},
        {L"C:\\P", L"\\ ", false},
        {L"C:\\" + std::wstring(243, L'p'), L"\\\\", true},
        {L"C:\\" + std::wstring(520, L'p'), L"\\" + std::wstring(260, L'k'), false},
    };
    for (const auto& c : cases) {
        const std::wstring path = c.programs + c.tail;
        SCOPED_TRACE(Escaped(c.programs, 16) + " + " + Escaped(c.tail, 16));
        EXPECT_EQ(c.namesPrograms, NamesProgramsFolder(c.programs.c_str(), path.c_str()));
    }
    EXPECT_TRUE(NamesProgramsFolder(nullptr, nullptr));
    EXPECT_FALSE(NamesProgramsFolder(nullptr, L"\\KZM"));
}

// A link holds a target of 259 characters at most, counted without the
// pair of quotes that the link object drops; an empty one would start
// nothing. Both are refused before anything is made.
TEST(NamingRule, TargetsWithoutTheirEnclosingQuotesUpTo259Characters)
{
    const std::wstring name259 = L"C:\\" + std::wstring(256, L'k');
    const struct {
        std::wstring target;
        size_t length;
        bool writable;
    } cases[] = {
        {L"", 0, false},
        {L"\"", 1, true},
        {L"\"\"", 0, false},
        {L"\"\"\"", 1, true},
        {L"\"\"\"\"", 2, true},
        {L"C:\\K.exe", 8, true},
        {L"\"C:\\K.exe\"", 8, true},
        {L"\"C:\\K.exe", 9, true},
        {L"C:\\K.exe\"", 9, true},
        {L"'C:\\K.exe'", 10, true},
        {L" \"C:\\K.exe\"", 11, true},
        {L"\"a\"b\"", 3, true},
        {std::wstring(255, L'k'), 255, true},
        {name259, 259, true},
        {L"\"" + name259 + L"\"", 259, true},
        {name259 + L"k", 260, false},
        {L"\"" + name259 + L"k\"", 260, false},
        {L"\"" + name259 + L"k", 261, false},
        {std::wstring(520, L'k'), 520, false},
        {L"\"" + std::wstring(520, L'k') + L"\"", 520, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Escaped(c.target, 16));
        const size_t length = TargetLength(c.target.c_str());
        EXPECT_EQ(c.length, length);
        EXPECT_EQ(c.writable, length > 0 && length <= kLongestTarget);
    }
    EXPECT_EQ(0u, TargetLength(nullptr));
}

// ------------------------------------------------- the settings byte rule

struct SettingCase {
    const char* name;
    std::string content;
    const char* key;
    const char* value;  // null: none found
};

TEST(SettingByteRule, TheFirstOccurrenceThenTheNextTwoQuotes)
{
    const std::string long260(260, 'v');
    const std::string long520(520, '\xE6');
    const SettingCase cases[] = {
        {"the release's own form", "<release>\r\n  <s startMenuFolderName=\"Quorl 18\"/>",
         "startMenuFolderName", "Quorl 18"},
        {"first in a comment", "<!-- startMenuFolderName \"old\" --> startMenuFolderName=\"new\"",
         "startMenuFolderName", "old"},
        {"in a longer attribute name", "xstartMenuFolderName=\"x\" startMenuFolderName=\"y\"",
         "startMenuFolderName", "x"},
        {"before a single-quoted value", "k='a' other=\"b\"", "k", "b"},
        {"the second occurrence is not looked at", "k=\"1\" k=\"2\"", "k", "1"},
        {"no escapes", "k=\"a\\\"b\"", "k", "a\\"},
        {"no entities", "k=\"&quot;\"", "k", "&quot;"},
        {"no trimming", "k=\"  a b\t\"", "k", "  a b\t"},
        {"the empty value", "k=\"\"", "k", ""},
        {"the empty key occurs at the start", "a \"b\" c", "", "b"},
        {"a quote in the key counts from the key's start", "xa\"b\"c\"", "a\"b", "b"},
        {"quotes only before the key", "\"x\" k=", "k", nullptr},
        {"no quote", "k=abc", "k", nullptr},
        {"no closing quote", "k=\"abc", "k", nullptr},
        {"no key", "other=\"x\"", "k", nullptr},
        {"a key cut short", "startMenuFolderNam=\"x\"", "startMenuFolderName", nullptr},
        {"case matters", "STARTMENUFOLDERNAME=\"x\"", "startMenuFolderName", nullptr},
        {"an empty file", "", "k", nullptr},
        {"the empty key in an empty file", "", "", nullptr},
        {"bytes above 0x7F are bytes", "k=\"\xC3\xA4\xFF\"", "k", "\xC3\xA4\xFF"},
        {"a value of 260 bytes", "k=\"" + long260 + "\"", "k", long260.c_str()},
        {"a value of 520 bytes", "k=\"" + long520 + "\"", "k", long520.c_str()},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.name);
        SettingValue value{nullptr, 12345};
        const bool found = FindSettingValue(c.content.c_str(), c.key, value);
        ASSERT_EQ(c.value != nullptr, found);
        if (found) {
            // The span lies in the content, right after its opening quote.
            ASSERT_GT(value.bytes, c.content.c_str());
            EXPECT_EQ('"', value.bytes[-1]);
            EXPECT_EQ('"', value.bytes[value.length]);
            EXPECT_EQ(c.value, std::string(value.bytes, value.length));
        }
    }
}

// ------------------------------------------------ the first token's scanner

struct TokenCase {
    const char* name;
    std::string bytes;
    size_t capacity;
    std::wstring token;
    size_t taken;  // the bytes read: never past the one after the token
};

TEST(FirstTokenScanner, TheTokenAndNoMoreThanTheByteAfterIt)
{
    const std::string long260(260, 'k');
    const std::string long520(520, 'k');
    const TokenCase cases[] = {
        {"a language file", "lang=de\r\nmore", 50, L"lang=de", 8},
        {"leading white space of every kind", " \t\n\v\f\rx y", 50, L"x", 8},
        {"nothing", "", 50, L"", 0},
        {"white space alone", " \t\r\n", 50, L"", 4},
        {"a token that ends the bytes", "  DISC1", 10, L"DISC1", 7},
        {"the no-break space is a token character", "\xA0x\xA0 y", 50, L"\x00A0x\x00A0", 4},
        {"a leading 0xFF is kept", "\xFF\xFE", 10, L"\x00FF\x00FE", 2},
        {"Ctrl-Z ends only a file in text mode",
         "a\x1A"
         "b",
         10,
         L"a\x001A"
         L"b",
         3},
        {"a zero byte ends the token as a string", std::string("a\0b c", 5), 10, L"a", 4},
        {"capacity - 1 characters fit", "abc d", 4, L"abc", 4},
        {"capacity characters do not", "abcd e", 4, L"", 4},
        {"nor more, and no more is read", "abcdefgh", 4, L"", 4},
        {"the least capacity", "a", 2, L"a", 1},
        {"the least capacity, one too many", "ab", 2, L"", 2},
        {"260 characters into 261", long260 + " x", 261, std::wstring(260, L'k'), 261},
        {"260 characters into 260", long260, 260, L"", 260},
        {"520 characters into 521", "\t" + long520, 521, std::wstring(520, L'k'), 521},
        {"520 characters into 520", long520 + "\n", 520, L"", 520},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBytes source(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        GuardedBuffer token(c.capacity);
        token.Fill(kSentinel);
        ScanFirstToken(source, token.data(), c.capacity);
        std::wstring text;
        ASSERT_TRUE(token.TerminatedText(text));
        EXPECT_EQ(Escaped(c.token), Escaped(text));
        EXPECT_EQ(c.taken, source.Taken());
    }
}

}  // namespace
