// SPDX-License-Identifier: MIT
// The example Windows Installer package as a packager builds it from
// examples/msi with wixl: installed, repaired, upgraded, rolled back and
// removed silently by the platform's msiexec, per machine, its links read
// back and everything around them checked to survive.
#include <windows.h>
#include <msi.h>
#include <msidefs.h>
#include <msiquery.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "com_test.h"
#include "files.h"
#include "processes.h"
#include "product_links.h"
#include "registry.h"
#include "start_menu.h"

namespace {

// What the sample release's relinfo.xml names; the older package's differs
// in its revision only.
const std::wstring kFolderName = L"Quorl 18";
const std::wstring kSuffix = L" 18.1";
const std::wstring kOlderSuffix = L" 18.0";
// The UpgradeCode of examples/msi/kzm.wxs, shared by every release.
const wchar_t kUpgradeCode[] = L"{5B0E9C47-3A1D-4F62-8E1B-7C2D9A4F6E30}";

// The Program Files folder of this test's architecture, which is the
// package's: the i686 tree builds a 32-bit package, the x86_64 tree an x64
// one.
std::wstring ProgramFilesFolder()
{
    wchar_t path[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

std::wstring ReleaseRoot()
{
    return ProgramFilesFolder() + L"\\Quorl\\Release 18";
}

// The msiexec of this test's architecture. Platform difference: on Windows
// either one hands the installation to the Windows Installer service; on
// Wine the msiexec process installs by itself, and a 32-bit one installs an
// x64 package as well (seen on Wine 8), so the test takes its own.
std::wstring Msiexec()
{
    wchar_t system[MAX_PATH] = L"";
    GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system) + L"\\msiexec.exe";
}

std::wstring Package(const wchar_t* fileName)
{
    return Quoted(BuiltProgram(fileName));
}

// Runs msiexec silently with these arguments, checks its exit code and
// returns its verbose log, which goes into the failure message of a run
// that ended otherwise.
std::string RunMsiexec(const std::wstring& arguments, DWORD expectedExitCode)
{
    const TemporaryFolder temp(L"msi");
    const std::wstring logFile = temp.path() + L"\\msiexec.log";
    const ChildResult result = RunChildTree(Msiexec(), arguments + L" /qn /l*v " + Quoted(logFile));
    const std::string log = ReadFileBytes(logFile);
    EXPECT_TRUE(result.started) << Utf8(arguments);
    EXPECT_TRUE(result.treeEnded) << Utf8(arguments) << " left processes running";
    EXPECT_EQ(expectedExitCode, result.exitCode) << Utf8(arguments) << "\n" << log;
    return log;
}

// The actions in the order in which a verbose log first starts them (a
// rollback starts some of them again; Windows also starts the actions of a
// release that an upgrade removes, in the same log).
std::vector<std::string> StartedActions(const std::string& log)
{
    std::vector<std::string> started;
    const std::string prefix = "Action start ";
    for (size_t line = 0; line < log.size();) {
        size_t end = log.find('\n', line);
        if (end == std::string::npos) {
            end = log.size();
        }
        const std::string text = log.substr(line, end - line);
        const size_t name = text.rfind(": ");
        const size_t stop = text.rfind('.');
        if (text.compare(0, prefix.size(), prefix) == 0 && name != std::string::npos &&
            stop != std::string::npos && stop > name + 2) {
            started.push_back(text.substr(name + 2, stop - name - 2));
        }
        line = end + 1;
    }
    return started;
}

// The log first starts the actions of `order` in that order, and never
// starts any of `absent`.
void ExpectStarts(const std::string& log, const std::vector<std::string>& order,
                  const std::set<std::string>& absent)
{
    const std::vector<std::string> started = StartedActions(log);
    std::string listing;
    for (const std::string& action : started) {
        listing += action + "\n";
    }
    size_t previous = 0;
    for (size_t step = 0; step < order.size(); ++step) {
        size_t first = 0;
        while (first < started.size() && started[first] != order[step]) {
            ++first;
        }
        EXPECT_TRUE(first < started.size() && (step == 0 || first > previous))
            << order[step] << " is not first started"
            << (step == 0 ? std::string() : " after " + order[step - 1]) << "; the log starts:\n"
            << listing;
        previous = first;
    }
    for (const std::string& action : started) {
        EXPECT_EQ(0u, absent.count(action)) << action << " was started; the log starts:\n"
                                            << listing;
    }
}

// An MSIHANDLE, closed when the object goes.
class MsiHandle {
public:
    MsiHandle() = default;
    MsiHandle(const MsiHandle&) = delete;
    MsiHandle& operator=(const MsiHandle&) = delete;
    ~MsiHandle()
    {
        if (handle_ != 0) {
            MsiCloseHandle(handle_);
        }
    }
    MSIHANDLE get() const { return handle_; }
    MSIHANDLE* receive() { return &handle_; }

private:
    MSIHANDLE handle_ = 0;
};

std::wstring RecordString(MSIHANDLE record, UINT field)
{
    wchar_t probe[1] = L"";
    DWORD length = 0;
    MsiRecordGetStringW(record, field, probe, &length);
    std::wstring text(length + 1, L'\0');
    length += 1;
    if (MsiRecordGetStringW(record, field, &text[0], &length) != ERROR_SUCCESS) {
        return L"<unreadable>";
    }
    text.resize(length);
    return text;
}

// The rows of a query on a built package, each field as its text (an
// integer in decimal, a null as an empty string).
std::vector<std::vector<std::wstring>> QueryPackage(const std::wstring& package,
                                                    const wchar_t* query)
{
    std::vector<std::vector<std::wstring>> rows;
    MsiHandle database;
    MsiHandle view;
    const bool opened =
        MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_READONLY, database.receive()) ==
            ERROR_SUCCESS &&
        MsiDatabaseOpenViewW(database.get(), query, view.receive()) == ERROR_SUCCESS &&
        MsiViewExecute(view.get(), 0) == ERROR_SUCCESS;
    EXPECT_TRUE(opened) << Utf8(package) << ": " << Utf8(query);
    for (;;) {
        MsiHandle record;
        if (!opened || MsiViewFetch(view.get(), record.receive()) != ERROR_SUCCESS) {
            break;
        }
        std::vector<std::wstring> fields;
        const UINT count = MsiRecordGetFieldCount(record.get());
        for (UINT field = 1; field <= count; ++field) {
            fields.push_back(RecordString(record.get(), field));
        }
        rows.push_back(fields);
    }
    return rows;
}

// A two-column query as a map from the first column to the second.
std::map<std::wstring, std::wstring> PackageMap(const std::wstring& package, const wchar_t* query)
{
    std::map<std::wstring, std::wstring> map;
    for (const std::vector<std::wstring>& row : QueryPackage(package, query)) {
        map[row.at(0)] = row.at(1);
    }
    return map;
}

// The product codes of the package's line that the prefix has installed,
// as the installer's registration gives them.
std::vector<std::wstring> InstalledProducts()
{
    std::vector<std::wstring> products;
    wchar_t product[39] = L"";
    for (DWORD index = 0; MsiEnumRelatedProductsW(kUpgradeCode, 0, index, product) == ERROR_SUCCESS;
         ++index) {
        products.push_back(product);
    }
    return products;
}

// The version of each of them.
std::vector<std::wstring> InstalledVersions()
{
    std::vector<std::wstring> versions;
    for (const std::wstring& product : InstalledProducts()) {
        wchar_t version[64] = L"";
        DWORD length = 64;
        MsiGetProductInfoW(product.c_str(), INSTALLPROPERTY_VERSIONSTRING, version, &length);
        versions.push_back(version);
    }
    return versions;
}

// The form of a product code that the installer's own keys are named by:
// the first three groups reversed, the rest byte by byte with the digits of
// each byte swapped.
std::wstring PackedCode(const std::wstring& code)
{
    std::wstring digits;
    for (const wchar_t c : code) {
        if (iswxdigit(c)) {
            digits += c;
        }
    }
    if (digits.size() != 32) {
        return L"<not a code: " + code + L">";
    }
    std::wstring packed(digits.rbegin() + 24, digits.rend());
    packed.append(digits.rbegin() + 20, digits.rbegin() + 24);
    packed.append(digits.rbegin() + 16, digits.rbegin() + 20);
    for (size_t pair = 16; pair < 32; pair += 2) {
        packed += digits[pair + 1];
        packed += digits[pair];
    }
    return packed;
}

// A value of an HKLM key in a registry view: a string's text, or a
// number's in decimal; `absent` when there is none.
std::wstring MachineValue(const std::wstring& path, const wchar_t* name, REGSAM view)
{
    const OpenedKey key(HKEY_LOCAL_MACHINE, path.c_str(), KEY_QUERY_VALUE | view);
    wchar_t text[MAX_PATH * 2] = L"";
    DWORD size = sizeof(text);
    DWORD type = REG_NONE;
    if (!key || RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text),
                                 &size) != ERROR_SUCCESS) {
        return L"absent";
    }
    if (type == REG_DWORD) {
        DWORD number = 0;
        memcpy(&number, text, sizeof(number));
        return std::to_wstring(number);
    }
    return std::wstring(text, size / sizeof(wchar_t)).c_str();
}

