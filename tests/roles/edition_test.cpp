// SPDX-License-Identifier: MIT
// The Windows edition: every row of the decision through a probe that
// records what was asked, the real constructor in children under each
// release that Wine emulates, the processor test under real environment
// values, and the subkey search in the real registry of the prefix, on keys
// that each test plants and removes.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <InstallSupport/edition.h>
#include <InstallSupport/layout.h>

#include "balance.h"
#include "files.h"
#include "guarded_buffer.h"
#include "edition_probe.h"
#include "internal/wide_block.h"
#include "processes.h"
#include "registry.h"
#include "start_menu.h"

namespace {

using installsupport::internal::DecideEdition;
using installsupport::internal::EditionFlag;
using installsupport::internal::EditionProbe;
using installsupport::internal::WideBlockCapacity;

static_assert(std::is_standard_layout_v<WindowsEdition>, "the flags lie at the start, in order");
static_assert(!std::is_polymorphic_v<WindowsEdition>, "no virtual members");
static_assert(std::is_trivially_copyable_v<WindowsEdition>, "plain values");

// Flag numbers as the object holds them; kNoFlag when none is raised.
constexpr int kNoFlag = -1;

// "000000010" for flag 7, "000000000" for none: what the probe reports.
std::string FlagDigits(int flag)
{
    std::string digits(9, '0');
    if (flag != kNoFlag) {
        digits[static_cast<size_t>(flag)] = '1';
    }
    return digits;
}

std::string Flags(const WindowsEdition& edition)
{
    const bool flags[] = {edition.IsWindows2000(),       edition.IsWindowsXP(),
                          edition.IsWindowsServer2003(), edition.IsWindowsVista(),
                          edition.IsWindowsServer2008(), edition.IsWindowsServer2008R2(),
                          edition.IsWindowsHpcServer(),  edition.IsWindows7(),
                          edition.IsWindows8()};
    std::string digits;
    for (bool flag : flags) {
        digits += flag ? '1' : '0';
    }
    return digits;
}

// The flag that the table of releases gives for what the platform reported;
// `hpc` when GetProductInfo said 18 or a subkey names the HPC edition.
int ExpectedFlag(DWORD major, DWORD minor, unsigned productType, bool hpc)
{
    struct Release {
        DWORD major;
        DWORD minor;
        bool workstation;
        int flag;
    };
    static const Release kReleases[] = {
        {5, 0, true, 0}, {5, 0, false, 0}, {5, 1, true, 1}, {5, 1, false, 1},
        {5, 2, true, 1}, {5, 2, false, 2}, {6, 0, true, 3}, {6, 0, false, 4},
        {6, 1, true, 7}, {6, 1, false, 5}, {6, 2, true, 8},
    };
    const bool workstation = productType == VER_NT_WORKSTATION;
    for (const Release& release : kReleases) {
        if (release.major == major && release.minor == minor &&
            release.workstation == workstation) {
            const bool server2008 = major == 6 && !workstation;
            return server2008 && hpc ? 6 : release.flag;
        }
    }
    return kNoFlag;
}

// ------------------------------------------------- the decision, through a probe

// What the decision may be told, whether it asks or not.
struct Answers {
    DWORD major;
    DWORD minor;
    BYTE productType;
    std::optional<DWORD> productInfo;  // none: the platform has no GetProductInfo
    bool processor64;
    bool hpcSubkey;
};

constexpr char kVersionQuestion[] = "GetVersionExW(284 bytes, size field 284, the rest zero)";

std::string DescribeRecord(const OSVERSIONINFOEXW& record)
{
    unsigned char bytes[sizeof record];
    memcpy(bytes, &record, sizeof record);
    bool restZero = true;
    for (size_t at = sizeof record.dwOSVersionInfoSize; at < sizeof record; ++at) {
        restZero = restZero && bytes[at] == 0;
    }
    return "GetVersionExW(" + std::to_string(sizeof record) + " bytes, size field " +
           std::to_string(record.dwOSVersionInfoSize) +
           (restZero ? ", the rest zero)" : ", not zeroed)");
}

std::string Narrowed(const wchar_t* text)
{
    return text != nullptr ? Utf8(text) : "(null)";
}

// Answers every question from the table and writes each one down, with its
// arguments, in the order it came.
class RecordingProbe final : public EditionProbe {
public:
    explicit RecordingProbe(const Answers& answers) : answers_(answers) {}

