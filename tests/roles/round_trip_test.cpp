// SPDX-License-Identifier: MIT
// What the creator writes, the remover takes away, and nothing else: seeded
// settings from every class that the naming rule tells apart (device and
// console names, the shell's own folders, lengths about the limits of a
// link's path and its folder's and of one component, separators, dots and
// blanks, Unicode forms), each through the creator's library calls and the
// remover's, in both Programs folders, which must keep every byte. A
// handful of the same go through the real programs in a release tree.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <InstallSupport/shortcuts.h>

#include "com_test.h"
#include "files.h"
#include "processes.h"
#include "seeded_random.h"
#include "start_menu.h"

namespace {

constexpr uint64_t kDefaultSeed = 0x5EEDF01D;
constexpr uint64_t kCases = 120;
constexpr size_t kReportedFailures = 5;
// The longest link path and link folder that every Windows takes.
constexpr size_t kLongestLinkPath = 259;
constexpr size_t kLongestFolderPath = 246;

// What a case says the creator must leave: both links, none, or what the
// lengths allow (each link on its own).
enum class Expect { Links, Nothing, ByLength, Anything };

struct RoundTripCase {
    const char* kind;
    std::wstring folder;    // the settings' Start Menu folder name
    std::wstring revision;  // the settings' revision
    Expect expect;
    // Wine's shell parses no folder path with a slash or a doubled
    // separator: the folders of such a name stay there once emptied.
    bool wineKeepsEmptyFolders;
};

std::wstring Letters(Random& random, size_t count)
{
    std::wstring text;
    for (size_t i = 0; i < count; ++i) {
        text += static_cast<wchar_t>(L'a' + random.Below(26));
    }
    return text;
}

// A name of the case's own, so that no two cases meet in a folder.
std::wstring Own(uint64_t index)
{
    return L"IsRoundTrip " + std::to_wstring(index);
}

const wchar_t* const kDeviceNames[] = {L"CON",    L"aux",    L"Com1.txt", L"lpt\u00B2",
                                       L"NUL .x", L"CONIN$", L"conout$",  L"CONOUT$.log"};
const wchar_t* const kShellFolders[] = {L"StartUp", L"startup", L"Administrative Tools",
                                        L"ADMINISTRATIVE TOOLS"};
const wchar_t* const kUnicodeNames[] = {
    L"Gr\u00F6\u00DFe \u03A9",  // precomposed
    L"Gro\u0308\u00DFe",        // a combining diaeresis
    L"\u65E5\u672C\u8A9E",      // CJK
    L"\U0001F600 smile",        // beyond the BMP: a surrogate pair
    L"\uFF23\uFF2F\uFF2E",      // fullwidth CON: no device
    L"\u0421ON",                // a Cyrillic first letter
};
const wchar_t* const kRevisions[] = {L"",   L"1.0",           L"18.1", L"CON",  L"x.", L" 1",
                                     L"1 ", L"\u00E9t\u00E9", L"1/2",  L"a\\b", L"1:0"};

RoundTripCase Generate(uint64_t seed, uint64_t index)
{
    Random random = Random::ForCase(seed, index);
    const std::wstring own = Own(index);
    RoundTripCase c{"", L"", kRevisions[random.Below(sizeof kRevisions / sizeof kRevisions[0])],
                    Expect::Anything, false};
    switch (random.Below(7)) {
    case 0:
        c = {"plain", own + L" " + Letters(random, 1 + random.Below(8)), L"1." + Letters(random, 1),
             Expect::Links, false};
        break;
    case 1:
        c = {"Unicode", own + L" " + kUnicodeNames[random.Below(6)], c.revision, Expect::Anything,
             false};
        if (c.revision.find_first_of(L"/\\:") == std::wstring::npos) {
            c.expect = Expect::Links;
        }
        break;
    case 2: {
        const std::wstring device = kDeviceNames[random.Below(8)];
        const std::wstring forms[] = {device, own + L"\\" + device, device + L"\\" + own};
        c = {"device or console name", forms[random.Below(3)], c.revision, Expect::Nothing, false};
        break;
    }
    case 3: {
        const std::wstring folder = kShellFolders[random.Below(4)];
        c = {"the shell's own folder", random.OneIn(2) ? folder : folder + L"\\" + own, c.revision,
             Expect::Nothing, false};
        break;
    }
    case 4: {
        // Lengths about the limits once the Programs folder (52 to about 70
        // characters here) stands in front: a folder of 150 to 230 in short
        // components, or one component of 180 to 256 characters.
        std::wstring folder = own;
        const size_t length = 150 + random.Below(81);
        while (folder.size() < length) {
            folder +=
                L"\\" +
                Letters(random, 1 + random.Below(std::min<size_t>(60, length - folder.size())));
        }
        if (random.OneIn(3)) {
            // One component: up to 255 characters, and one past them.
            folder = own + L"\\" + std::wstring(180 + random.Below(77), L'c');
        }
        c = {"length", folder, random.OneIn(2) ? L"18.1" : Letters(random, random.Below(30)),
             Expect::ByLength, false};
        break;
    }
    case 5: {
        const std::wstring forms[] = {L"/" + own + L"/", own + L"//Sub", L"\\\\" + own,
                                      own + L"\\",       own + L"/Sub",  L""};
        c = {"separators", forms[random.Below(6)], L"1.0", Expect::Anything, true};
        break;
    }
    default: {
        const std::wstring forms[] = {own + L".",  own + L" ",   L" " + own,
                                      L".." + own, own + L"\\.", own + L"\\..\\" + own,
                                      L"."};
        c = {"dots and blanks", forms[random.Below(7)], c.revision, Expect::Anything, false};
        break;
    }
    }
    return c;
}

// Every file and folder below both Programs folders, with every file's
// bytes, each under the folder's own path.
std::map<std::wstring, std::string> SnapshotBytes()
{
    std::map<std::wstring, std::string> snapshot;
    for (const std::wstring& folder : {CommonProgramsFolder(), UserProgramsFolder()}) {
        snapshot[folder + L"\\"] = std::string();
        for (const std::wstring& entry : SnapshotTree(folder)) {
            const std::wstring path = folder + L"\\" + entry;
            snapshot[path] = entry.back() == L'\\' ? std::string() : ReadFileBytes(path);
        }
    }
    return snapshot;
}

// What differs between two snapshots, for a report; empty when nothing
// does. Folders that `after` holds and `before` does not are passed over
// when `emptyFoldersMayStay`.
std::string Differences(const std::map<std::wstring, std::string>& before,
                        const std::map<std::wstring, std::string>& after, bool emptyFoldersMayStay)
{
    std::string report;
    for (const auto& [entry, bytes] : before) {
        const auto found = after.find(entry);
        if (found == after.end()) {
            report += " gone: " + Utf8(entry) + ";";
        } else if (found->second != bytes) {
            report += " changed: " + Utf8(entry) + ";";
        }
    }
    for (const auto& [entry, bytes] : after) {
        if (before.count(entry) == 0 && !(emptyFoldersMayStay && entry.back() == L'\\')) {
            report += " left: " + Utf8(entry) + ";";
        }
    }
    return report;
}

struct LinkPaths {
    std::wstring product;
    std::wstring examples;
};

LinkPaths LinksOf(const std::wstring& programs, const RoundTripCase& c)
{
    const std::wstring folder = programs + L"\\" + c.folder + L"\\KZM\\";
    const std::wstring suffix = c.revision.empty() ? L"" : L" " + c.revision;
    return {folder + L"\\KZM" + suffix + L".lnk", folder + L"\\KZM Examples" + suffix + L".lnk"};
}

// Whether a link of this path and its folder are within what every Windows
// takes (the folder counted without the subfolder's closing backslash).
bool WithinTheLengths(const std::wstring& programs, const RoundTripCase& c,
                      const std::wstring& link)
{
    return link.size() <= kLongestLinkPath &&
           programs.size() + 1 + c.folder.size() + 4 <= kLongestFolderPath;
}

// The creator's calls and then the remover's, as the programs make them,
// in the Programs folder of whoever the thread runs as; what went wrong.
std::string RoundTrip(const RoundTripCase& c, const std::wstring& programs)
{
    const std::map<std::wstring, std::string> before = SnapshotBytes();
    const std::wstring subfolder = L"\\" + c.folder + L"\\KZM\\";
    AddMenuShortcut(L"C:\\R\\KZM\\", L"KZM.exe", L"", L"C:\\R\\KZM\\share\\images\\kzm.ico",
                    L"%HOMEDRIVE%%HOMEPATH%", subfolder.c_str(), L"KZM", L"Start QUORL KZM",
                    SW_SHOWNORMAL, c.revision.c_str());
    AddMenuShortcut(L"", L"C:\\Windows\\explorer.exe", L"C:\\R\\KZM\\examples", nullptr,
                    L"%HOMEDRIVE%%HOMEPATH%", subfolder.c_str(), L"KZM Examples",
                    L"Open KZM Examples Folder", SW_SHOWNORMAL, c.revision.c_str());
    const LinkPaths links = LinksOf(programs, c);
    const bool product = FileExists(links.product);
    const bool examples = FileExists(links.examples);
    std::string problem;
    switch (c.expect) {
    case Expect::Links:
        if (!product || !examples) {
            problem += " a link not written;";
        }
        break;
    case Expect::Nothing:
        if (SnapshotBytes() != before) {
            problem += " written:" + Differences(before, SnapshotBytes(), false);
        }
        break;
    case Expect::ByLength:
        if (product != WithinTheLengths(programs, c, links.product) ||
            examples != WithinTheLengths(programs, c, links.examples)) {
            problem += " links written " + std::to_string(product) + std::to_string(examples) +
                       " for paths of " + std::to_string(links.product.size()) + " and " +
                       std::to_string(links.examples.size()) + " characters;";
        }
        break;
    case Expect::Anything:
        break;
    }
    DeleteMenuShortcut(subfolder.c_str(), L"KZM", c.revision.c_str());
    DeleteMenuShortcut(subfolder.c_str(), L"KZM Examples", c.revision.c_str());
    RemoveMenuSubfolder(subfolder.c_str());
    RemoveMenuFolder(c.folder.c_str());
    const std::string left =
        Differences(before, SnapshotBytes(), c.wineKeepsEmptyFolders && RunningOnWine());
    if (!left.empty()) {
        problem += " after the remover:" + left;
    }
    // Whatever a failed case left, the next starts from the same folders.
    for (const auto& [entry, bytes] : SnapshotBytes()) {
        if (before.count(entry) == 0) {
            DeleteTree(entry);
        }
    }
    return problem;
}

std::string Describe(const RoundTripCase& c)
{
    return "(" + std::string(c.kind) + ") folder \"" + Escaped(c.folder, 80) + "\", revision \"" +
           Escaped(c.revision) + "\"";
}

class RoundTripTest : public ComTest {};

// One worker: Wine's shell is not to be run on many threads at once, and
// the cases share the two Programs folders.
TEST_F(RoundTripTest, TheRemoverTakesAwayWhatTheCreatorWroteAndNothingElse)
{
    const SeededRun run{"INSTALLSUPPORT_ROUND_TRIP", kDefaultSeed, kCases, 1, kReportedFailures};
    const auto check = [](const SeededCase& at) {
        const RoundTripCase c = Generate(at.seed, at.index);
        std::string problem = RoundTrip(c, CommonProgramsFolder());
        if (problem.empty()) {
            const NonAdministratorThread user;
            if (!user.active()) {
                return std::string("no non-administrator token");
            }
            problem = RoundTrip(c, UserProgramsFolder());
            if (!problem.empty()) {
                problem = " as a non-administrator:" + problem;
            }
        }
        return problem.empty() ? problem : Describe(c) + ":" + problem;
    };
    for (const std::string& report : RunSeededCases(run, check)) {
        ADD_FAILURE() << report;
    }
}

// The same through the real programs, reading the settings from a release
// tree, as an administrator and as not: one case of each class.
TEST(RoundTripPrograms, TheRemoverTakesAwayWhatTheCreatorWroteAndNothingElse)
{
    std::map<std::string, RoundTripCase> byKind;
    for (uint64_t index = 0; index < kCases && byKind.size() < 7; ++index) {
        const RoundTripCase c = Generate(kDefaultSeed, index);
        byKind.emplace(c.kind, c);
    }
    ASSERT_EQ(7u, byKind.size());
    for (const auto& [kind, c] : byKind) {
        SCOPED_TRACE(Describe(c));
        TemporaryFolder temp(L"roundtrip");
        ReleaseTree tree(temp.path() + L"\\R");
        ASSERT_TRUE(tree.WriteGlobalSettings(SettingsContent(Utf8(c.folder), Utf8(c.revision))));
        const std::wstring creator = tree.PlaceProgram(L"CreateMenuShortcuts.exe");
        const std::wstring remover = tree.PlaceProgram(L"RemoveMenuShortcuts.exe");
        for (const Account account : {Account::Administrator, Account::NonAdministrator}) {
            const std::wstring programs =
                account == Account::Administrator ? CommonProgramsFolder() : UserProgramsFolder();
            const std::map<std::wstring, std::string> before = SnapshotBytes();
            const ChildResult created = RunChildAs(account, creator);
            ASSERT_TRUE(created.started);
            EXPECT_EQ(0u, created.exitCode);
            if (c.expect == Expect::Links) {
                const LinkPaths links = LinksOf(programs, c);
                EXPECT_TRUE(FileExists(links.product) && FileExists(links.examples));
            }
            const ChildResult removed = RunChildAs(account, remover);
            ASSERT_TRUE(removed.started);
            EXPECT_EQ(0u, removed.exitCode);
            EXPECT_EQ("", Differences(before, SnapshotBytes(),
                                      c.wineKeepsEmptyFolders && RunningOnWine()))
                << (account == Account::Administrator ? "administrator" : "non-administrator");
        }
    }
}

}  // namespace