// The Add/Remove Programs entry of an installed product: the release's
// folder, no Change button, and the icon that the installer keeps for it,
// the release's own.
void ExpectAddRemoveProgramsEntry(const std::wstring& product, const std::wstring& root)
{
    // The installer keeps the entries of packages of either architecture in
    // the 64-bit view. Platform difference: Wine keeps a 32-bit package's in
    // the 32-bit view.
    const REGSAM view = RunningOnWine() && sizeof(void*) == 4 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const std::wstring entry =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
    const auto value = [&](const wchar_t* name) { return MachineValue(entry, name, view); };
    EXPECT_EQ(L"KZM 18.1", value(L"DisplayName"));
    EXPECT_EQ(root + L"\\", value(L"InstallLocation"));
    EXPECT_EQ(L"1", value(L"NoModify"));
    const std::wstring icon = MachineValue(
        L"Software\\Classes\\Installer\\Products\\" + PackedCode(product), L"ProductIcon", view);
    EXPECT_EQ(ReadFileBytes(root + L"\\KZM\\share\\images\\kzm.ico"), ReadFileBytes(icon))
        << Utf8(icon);
    // Platform difference: Wine keeps the icon for the product but does not
    // name it in the entry.
    EXPECT_EQ(RunningOnWine() ? L"absent" : icon, value(L"DisplayIcon"));
}