    void ReadVersion(OSVERSIONINFOEXW& record) override
    {
        asked.push_back(DescribeRecord(record));
        record.dwMajorVersion = answers_.major;
        record.dwMinorVersion = answers_.minor;
        record.wProductType = answers_.productType;
        // What a real record holds besides, none of which decides anything.
        record.dwBuildNumber = 7601;
        record.dwPlatformId = VER_PLATFORM_WIN32_NT;
        record.wServicePackMajor = 1;
        record.wSuiteMask = 0xFFFF;
    }
    void ReadProductInfo(DWORD major, DWORD minor, DWORD servicePackMajor, DWORD servicePackMinor,
                         DWORD* productType) override
    {
        asked.push_back("GetProductInfo(" + std::to_string(major) + ", " + std::to_string(minor) +
                        ", " + std::to_string(servicePackMajor) + ", " +
                        std::to_string(servicePackMinor) + ")");
        if (answers_.productInfo) {
            *productType = *answers_.productInfo;
        }
    }
    bool Is64BitProcessor() override
    {
        asked.push_back("Is64BitProcessor");
        return answers_.processor64;
    }
    bool HasSubkeyContaining(const wchar_t* keyPath, const wchar_t* text,
                             bool use64BitView) override
    {
        asked.push_back("HasSubkeyContaining(" + Narrowed(keyPath) + ", " + Narrowed(text) + ", " +
                        (use64BitView ? "64-bit view" : "own view") + ")");
        return answers_.hpcSubkey;
    }