// Whatever a test leaves installed of the package's line is removed when
// the object comes and when it goes, so that a test that stopped halfway
// leaves the next a prefix without KZM, and the release's folder below
// Program Files goes too.
class ProductsRemoved {
public:
    ProductsRemoved() { RemoveAll(); }
    ProductsRemoved(const ProductsRemoved&) = delete;
    ProductsRemoved& operator=(const ProductsRemoved&) = delete;
    ~ProductsRemoved() { RemoveAll(); }

private:
    void RemoveAll() const
    {
        for (const std::wstring& product : InstalledProducts()) {
            RunChildTree(Msiexec(), L"/x " + product + L" /qn");
        }
        DeleteTree(folder_);
    }

    std::wstring folder_ = ProgramFilesFolder() + L"\\Quorl";
};

// What stays of the release's folder below Program Files once the package
// is gone. Platform difference: Wine removes the folder of each component
// once empty, but not the emptied folders above it that hold no component,
// which Windows removes too.
std::set<std::wstring> LeftOverFolders()
{
    if (!RunningOnWine()) {
        return {};
    }
    return {L"Release 18\\",
            L"Release 18\\KZM\\",
            L"Release 18\\KZM\\bin\\",
            L"Release 18\\KZM\\bin\\tools\\",
            L"Release 18\\KZM\\share\\",
            L"Release 18\\commonfiles\\"};
}

// The common and the user's Programs folders, with the release's Start Menu
// folder removed from both whatever becomes of the test, and another
// release's folder beside it with a link of the same name as ours.
class MsiTest : public ComTest {
protected:
    MsiTest()
    {
        MakeDirectories(neighbour_.path() + L"\\KZM");
        WriteFileBytes(neighbour_.path() + L"\\KZM\\KZM" + kSuffix + L".lnk", "not ours");
        commonBefore_ = SnapshotTree(common_);
        userBefore_ = SnapshotTree(user_);
    }

    void ExpectUserProgramsUnchanged() const
    {
        EXPECT_EQ(userBefore_, SnapshotTree(user_)) << "the user's Programs folder now holds:\n"
                                                    << DescribeEntries(SnapshotTree(user_));
    }

    // The common Programs folder as before, with `added`.
    void ExpectCommonPrograms(const std::set<std::wstring>& added) const
    {
        std::set<std::wstring> expected = commonBefore_;
        expected.insert(added.begin(), added.end());
        EXPECT_EQ(expected, SnapshotTree(common_)) << "the common Programs folder now holds:\n"
                                                   << DescribeEntries(SnapshotTree(common_));
    }

    // Entries of the common Programs folder for the release's Start Menu
    // folder holding just these links.
    static std::set<std::wstring> ReleaseLinks(const std::wstring& suffix)
    {
        std::set<std::wstring> entries = {kFolderName + L"\\"};
        for (const std::wstring& entry : ProductLinkNames(suffix)) {
            entries.insert(kFolderName + L"\\" + entry);
        }
        return entries;
    }

    const std::wstring common_ = CommonProgramsFolder();
    const std::wstring user_ = UserProgramsFolder();
    const std::wstring release_ = common_ + L"\\" + kFolderName;

private:
    const OwnedTree releaseLinks_{release_};
    const OwnedTree misplacedLinks_{user_ + L"\\" + kFolderName};
    const OwnedTree neighbour_{common_ + L"\\" + kFolderName + L" Extras"};
    // After the folders, so that it goes first: the remover of a release
    // left installed runs while they still stand.
    const ProductsRemoved products_;
    std::set<std::wstring> commonBefore_;
    std::set<std::wstring> userBefore_;
};

TEST_F(MsiTest, InstallsRepairsAndRemovesTheLinks)
{
    const std::wstring package = Package(L"kzm-18.1.msi");
    const std::wstring root = ReleaseRoot();

    // The package's actions are not impersonated: on Windows they run as
    // the system account in the Windows Installer service, elevated, and
    // the links go to the common Programs folder. Platform difference: Wine
    // runs them as the installing user instead, here an administrator, so
    // the links go there too.
    // An installation and a repair start the creator after its rollback
    // partner, once the files are in place, and neither the remover nor its
    // partner.
    const std::vector<std::string> installOrder = {"InstallFiles", "UndoMenuShortcuts",
                                                   "CreateMenuShortcuts", "InstallFinalize"};
    const std::set<std::string> removalActions = {"RestoreMenuShortcuts", "RemoveMenuShortcuts"};
    ExpectStarts(RunMsiexec(L"/i " + package, 0), installOrder, removalActions);
    EXPECT_EQ(SampleReleaseFiles(), SnapshotTree(root));
    ExpectCommonPrograms(ReleaseLinks(kSuffix));
    ExpectProductLinks(release_ + L"\\KZM", kSuffix, root);
    ExpectUserProgramsUnchanged();
    EXPECT_EQ(std::vector<std::wstring>{L"18.1.0"}, InstalledVersions());
    const std::vector<std::wstring> products = InstalledProducts();
    ASSERT_EQ(1u, products.size());
    ExpectAddRemoveProgramsEntry(products.front(), root);

    // A repair puts back a lost link and a lost file, and removes nothing.
    // Platform difference: Wine's msiexec /f takes the package for a product
    // code and does not take a product code, and fails with 1605 either way;
    // the same repair is asked for through the package's properties.
    DeleteFileW((release_ + L"\\KZM\\KZM" + kSuffix + L".lnk").c_str());
    DeleteFileW((root + L"\\KZM\\examples\\README.txt").c_str());
    ExpectStarts(RunMsiexec(RunningOnWine() ? L"/i " + package + L" REINSTALL=ALL REINSTALLMODE=a"
                                            : L"/fa " + package,
                            0),
                 installOrder, removalActions);
    EXPECT_EQ(SampleReleaseFiles(), SnapshotTree(root));
    ExpectCommonPrograms(ReleaseLinks(kSuffix));
    ExpectProductLinks(release_ + L"\\KZM", kSuffix, root);
    ExpectUserProgramsUnchanged();
    EXPECT_EQ(products, InstalledProducts());

    // A removal starts the remover after its rollback partner, before the
    // files go, and not the creator.
    ExpectStarts(RunMsiexec(L"/x " + package, 0),
                 {"RestoreMenuShortcuts", "RemoveMenuShortcuts", "RemoveFiles"},
                 {"UndoMenuShortcuts", "CreateMenuShortcuts"});
    ExpectCommonPrograms({});
    ExpectUserProgramsUnchanged();
    EXPECT_EQ(LeftOverFolders(), SnapshotTree(ProgramFilesFolder() + L"\\Quorl"));
    EXPECT_TRUE(InstalledVersions().empty());
}