    std::vector<std::string> asked;

private:
    Answers answers_;
};

enum class Asked {
    Version,      // GetProductInfo, the processor and the registry not asked
    ProductInfo,  // the version, then GetProductInfo
    Search        // the version, GetProductInfo, the processor test, the registry search
};

std::vector<std::string> Questions(Asked asked, const Answers& answers)
{
    std::vector<std::string> questions{kVersionQuestion};
    if (asked == Asked::Version) {
        return questions;
    }
    questions.push_back("GetProductInfo(" + std::to_string(answers.major) + ", " +
                        std::to_string(answers.minor) + ", 0, 0)");
    if (asked == Asked::ProductInfo) {
        return questions;
    }
    questions.push_back("Is64BitProcessor");
    questions.push_back(std::string("HasSubkeyContaining(SOFTWARE\\Microsoft, HPC, ") +
                        (answers.processor64 ? "64-bit view" : "own view") + ")");
    return questions;
}

std::string Describe(const Answers& answers)
{
    std::ostringstream text;
    text << answers.major << "." << answers.minor << " product type "
         << static_cast<unsigned>(answers.productType) << ", GetProductInfo ";
    if (answers.productInfo) {
        text << *answers.productInfo;
    } else {
        text << "missing";
    }
    text << ", " << (answers.processor64 ? "64-bit" : "32-bit") << " processor, "
         << (answers.hpcSubkey ? "an HPC subkey" : "no HPC subkey");
    return text.str();
}

// One row of the decision. Every combination of the listed values is run,
// with a 32-bit and a 64-bit processor. Where the row asks neither, the
// answers for GetProductInfo and the search would raise the HPC flag: only
// a question that is really left unasked keeps the row's flag.
struct DecisionRow {
    const char* name;
    std::vector<DWORD> majors;
    std::vector<DWORD> minors;
    std::vector<BYTE> productTypes;
    std::vector<std::optional<DWORD>> productInfos;
    bool hpcSubkey;
    Asked asked;
    EditionFlag flag;
};

const std::vector<BYTE> kAnyType{1, 2, 3};
const std::vector<BYTE> kWorkstation{1};
const std::vector<BYTE> kServer{2, 3};  // a domain controller and a server
const std::vector<std::optional<DWORD>> kHpcProduct{PRODUCT_CLUSTER_SERVER};
// Missing, undefined, the server products next to 18, a workstation product.
const std::vector<std::optional<DWORD>> kOtherProducts{std::nullopt,
                                                       PRODUCT_UNDEFINED,
                                                       PRODUCT_STANDARD_SERVER,
                                                       PRODUCT_DATACENTER_SERVER,
                                                       PRODUCT_CLUSTER_SERVER - 1,
                                                       PRODUCT_CLUSTER_SERVER + 1,
                                                       PRODUCT_ULTIMATE};
const std::vector<DWORD> kFromThree{3, 4, 0xFFFFFFFF};

// clang-format off
const DecisionRow kDecisionRows[] = {
    {"5.0", {5}, {0}, kAnyType, kHpcProduct, true, Asked::Version, EditionFlag::Windows2000},
    {"5.1", {5}, {1}, kAnyType, kHpcProduct, true, Asked::Version, EditionFlag::WindowsXP},
    {"5.2 workstation", {5}, {2}, kWorkstation, kHpcProduct, true, Asked::Version,
     EditionFlag::WindowsXP},
    {"5.2 server", {5}, {2}, kServer, kHpcProduct, true, Asked::Version,
     EditionFlag::WindowsServer2003},
    {"5.3 and later", {5}, kFromThree, kAnyType, kHpcProduct, true, Asked::Version,
     EditionFlag::None},
    {"6.0 workstation", {6}, {0}, kWorkstation, kHpcProduct, true, Asked::Version,
     EditionFlag::WindowsVista},
    {"6.0 server, GetProductInfo 18", {6}, {0}, kServer, kHpcProduct, false, Asked::ProductInfo,
     EditionFlag::WindowsHpcServer},
    {"6.0 server, an HPC subkey", {6}, {0}, kServer, kOtherProducts, true, Asked::Search,
     EditionFlag::WindowsHpcServer},
    {"6.0 server, no HPC subkey", {6}, {0}, kServer, kOtherProducts, false, Asked::Search,
     EditionFlag::WindowsServer2008},
    {"6.1 workstation", {6}, {1}, kWorkstation, kHpcProduct, true, Asked::Version,
     EditionFlag::Windows7},
    {"6.1 server, GetProductInfo 18", {6}, {1}, kServer, kHpcProduct, false, Asked::ProductInfo,
     EditionFlag::WindowsHpcServer},
    {"6.1 server, an HPC subkey", {6}, {1}, kServer, kOtherProducts, true, Asked::Search,
     EditionFlag::WindowsHpcServer},
    {"6.1 server, no HPC subkey", {6}, {1}, kServer, kOtherProducts, false, Asked::Search,
     EditionFlag::WindowsServer2008R2},
    {"6.2 workstation", {6}, {2}, kWorkstation, kHpcProduct, true, Asked::Version,
     EditionFlag::Windows8},
    {"6.2 server", {6}, {2}, kServer, kHpcProduct, true, Asked::Version, EditionFlag::None},
    {"6.3 and later", {6}, kFromThree, kAnyType, kHpcProduct, true, Asked::Version,
     EditionFlag::None},
    {"other major versions", {0, 1, 4, 7, 10, 0xFFFFFFFF}, {0, 1, 2, 3}, kAnyType, kHpcProduct,
     true, Asked::Version, EditionFlag::None},
};
// clang-format on

TEST(EditionDecision, EveryRowWithTheQuestionsItAsks)
{
    for (const DecisionRow& row : kDecisionRows) {
        for (DWORD major : row.majors) {
            for (DWORD minor : row.minors) {
                for (BYTE productType : row.productTypes) {
                    for (const std::optional<DWORD>& productInfo : row.productInfos) {
                        for (bool processor64 : {false, true}) {
                            const Answers answers{major,       minor,       productType,
                                                  productInfo, processor64, row.hpcSubkey};
                            SCOPED_TRACE(std::string(row.name) + ": " + Describe(answers));
                            RecordingProbe probe(answers);
                            EXPECT_EQ(static_cast<int>(row.flag),
                                      static_cast<int>(DecideEdition(probe)));
                            EXPECT_EQ(Questions(row.asked, answers), probe.asked);
                        }
                    }
                }
            }
        }
    }
}

// ------------------------------------------------ the constructor, for real

struct Report {
    bool complete = false;
    DWORD major = 0;
    DWORD minor = 0;
    unsigned productType = 0;
    DWORD productInfo = 0;
    std::string csd;
    std::string flags;
    std::string bytes;
    std::string servicePack;
    std::string balance;  // "handles blocks bytes" left behind, when asked for
    std::string faults;   // "runs failures" of the detection under faults, then
    std::string raw;
};

Report ReadReport(const ChildResult& child)
{
    Report report;
    report.raw = child.output;
    auto fields = ParseReportLines(child.output);
    for (const char* name : {"version", "productinfo", "csd", "flags", "bytes", "servicepack"}) {
        if (fields.count(name) == 0) {
            return report;
        }
    }
    unsigned long major = 0;
    unsigned long minor = 0;
    if (sscanf(fields["version"].c_str(), "%lu.%lu.%u", &major, &minor, &report.productType) != 3) {
        return report;
    }
    report.major = major;
    report.minor = minor;
    report.productInfo = static_cast<DWORD>(strtoul(fields["productinfo"].c_str(), nullptr, 10));
    report.csd = fields["csd"];
    report.flags = fields["flags"];
    report.bytes = fields["bytes"];
    report.servicePack = fields["servicepack"];
    report.balance = fields["balance"];
    report.faults = fields["faults"];
    report.complete = child.started && child.exitCode == 0;
    return report;
}

const wchar_t kAppDefaults[] = L"Software\\Wine\\AppDefaults\\";

// A copy of an edition probe under a name of its own, for which Wine
// emulates the given release (its per-program Version setting); the setting
// goes when the object does, the copy with the folder.
class EmulatedProbe {
public:
    EmulatedProbe(const TemporaryFolder& folder, const wchar_t* builtProbe,
                  const std::string& version)
        : name_(L"edition " + Wide(version) + L" " + std::to_wstring(GetCurrentProcessId()) + L" " +
                std::wstring(builtProbe)),
          path_(folder.path() + L"\\" + name_), settings_(HKEY_CURRENT_USER, kAppDefaults + name_)
    {
        copied_ = CopyFileW(BuiltProgram(builtProbe).c_str(), path_.c_str(), TRUE) != FALSE;
        set_ = settings_.SetString(nullptr, L"Version", Wide(version));
    }

    bool ready() const { return copied_ && set_; }
    Report Run(const wchar_t* arguments = L"") const
    {
        return ReadReport(RunChild(path_, arguments));
    }

private:
    std::wstring name_;
    std::wstring path_;
    ScratchKey settings_;
    bool copied_ = false;
    bool set_ = false;
};

// Every release setting that Wine 8 takes (it refuses others and keeps its
// default), from the 16-bit hosts to Windows 10.
const char* const kWineVersions[] = {"win20",     "win30",   "win31", "win95",   "win98",
                                     "winme",     "nt351",   "nt40",  "win2k",   "winxp",
                                     "winxp64",   "win2003", "vista", "win2008", "win7",
                                     "win2008r2", "win8",    "win81", "win10"};

// The balance table of the tests meets only the prefix's own release. On
// the servers of 6.0 and 6.1, which Wine 8 emulates for these two settings,
// the detection asks the platform the most: there the child also counts
// what a hundred detections leave behind, and fails each platform call of a
// detection in turn.
Report RunWithBalance(const EmulatedProbe& probe, const char* version)
{
    const bool server = strcmp(version, "win2008") == 0 || strcmp(version, "win7") == 0;
    const Report report = probe.Run(server ? L"balance" : L"");
    if (server) {
        EXPECT_EQ("0 0 0", report.balance) << "handles, heap blocks and bytes left behind";
        unsigned runs = 0;
        unsigned failures = 1;
        EXPECT_EQ(2, sscanf(report.faults.c_str(), "%u %u", &runs, &failures)) << report.raw;
        EXPECT_GT(runs, 3u) << "the server's detection makes more calls than these";
        EXPECT_EQ(0u, failures) << report.raw;
    }
    return report;
}

void ExpectReportHolds(const Report& report, bool hpcSubkey)
{
    ASSERT_TRUE(report.complete) << report.raw;
    const bool hpc = report.productInfo == PRODUCT_CLUSTER_SERVER || hpcSubkey;
    EXPECT_EQ(FlagDigits(ExpectedFlag(report.major, report.minor, report.productType, hpc)),
              report.flags)
        << "reported " << report.major << "." << report.minor << " product type "
        << report.productType << ", GetProductInfo " << report.productInfo;
    EXPECT_EQ(report.flags, report.bytes) << "the object's bytes in the accessors' order";
    EXPECT_EQ(report.csd, report.servicePack);
}

// True when a direct subkey of HKLM\SOFTWARE\Microsoft in either view holds
// "HPC" in any case: a prefix that has one would turn every server release
// into the HPC edition.
bool PrefixNamesHpcEdition()
{
    const REGSAM views[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
    for (REGSAM view : views) {
        const OpenedKey key(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft", KEY_READ | view);
        if (!key) {
            continue;
        }
        wchar_t name[512];
        bool found = false;
        for (DWORD index = 0;; ++index) {
            DWORD length = 512;
            if (RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS) {
                break;
            }
            CharUpperW(name);
            found = found || wcsstr(name, L"HPC") != nullptr;
        }
        if (found) {
            return true;
        }
    }
    return false;
}

TEST(WindowsEdition, InThisProcess)
{
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)));
    DWORD productInfo = 0;
    GetProductInfo(version.dwMajorVersion, version.dwMinorVersion, 0, 0, &productInfo);
    const bool hpc = productInfo == PRODUCT_CLUSTER_SERVER || PrefixNamesHpcEdition();

    const WindowsEdition edition;
    EXPECT_EQ(FlagDigits(ExpectedFlag(version.dwMajorVersion, version.dwMinorVersion,
                                      version.wProductType, hpc)),
              Flags(edition));
}

// An object whose bytes raise the one flag given, or none: what detection
// stores on that release, whatever the release this test runs on.
WindowsEdition WithFlagBytes(int flag)
{
    WindowsEdition edition;
    unsigned char bytes[sizeof edition] = {};
    if (flag != kNoFlag) {
        bytes[flag] = 1;
    }
    memcpy(static_cast<void*>(&edition), bytes, sizeof edition);
    return edition;
}