TEST_F(MsiTest, AnUpgradeRemovesTheOlderReleaseBeforeInstalling)
{
    const std::wstring root = ReleaseRoot();
    RunMsiexec(L"/i " + Package(L"kzm-18.0.msi"), 0);
    ExpectCommonPrograms(ReleaseLinks(kOlderSuffix));
    ExpectProductLinks(release_ + L"\\KZM", kOlderSuffix, root);
    // Another file in the release's Start Menu folder: the older remover
    // leaves it, and the folders that hold it.
    const std::wstring foreign = kFolderName + L"\\KZM\\KZM 17.lnk";
    WriteFileBytes(common_ + L"\\" + foreign, "not ours");

    // The older release's remover must run with its own settings, before
    // the newer relinfo.xml replaces them: only 18.0's links go.
    ExpectStarts(RunMsiexec(L"/i " + Package(L"kzm-18.1.msi"), 0),
                 {"InstallInitialize", "RemoveExistingProducts", "InstallFiles",
                  "UndoMenuShortcuts", "CreateMenuShortcuts"},
                 {});
    std::set<std::wstring> upgraded = ReleaseLinks(kSuffix);
    upgraded.insert(foreign);
    ExpectCommonPrograms(upgraded);
    ExpectProductLinks(release_ + L"\\KZM", kSuffix, root);
    ExpectUserProgramsUnchanged();
    EXPECT_EQ(SampleReleaseFiles(), SnapshotTree(root));
    EXPECT_EQ(std::vector<std::wstring>{L"18.1.0"}, InstalledVersions());

    // The older package refuses to replace the newer release (exit code
    // 1603, ERROR_INSTALL_FAILURE), which keeps its links.
    RunMsiexec(L"/i " + Package(L"kzm-18.0.msi"), ERROR_INSTALL_FAILURE);
    ExpectCommonPrograms(upgraded);
    ExpectProductLinks(release_ + L"\\KZM", kSuffix, root);
    EXPECT_EQ(std::vector<std::wstring>{L"18.1.0"}, InstalledVersions());
}

TEST_F(MsiTest, AFailureAfterTheCreatorRollsTheLinksBack)
{
    // The test-only package runs a program that exits with 1 after the
    // creator, just before InstallFinalize: everything is undone, the
    // creator's links by the rollback action, which runs the remover.
    // Platform difference: Wine ends such an installation with 1627
    // (ERROR_FUNCTION_FAILED), Windows with 1603 (ERROR_INSTALL_FAILURE).
    const std::string log =
        RunMsiexec(L"/i " + Package(L"kzm-18.1-failing.msi"),
                   RunningOnWine() ? ERROR_FUNCTION_FAILED : ERROR_INSTALL_FAILURE);
    ExpectUserProgramsUnchanged();
    EXPECT_EQ(LeftOverFolders(), SnapshotTree(ProgramFilesFolder() + L"\\Quorl"));
    EXPECT_TRUE(InstalledVersions().empty());
    if (!RunningOnWine()) {
        ExpectCommonPrograms({});
        return;
    }
    // Platform difference: Wine puts a rollback action into the rollback
    // script when it schedules it, ahead of the undo steps that the
    // standard actions add as they run, so the rollback, run backwards,
    // starts the remover last, once the files are gone; a program that
    // cannot be started counts as a success there, and the links stay. The
    // log still shows the rollback action started after the failing step:
    // it is a rollback action, and it stands where a failure after the
    // creator reaches it.
    ExpectCommonPrograms(ReleaseLinks(kSuffix));
    const size_t failure = log.rfind(": FailingStep.");
    const size_t rollback = log.rfind(": UndoMenuShortcuts.");
    EXPECT_TRUE(failure != std::string::npos && rollback != std::string::npos && rollback > failure)
        << "the rollback action did not start after the failure:\n"
        << log;
}