// Each accessor reads its own flag, and a copy, made or assigned over an
// edition detected here, holds the original's flags rather than its own.
TEST(WindowsEdition, EachAccessorReadsItsFlagAndCopiesKeepThem)
{
    for (int flag = kNoFlag; flag < 9; ++flag) {
        SCOPED_TRACE(flag);
        const WindowsEdition original = WithFlagBytes(flag);
        EXPECT_EQ(FlagDigits(flag), Flags(original));
        const WindowsEdition made(original);
        EXPECT_EQ(FlagDigits(flag), Flags(made));
        WindowsEdition assigned;
        assigned = original;
        EXPECT_EQ(FlagDigits(flag), Flags(assigned));
    }
}

TEST(WindowsEdition, UnderEachReleaseThatWineEmulates)
{
    if (!RunningOnWine()) {
        GTEST_SKIP() << "only Wine emulates releases for single programs";
    }
    ASSERT_FALSE(PrefixNamesHpcEdition()) << "the fresh prefix has a subkey naming the HPC edition";
    TemporaryFolder folder(L"edition");
    std::set<std::string> flagsSeen;
    std::set<std::string> servicePacksSeen;
    // Through the probe that declares every release, each reports its own
    // version; through the one with the programs' manifest (Vista and 7
    // only), every release after 7 reports 6.2, the workstations Windows 8.
    struct Run {
        const char* version;
        const wchar_t* probe;
    };
    std::vector<Run> runs;
    for (const char* version : kWineVersions) {
        runs.push_back({version, L"edition_probe_win10.exe"});
    }
    for (const char* version : {"win8", "win81", "win10"}) {
        runs.push_back({version, L"edition_probe.exe"});
    }
    for (const Run& run : runs) {
        SCOPED_TRACE(std::string(run.version) + " through " + Utf8(run.probe));
        const EmulatedProbe probe(folder, run.probe, run.version);
        ASSERT_TRUE(probe.ready());
        const Report report = RunWithBalance(probe, run.version);
        ExpectReportHolds(report, false);
        flagsSeen.insert(report.flags);
        servicePacksSeen.insert(report.servicePack);
        if (wcscmp(run.probe, L"edition_probe.exe") == 0) {
            EXPECT_EQ(FlagDigits(8), report.flags) << "later releases report 6.2 to this manifest";
        }
    }
    // Had the emulation not taken, every child would have seen the default.
    for (int flag : {0, 1, 2, 3, 4, 5, 7, 8, kNoFlag}) {
        EXPECT_EQ(1u, flagsSeen.count(FlagDigits(flag))) << "no release raised flag " << flag;
    }
    EXPECT_EQ(1u, servicePacksSeen.count("")) << "no release without a service pack";
    EXPECT_LT(1u, servicePacksSeen.size()) << "no release with a service pack";
}

// Plants the subkeys ("a\\b" plants b below a) and the values named in a
// key of the test's own; false when the key or any of them was not made.
bool PlantKey(const ScratchKey& key, const std::vector<std::wstring>& subkeys = {},
              const std::vector<std::wstring>& values = {})
{
    bool planted = key.ok();
    for (const std::wstring& subkey : subkeys) {
        planted = planted && key.CreateSubkey(subkey);
    }
    for (const std::wstring& value : values) {
        planted = planted && key.SetNumber(value.c_str(), 1);
    }
    return planted;
}

// A path below HKLM\SOFTWARE\Microsoft that no other test or run uses.
std::wstring UniqueKeyPath(const wchar_t* hint)
{
    static int counter = 0;
    return L"SOFTWARE\\Microsoft\\IsEdition " + std::wstring(hint) + L" " +
           std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

TEST(WindowsEdition, AnHpcSubkeyTurnsEmulatedServersIntoTheHpcEdition)
{
    if (!RunningOnWine()) {
        GTEST_SKIP() << "only Wine emulates releases for single programs";
    }
    // In both views, "hpc" in lower case in the middle of the name: the
    // search looks in the 64-bit view on a 64-bit processor, and in the
    // process's own view otherwise.
    const std::wstring name =
        L"SOFTWARE\\Microsoft\\IsEdition the hpc pack " + std::to_wstring(GetCurrentProcessId());
    const ScratchKey planted64(HKEY_LOCAL_MACHINE, name, KEY_WOW64_64KEY);
    const ScratchKey planted32(HKEY_LOCAL_MACHINE, name, KEY_WOW64_32KEY);
    ASSERT_TRUE(planted64.ok() && planted32.ok());

    TemporaryFolder folder(L"hpc");
    bool serverSeen = false;
    for (const char* version : {"vista", "win2008", "win7", "win2008r2", "win2003"}) {
        SCOPED_TRACE(version);
        const EmulatedProbe probe(folder, L"edition_probe_win10.exe", version);
        ASSERT_TRUE(probe.ready());
        const Report report = RunWithBalance(probe, version);
        ExpectReportHolds(report, true);
        serverSeen = serverSeen || report.flags == FlagDigits(6);
    }
    EXPECT_TRUE(serverSeen) << "no emulated server release of 6.0 or 6.1";
}

// ---------------------------------------------------------- service pack

TEST(ServicePackText, HoldsWhatTheVersionRecordHolds)
{
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)));

    const WindowsEdition edition;
    wchar_t* text = nullptr;
    edition.GetServicePackText(&text);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ(version.szCSDVersion, text);
    // A block of the library's allocator, so that FreeWide is its release.
    EXPECT_EQ(wcslen(text) + 1, WideBlockCapacity(text));
    FreeWide(&text);
}