// What Wine cannot show of the built packages, read from their tables: the
// type, source and condition of every action that runs a program, and the
// order of the actions, against the rules of docs/installers.md. Platform
// difference: Wine runs every action as the installing user and takes a
// program that cannot start for a success, so these alone tell whether
// Windows would run each program elevated, fail on a creator that cannot
// start, and go on past a remover that cannot.
TEST(MsiPackageTables, FollowTheRules)
{
    // An installed executable (18), run from the script (0x400) and not
    // impersonated (0x800); a rollback action only while rolling back.
    const int program = msidbCustomActionTypeExe | msidbCustomActionTypeSourceFile |
                        msidbCustomActionTypeInScript | msidbCustomActionTypeNoImpersonate;
    const int rollback = program | msidbCustomActionTypeRollback;
    struct Action {
        const wchar_t* name;
        int type;
        const wchar_t* source;
        const wchar_t* target;
        const wchar_t* condition;
    };
    const Action actions[] = {
        {L"CreateMenuShortcuts", program, L"CreateMenuShortcuts", L"", L"NOT REMOVE"},
        {L"UndoMenuShortcuts", rollback, L"RemoveMenuShortcuts", L"", L"NOT REMOVE"},
        // A remover that cannot start does not fail the removal.
        {L"RemoveMenuShortcuts", program | msidbCustomActionTypeContinue, L"RemoveMenuShortcuts",
         L"", L"REMOVE~=\"ALL\""},
        {L"RestoreMenuShortcuts", rollback, L"CreateMenuShortcuts", L"", L"REMOVE~=\"ALL\""},
        {L"SetInstallLocation", msidbCustomActionTypeTextData | msidbCustomActionTypeProperty,
         L"ARPINSTALLLOCATION", L"[INSTALLDIR]", L""},
    };
    // Each in the order of the one before it.
    const std::vector<std::vector<std::wstring>> orders = {
        {L"CostFinalize", L"SetInstallLocation", L"InstallValidate"},
        {L"InstallInitialize", L"RemoveExistingProducts", L"RestoreMenuShortcuts",
         L"RemoveMenuShortcuts", L"RemoveFiles", L"InstallFiles", L"UndoMenuShortcuts",
         L"CreateMenuShortcuts", L"InstallFinalize"},
    };
    const std::vector<std::vector<std::wstring>> failingOrders = {
        {L"RemoveMenuShortcuts", L"FailingRemovalStep", L"RemoveFiles"},
        {L"CreateMenuShortcuts", L"FailingStep", L"InstallFinalize"},
    };
    for (const wchar_t* name :
         {L"kzm-18.0.msi", L"kzm-18.1.msi", L"kzm-18.1-rebuilt.msi", L"kzm-18.1-failing.msi"}) {
        SCOPED_TRACE(Utf8(name));
        const std::wstring package = BuiltProgram(name);
        std::map<std::wstring, std::vector<std::wstring>> customActions;
        for (const std::vector<std::wstring>& row :
             QueryPackage(package, L"SELECT Action, Type, Source, Target FROM CustomAction")) {
            customActions[row.at(0)] = {row.at(1), row.at(2), row.at(3)};
        }
        const std::map<std::wstring, std::wstring> conditions =
            PackageMap(package, L"SELECT Action, Condition FROM InstallExecuteSequence");
        const std::map<std::wstring, std::wstring> sequence =
            PackageMap(package, L"SELECT Action, Sequence FROM InstallExecuteSequence");
        for (const Action& action : actions) {
            const std::vector<std::wstring> expected = {std::to_wstring(action.type), action.source,
                                                        action.target};
            EXPECT_EQ(expected, customActions[action.name]) << Utf8(action.name);
            const auto condition = conditions.find(action.name);
            EXPECT_TRUE(condition != conditions.end()) << Utf8(action.name) << " is not scheduled";
            EXPECT_EQ(action.condition,
                      condition != conditions.end() ? condition->second : std::wstring(L"<none>"))
                << Utf8(action.name);
        }

        std::set<long> numbers;
        for (const auto& entry : sequence) {
            const long number = wcstol(entry.second.c_str(), nullptr, 10);
            EXPECT_TRUE(numbers.insert(number).second)
                << Utf8(entry.first) << " shares its sequence number " << number;
        }
        const bool failing = customActions.count(L"FailingStep") != 0;
        EXPECT_EQ(failing, std::wstring(name).find(L"failing") != std::wstring::npos);
        std::vector<std::vector<std::wstring>> checked = orders;
        if (failing) {
            checked.insert(checked.end(), failingOrders.begin(), failingOrders.end());
        }
        for (const std::vector<std::wstring>& order : checked) {
            for (size_t step = 1; step < order.size(); ++step) {
                const auto before = sequence.find(order[step - 1]);
                const auto after = sequence.find(order[step]);
                EXPECT_TRUE(before != sequence.end() && after != sequence.end() &&
                            wcstol(before->second.c_str(), nullptr, 10) <
                                wcstol(after->second.c_str(), nullptr, 10))
                    << Utf8(order[step - 1]) << " is not scheduled before " << Utf8(order[step]);
            }
        }

        // Every older release and a rebuild of this version are removed; a
        // newer one is only found, and refuses the installation.
        const std::map<std::wstring, std::wstring> properties =
            PackageMap(package, L"SELECT Property, Value FROM Property");
        const std::wstring version =
            properties.count(L"ProductVersion") ? properties.at(L"ProductVersion") : L"";
        const std::set<std::vector<std::wstring>> upgrades = {
            {L"NEWERRELEASE", version, L"", std::to_wstring(msidbUpgradeAttributesOnlyDetect)},
            {L"OLDERRELEASES", L"0.0.0", version,
             std::to_wstring(msidbUpgradeAttributesVersionMinInclusive |
                             msidbUpgradeAttributesVersionMaxInclusive)},
        };
        const std::vector<std::vector<std::wstring>> rows = QueryPackage(
            package, L"SELECT ActionProperty, VersionMin, VersionMax, Attributes FROM Upgrade");
        EXPECT_EQ(upgrades, std::set<std::vector<std::wstring>>(rows.begin(), rows.end()));

        EXPECT_EQ(L"1", properties.count(L"ARPNOMODIFY") ? properties.at(L"ARPNOMODIFY") : L"");
        const std::wstring icon =
            properties.count(L"ARPPRODUCTICON") ? properties.at(L"ARPPRODUCTICON") : L"";
        EXPECT_EQ((std::vector<std::vector<std::wstring>>{{icon}}),
                  QueryPackage(package, L"SELECT Name FROM Icon"));
    }
}