TEST(ServicePackText, OverwritesWhatTheCallerHeldWithoutReleasingIt)
{
    const WindowsEdition edition;
    wchar_t* earlier = JoinWide(1, L"earlier");
    wchar_t* text = earlier;
    const ResourceCount before = MeasureHeaps();
    edition.GetServicePackText(&text);
    const ResourceCount after = MeasureHeaps();
    EXPECT_NE(earlier, text);
    EXPECT_EQ(before.heapBlocks + 1, after.heapBlocks)
        << "the new text, and the old one still there";
    EXPECT_STREQ(L"earlier", earlier);
    FreeWide(&text);
    FreeWide(&earlier);

    const ResourceCount none =
        ResourcesLeftBehind([&edition] { edition.GetServicePackText(nullptr); }, 10);
    EXPECT_EQ(0, none.heapBlocks) << "nothing to store the text in, nothing allocated";
}

// ------------------------------------------------------ processor test

TEST(Is64BitProcessor, ByTheProcessorIdentifier)
{
    // The longest value an environment variable takes, the mark at its end.
    const std::wstring longest = std::wstring(32767 - 1 - 5, L'x') + L"AMD64";
    struct Case {
        const char* name;
        const wchar_t* value;  // null: not set
        bool expected;
    };
    const Case cases[] = {
        {"Intel64", L"Intel64 Family 6 Model 85 Stepping 7, GenuineIntel", true},
        {"AMD64", L"AMD64 Family 23 Model 49 Stepping 0, AuthenticAMD", true},
        {"EM64T", L"EM64T Family 15 Model 4 Stepping 1, GenuineIntel", true},
        {"the mark inside the text", L"Family 6 Intel64", true},
        {"the longest value, the mark at its end", longest.c_str(), true},
        {"a 32-bit processor", L"x86 Family 6 Model 15 Stepping 11, GenuineIntel", false},
        {"amd64 only in lower case", L"amd64 Family 23 Model 49 Stepping 0, AuthenticAMD", false},
        {"intel64 and em64t in lower case", L"intel64 em64t Family 6", false},
        {"Amd64 in mixed case", L"Amd64 Family 23", false},
        {"a mark cut short", L"AMD6 Intel6 EM64", false},
        {"Itanium", L"IA64 Family 31 Model 1 Stepping 5, GenuineIntel", false},
        {"ARM64", L"ARMv8 (64-bit) Family 8 Model D4B Revision 0, Qualcomm", false},
        {"empty", L"", false},
        {"not set", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedVariable variable(L"PROCESSOR_IDENTIFIER", c.value);
        ASSERT_TRUE(variable.set());
        EXPECT_EQ(c.expected, Is64BitProcessor());
    }
}

// --------------------------------------------------------- subkey search

bool KeyExists(const std::wstring& path, REGSAM view)
{
    return static_cast<bool>(OpenedKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ | view));
}

// Subkeys and values of a key: 0, 0 for an empty one; -1 when it cannot be read.
std::pair<long, long> KeyContent(const std::wstring& path, REGSAM view)
{
    const OpenedKey key(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ | view);
    DWORD subkeys = 0;
    DWORD values = 0;
    if (!key || RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                 &values, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return {-1, -1};
    }
    return {static_cast<long>(subkeys), static_cast<long>(values)};
}

// The process's own view: the 32-bit one for the i686 build on 64-bit
// Windows, the 64-bit one for the x86_64 build.
constexpr REGSAM kOwnView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;