TEST_F(MsiTest, AFailedUpgradeBringsTheOlderReleaseBack)
{
    const std::wstring root = ReleaseRoot();
    RunMsiexec(L"/i " + Package(L"kzm-18.0.msi"), 0);

    // The test-only 18.1 fails after its creator, once 18.0 has gone: the
    // whole upgrade is rolled back, 18.0's removal with it, whose rollback
    // action runs 18.0's creator once its files are back.
    RunMsiexec(L"/i " + Package(L"kzm-18.1-failing.msi"),
               RunningOnWine() ? ERROR_FUNCTION_FAILED : ERROR_INSTALL_FAILURE);
    ExpectUserProgramsUnchanged();
    if (!RunningOnWine()) {
        ExpectCommonPrograms(ReleaseLinks(kOlderSuffix));
        ExpectProductLinks(release_ + L"\\KZM", kOlderSuffix, root);
        EXPECT_EQ(SampleReleaseFiles(), SnapshotTree(root));
        EXPECT_EQ(std::vector<std::wstring>{L"18.0.0"}, InstalledVersions());
        return;
    }
    // Platform difference: Wine removes the older release in a removal of
    // its own, which the failure does not undo, and rolls 18.1 back as the
    // failed installation's test shows: nothing is installed, and 18.1's
    // links stay. MsiPackageTables shows the rollback action that Windows
    // runs.
    ExpectCommonPrograms(ReleaseLinks(kSuffix));
    EXPECT_EQ(LeftOverFolders(), SnapshotTree(ProgramFilesFolder() + L"\\Quorl"));
    EXPECT_TRUE(InstalledVersions().empty());
}