TEST(HasSubkeyContaining, NamesOfDirectSubkeys)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> subkeys;  // "a\\b" plants b below a
        std::vector<std::wstring> values;
        const wchar_t* text;
        bool expected;
    };
    const std::wstring longest = std::wstring(252, L'n') + L"hpc";
    std::vector<std::wstring> many;
    for (int i = 0; i < 300; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"Subkey %03d of many", i);
        many.push_back(name);
    }
    std::vector<std::wstring> manyAndLast = many;
    manyAndLast.push_back(L"Zz the last one, hpc");
    const Case cases[] = {
        {"a subkey holds it, in other case", {L"Alpha", L"x hpc tools"}, {}, L"HPC", true},
        {"the text in lower case", {L"QHPCZ"}, {}, L"hpc", true},
        {"both in mixed case", {L"HpC"}, {}, L"hPc", true},
        {"no subkey holds it", {L"Alpha", L"H P C", L"HP"}, {}, L"HPC", false},
        {"only a value has the name", {L"Alpha"}, {L"HPC"}, L"HPC", false},
        {"only a subkey of a subkey has it", {L"Outer", L"Outer\\HPC"}, {}, L"HPC", false},
        {"accented letters are not folded", {L"\u00C9COLE"}, {}, L"\u00E9cole", false},
        {"the same accented letters match", {L"l'\u00E9cole"}, {}, L"\u00E9COLE", true},
        {"next to a to z: ` and { are no letters", {L"x`y{z"}, {}, L"X@Y[Z", false},
        {"an empty text is in every name", {L"Alpha"}, {}, L"", true},
        {"an empty text and no subkey", {}, {}, L"", false},
        {"a name of 255 characters", {longest}, {}, L"HPC", true},
        {"300 subkeys, the last one holds it", manyAndLast, {}, L"HPC", true},
        {"300 subkeys, none holds it", many, {}, L"HPC", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchKey key(HKEY_LOCAL_MACHINE, UniqueKeyPath(L"names"), kOwnView);
        ASSERT_TRUE(PlantKey(key, c.subkeys, c.values));
        EXPECT_EQ(c.expected, HasSubkeyContaining(key.path().c_str(), c.text, false));
    }
}

TEST(HasSubkeyContaining, AMissingKeyIsCreatedEmptyAndLeftClosed)
{
    const ScratchKey parent(HKEY_LOCAL_MACHINE, UniqueKeyPath(L"parent"), kOwnView);
    ASSERT_TRUE(PlantKey(parent, {L"hpc"}));
    const std::wstring missing = parent.path() + L"\\missing";
    ASSERT_FALSE(KeyExists(missing, kOwnView));

    const long long handles = CountOpenHandles();
    EXPECT_FALSE(HasSubkeyContaining(missing.c_str(), L"", false));
    EXPECT_EQ(handles, CountOpenHandles()) << "a key handle left open";
    EXPECT_EQ(std::make_pair(0L, 0L), KeyContent(missing, kOwnView)) << "created, and empty";
    // Now it is there, and still holds nothing.
    EXPECT_FALSE(HasSubkeyContaining(missing.c_str(), L"", false));
    EXPECT_EQ(handles, CountOpenHandles());
}

// `path` lengthened to exactly `length` characters by components of "a".
std::wstring PathOfLength(std::wstring path, size_t length)
{
    while (path.size() + 1 < length) {
        path += L"\\" + std::wstring(std::min<size_t>(length - path.size() - 1, 100), L'a');
    }
    path.resize(length, L'a');
    return path;
}