TEST_F(MsiTest, AFailedRemovalKeepsTheReleaseWithItsLinks)
{
    // FAILINGSTEP=REMOVE moves the test-only package's failing step from the
    // installation to the removal, after the remover: the removal is rolled
    // back, the files first, then the links by the remover's rollback
    // partner, which runs the creator.
    const std::wstring package = Package(L"kzm-18.1-failing.msi");
    const std::wstring root = ReleaseRoot();
    RunMsiexec(L"/i " + package + L" FAILINGSTEP=REMOVE", 0);
    std::set<std::wstring> files = SampleReleaseFiles();
    files.insert(L"KZM\\bin\\tools\\setup\\failing_step.exe");
    EXPECT_EQ(files, SnapshotTree(root));
    ExpectCommonPrograms(ReleaseLinks(kSuffix));

    RunMsiexec(L"/x " + package + L" FAILINGSTEP=REMOVE",
               RunningOnWine() ? ERROR_FUNCTION_FAILED : ERROR_INSTALL_FAILURE);
    EXPECT_EQ(files, SnapshotTree(root));
    ExpectCommonPrograms(ReleaseLinks(kSuffix));
    ExpectProductLinks(release_ + L"\\KZM", kSuffix, root);
    ExpectUserProgramsUnchanged();
    if (!RunningOnWine()) {
        EXPECT_EQ(std::vector<std::wstring>{L"18.1.0"}, InstalledVersions());
        return;
    }
    // Platform difference: Wine's rollback puts the files back but not the
    // product's registration; the package itself still removes what is left.
    EXPECT_TRUE(InstalledVersions().empty());
    RunMsiexec(L"/x " + package, 0);
    ExpectCommonPrograms({});
}

TEST_F(MsiTest, ARebuildOfTheSameVersionReplacesIt)
{
    // Another build of 18.1 has a product code of its own: it removes the
    // installed 18.1 as an older release, rather than being installed
    // beside it, where removing one would take the links of both.
    const std::wstring root = ReleaseRoot();
    RunMsiexec(L"/i " + Package(L"kzm-18.1.msi"), 0);
    const std::wstring rebuilt = Package(L"kzm-18.1-rebuilt.msi");
    RunMsiexec(L"/i " + rebuilt, 0);
    const std::vector<std::vector<std::wstring>> code =
        QueryPackage(BuiltProgram(L"kzm-18.1-rebuilt.msi"),
                     L"SELECT Value FROM Property WHERE Property='ProductCode'");
    EXPECT_EQ(code, (std::vector<std::vector<std::wstring>>{InstalledProducts()}));
    EXPECT_EQ(SampleReleaseFiles(), SnapshotTree(root));
    ExpectCommonPrograms(ReleaseLinks(kSuffix));
    ExpectProductLinks(release_ + L"\\KZM", kSuffix, root);

    RunMsiexec(L"/x " + rebuilt, 0);
    ExpectCommonPrograms({});
    EXPECT_EQ(LeftOverFolders(), SnapshotTree(ProgramFilesFolder() + L"\\Quorl"));
    EXPECT_TRUE(InstalledVersions().empty());
}

TEST_F(MsiTest, ARemoverThatCannotStartDoesNotBlockTheRemoval)
{
    // A damaged installation, its remover deleted by hand: the removal goes
    // on without it, and the links stay, since nothing else knows them.
    const std::wstring package = Package(L"kzm-18.1.msi");
    const std::wstring root = ReleaseRoot();
    RunMsiexec(L"/i " + package, 0);
    ASSERT_TRUE(DeleteFileW((root + L"\\KZM\\bin\\tools\\setup\\RemoveMenuShortcuts.exe").c_str()));
    RunMsiexec(L"/x " + package, 0);
    EXPECT_TRUE(InstalledVersions().empty());
    EXPECT_EQ(LeftOverFolders(), SnapshotTree(ProgramFilesFolder() + L"\\Quorl"));
    ExpectCommonPrograms(ReleaseLinks(kSuffix));
    ExpectUserProgramsUnchanged();
}

}  // namespace