TEST(HasSubkeyContaining, KeyPathForms)
{
    // The registry takes no path form apart: dots, blanks and slashes are
    // parts of names, so no form reaches the parent, which holds "hpc". A
    // path that a create call takes names a key that it creates, empty.
    struct Case {
        const char* name;
        std::wstring below;  // appended to the parent's path
        size_t length;       // or the parent's path lengthened to this
    };
    const Case cases[] = {
        {"a component ..", L"\\sub\\..", 0}, {"a component .", L"\\.", 0},
        {"a trailing blank", L"\\hpc ", 0},  {"a slash inside a name", L"\\sub/hpc", 0},
        {"260 characters", L"", 260},        {"520 characters", L"", 520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchKey parent(HKEY_LOCAL_MACHINE, UniqueKeyPath(L"forms"), kOwnView);
        ASSERT_TRUE(PlantKey(parent, {L"hpc"}));
        const std::wstring path =
            c.length > 0 ? PathOfLength(parent.path(), c.length) : parent.path() + c.below;
        EXPECT_FALSE(HasSubkeyContaining(path.c_str(), L"HPC", false));
        const std::pair<long, long> content = KeyContent(path, kOwnView);
        EXPECT_TRUE(content == std::make_pair(0L, 0L) || content == std::make_pair(-1L, -1L))
            << "the key holds " << content.first << " subkeys, " << content.second << " values";
        EXPECT_TRUE(HasSubkeyContaining(parent.path().c_str(), L"HPC", false));
    }
    // A key path begins below HKEY_LOCAL_MACHINE, without a backslash.
    EXPECT_FALSE(HasSubkeyContaining(L"\\SOFTWARE\\Microsoft", L"", false));
}

TEST(HasSubkeyContaining, FailuresOfEitherOpeningGiveFalse)
{
    // The count comes through a handle that may query, the names through one
    // that may enumerate: with exactly those two rights the search works,
    // without either it ends with false.
    struct Case {
        const char* name;
        DWORD access;
        bool expected;
    };
    const Case cases[] = {
        {"query and enumerate", KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, true},
        {"no query: the first opening fails", KEY_ENUMERATE_SUB_KEYS | READ_CONTROL, false},
        {"no enumeration: the second opening fails", KEY_QUERY_VALUE | READ_CONTROL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchKey key(HKEY_LOCAL_MACHINE, UniqueKeyPath(L"access"), kOwnView);
        ASSERT_TRUE(PlantKey(key, {L"hpc"}));
        ASSERT_TRUE(key.SetAccess(c.access));
        EXPECT_EQ(c.expected, HasSubkeyContaining(key.path().c_str(), L"HPC", false));
    }

    // A create call that fails: below a volatile key only volatile keys may
    // be created.
    const ScratchKey volatileKey(HKEY_LOCAL_MACHINE, UniqueKeyPath(L"volatile"), kOwnView,
                                 REG_OPTION_VOLATILE);
    ASSERT_TRUE(PlantKey(volatileKey, {L"hpc"}));
    const std::wstring below = volatileKey.path() + L"\\missing";
    EXPECT_FALSE(HasSubkeyContaining(below.c_str(), L"", false));
    EXPECT_FALSE(KeyExists(below, kOwnView));
    EXPECT_TRUE(HasSubkeyContaining(volatileKey.path().c_str(), L"HPC", false));
}

bool OnA64BitSystem()
{
    BOOL wow64 = FALSE;
    return sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
}

TEST(HasSubkeyContaining, TheViewItSearches)
{
    if (!OnA64BitSystem()) {
        GTEST_SKIP() << "a 32-bit system has a single view";
    }
    const bool own64 = sizeof(void*) == 8;
    struct Case {
        const char* name;
        REGSAM plantedIn;
        bool use64BitView;
        bool expected;
    };
    const Case cases[] = {
        {"planted in the 64-bit view, searched there", KEY_WOW64_64KEY, true, true},
        {"planted in the 64-bit view, searched in the own view", KEY_WOW64_64KEY, false, own64},
        {"planted in the 32-bit view, searched in the 64-bit view", KEY_WOW64_32KEY, true, false},
        {"planted in the 32-bit view, searched in the own view", KEY_WOW64_32KEY, false, !own64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = UniqueKeyPath(L"view");
        const ScratchKey key(HKEY_LOCAL_MACHINE, path, c.plantedIn);
        ASSERT_TRUE(PlantKey(key, {L"hpc"}));
        EXPECT_EQ(c.expected, HasSubkeyContaining(path.c_str(), L"HPC", c.use64BitView));
        // Where it did not find the planted key, it created an empty one in
        // the view it searched; that one goes too.
        const REGSAM searched = c.use64BitView ? KEY_WOW64_64KEY : kOwnView;
        if (searched != c.plantedIn) {
            EXPECT_EQ(std::make_pair(0L, 0L), KeyContent(path, searched));
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), searched, 0);
        }
    }
}

// -------------------------------------------------- upper-casing copy

TEST(CopyUpperAscii, RaisesOnlyAToZ)
{
    struct Case {
        const char* name;
        const wchar_t* source;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"empty", L"", L""},
        {"a to z", L"abcdefghijklmnopqrstuvwxyz", L"ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"A to Z stay", L"ABCDEFGHIJKLMNOPQRSTUVWXYZ", L"ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"digits and signs", L"0123456789 .,;:-_\\/", L"0123456789 .,;:-_\\/"},
        {"just outside a to z and A to Z", L"`{@[\x7F~", L"`{@[\x7F~"},
        {"accented and other letters",
         L"\u00E0\u00E9\u00EE\u00F5\u00FC\u00FF\u00DF\u00E6\u0131\u03B1",
         L"\u00E0\u00E9\u00EE\u00F5\u00FC\u00FF\u00DF\u00E6\u0131\u03B1"},
        {"full-width letters", L"\uFF41\uFF5A", L"\uFF41\uFF5A"},
        {"a pair of surrogates", L"\U0001D41A", L"\U0001D41A"},
        {"a mix", L"Stra\u00DFe 42, Windows hpc Pack", L"STRA\u00DFE 42, WINDOWS HPC PACK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t characters = wcslen(c.source) + 1;
        // Exactly the room of the source: a character written past the
        // terminator lands on the guard page.
        GuardedBuffer destination(characters);
        destination.Fill(kSentinel);
        CopyUpperAscii(c.source, destination.data());
        EXPECT_EQ(std::wstring(c.expected), std::wstring(destination.data()));

        std::wstring inPlace(c.source);
        CopyUpperAscii(inPlace.c_str(), &inPlace[0]);
        EXPECT_EQ(std::wstring(c.expected), inPlace);
    }
}

}  // namespace
