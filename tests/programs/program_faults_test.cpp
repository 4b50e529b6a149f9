// SPDX-License-Identifier: MIT
// Both programs with every platform call of a run failed in turn. A copy of
// each, built with a driver that fails its k-th counted call
// (program_under_faults.cpp), runs in a real release tree as a real child
// process for k = 1, 2, ... until a run ends before its k-th call. Each run
// must exit with 0 and leave what a silent installer step may leave: each
// product link whole or absent, below the release's own Start Menu folder
// (of either Programs folder, since a failed administrator test counts as
// a no), named with the release's revision or without one (a revision that
// cannot be read counts as absent), and nothing else in the Start Menu
// changed. A program start under Wine costs more than the whole run, so the
// children run eight at a time, each in a release of its own, with a Start
// Menu folder and a revision of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "com_test.h"
#include "files.h"
#include "links.h"
#include "processes.h"
#include "product_link_fields.h"
#include "product_links.h"
#include "start_menu.h"

namespace {

constexpr int kSlots = 8;

// The creator makes about 200 counted calls and the remover about 230; a
// loop that got this far would not end.
constexpr int kMostCalls = 600;

// What one run of a program under faults reported.
struct FaultedRun {
    int failAt = 0;
    ChildResult child;
    bool reported = false;    // the driver printed its counts
    std::string failed;       // the call failed; empty when the run ended before the k-th
    std::string crash;        // the exception code of a crash, and where it was
    std::string writtenPast;  // heap blocks written past their end, as printed
};

std::string Describe(const FaultedRun& run)
{
    return "k=" + std::to_string(run.failAt) +
           (run.failed.empty() ? ", no call failed" : " failing " + run.failed);
}

std::string DescribeBatch(const std::vector<FaultedRun>& runs)
{
    std::string text;
    for (const FaultedRun& run : runs) {
        text += "  " + Describe(run) + "\n";
    }
    return text;
}

// A release of its own for one child of a batch: a release tree with the
// program four levels below its root, settings naming a Start Menu folder
// of this run and the revision 1.<index>.
class Slot {
public:
    Slot(const wchar_t* program, int index)
        : menu_(L"faults " + std::to_wstring(index)), tree_(temp_.path() + L"\\R"),
          suffix_(L" 1." + std::to_wstring(index))
    {
        tree_.WriteGlobalSettings(SettingsContent(Utf8(menu_.name()), Utf8(suffix_.substr(1))));
        program_ = tree_.PlaceProgram(program);
    }

    FaultedRun Run(int failAt) const
    {
        FaultedRun run;
        run.failAt = failAt;
        run.child = RunChild(program_, std::to_wstring(failAt));
        std::map<std::string, std::string> lines = ParseReportLines(run.child.output);
        run.reported = lines.count("calls") == 1;
        run.failed = lines["failed"];
        run.crash = lines["crash"];
        run.writtenPast = lines["written_past"];
        return run;
    }

    // <programs>\<the release's Start Menu folder>
    std::wstring Folder(const std::wstring& programs) const
    {
        return programs + L"\\" + menu_.name();
    }
    const std::wstring& folderName() const { return menu_.name(); }
    const std::wstring& suffix() const { return suffix_; }
    const std::wstring& root() const { return tree_.root(); }
    const ReleaseTree& tree() const { return tree_; }
    std::vector<ProductLink> Links() const { return ProductLinks(root()); }

    // The bytes of files a test plants before each run, by file name.
    std::map<std::wstring, std::string> planted;
    // What a test plants outside the release's folder, removed with the slot.
    std::vector<std::unique_ptr<OwnedTree>> plantedOutside;

private:
    TemporaryFolder temp_{L"faults"};
    ScratchMenuFolder menu_;
    ReleaseTree tree_;
    std::wstring suffix_;
    std::wstring program_;
};

using Slots = std::vector<std::unique_ptr<Slot>>;

// The Start Menu as both Programs folders list it.
struct StartMenu {
    std::set<std::wstring> common;
    std::set<std::wstring> user;
};

StartMenu TakeStartMenu()
{
    return {SnapshotTree(CommonProgramsFolder()), SnapshotTree(UserProgramsFolder())};
}

// A snapshot without the slots' own folders, which each slot's check reads.
std::set<std::wstring> OutsideSlots(const std::set<std::wstring>& entries, const Slots& slots)
{
    std::set<std::wstring> outside;
    for (const std::wstring& entry : entries) {
        bool own = false;
        for (const std::unique_ptr<Slot>& slot : slots) {
            const std::wstring folder = slot->folderName() + L"\\";
            own = own || entry.compare(0, folder.size(), folder) == 0;
        }
        if (!own) {
            outside.insert(entry);
        }
    }
    return outside;
}

std::vector<FaultedRun> RunBatch(const Slots& slots, int firstFailAt)
{
    std::vector<FaultedRun> runs(slots.size());
    std::vector<std::thread> children;
    for (size_t i = 0; i < slots.size(); ++i) {
        children.emplace_back([&runs, &slots, i, firstFailAt] {
            runs[i] = slots[i]->Run(firstFailAt + static_cast<int>(i));
        });
    }
    for (std::thread& child : children) {
        child.join();
    }
    return runs;
}

// What a test does with its slots: `setUp` once, `prepare` sets up a
// slot's part of the Start Menu before each run, `check` judges the run.
struct Fixture {
    void (*setUp)(Slot& slot);
    void (*prepare)(const Slot& slot);
    void (*check)(const Slot& slot, const FaultedRun& run);
};

// Runs `program` in batches for k = 1, 2, ... until a run ends before its
// k-th call; returns the number of runs that had a call failed.
int RunWithEachCallFailed(const wchar_t* program, const Fixture& fixture)
{
    Slots slots;
    for (int i = 0; i < kSlots; ++i) {
        slots.push_back(std::make_unique<Slot>(program, i));
        fixture.setUp(*slots.back());
    }
    if (testing::Test::HasFatalFailure()) {
        return 0;
    }
    int injected = 0;
    bool reached = true;
    for (int first = 1; reached && first <= kMostCalls; first += kSlots) {
        for (const std::unique_ptr<Slot>& slot : slots) {
            DeleteTree(slot->Folder(CommonProgramsFolder()));
            DeleteTree(slot->Folder(UserProgramsFolder()));
            fixture.prepare(*slot);
        }
        const StartMenu before = TakeStartMenu();
        const std::vector<FaultedRun> runs = RunBatch(slots, first);
        const StartMenu after = TakeStartMenu();
        EXPECT_EQ(OutsideSlots(before.common, slots), OutsideSlots(after.common, slots))
            << "the common Programs folder changed outside the releases' folders in the runs\n"
            << DescribeBatch(runs);
        EXPECT_EQ(OutsideSlots(before.user, slots), OutsideSlots(after.user, slots))
            << "the user's Programs folder changed outside the releases' folders in the runs\n"
            << DescribeBatch(runs);
        for (size_t i = 0; i < runs.size(); ++i) {
            const FaultedRun& run = runs[i];
            SCOPED_TRACE(Describe(run));
            if (!run.child.started) {
                ADD_FAILURE() << "start failed with " << run.child.startError;
                continue;
            }
            EXPECT_EQ(0u, run.child.exitCode) << "crash " << run.crash;
            EXPECT_TRUE(run.reported) << "the driver printed: " << run.child.output;
            EXPECT_EQ("0", run.writtenPast) << "heap blocks written past their end";
            fixture.check(*slots[i], run);
            if (run.failed.empty()) {
                reached = false;
            } else {
                ++injected;
            }
        }
    }
    EXPECT_FALSE(reached) << "the calls never ran out";
    return injected;
}

// ---------------------------------------------------------------- creator

void NoSetUp(Slot&)
{
}
void NoPreparation(const Slot&)
{
}

// A link as it is saved when the run failed the setter of one of the
// properties that only dress it, whose results the library does not act on:
// that property as a new link object holds it. The target and the arguments
// are never left out.
LinkFields WithoutFailedDressing(LinkFields fields, const std::string& failed)
{
    if (failed == "IShellLinkW::SetWorkingDirectory") {
        fields.workingDirectory.clear();
    } else if (failed == "IShellLinkW::SetDescription") {
        fields.description.clear();
    } else if (failed == "IShellLinkW::SetIconLocation") {
        fields.iconLocation.clear();
        fields.iconIndex = 0;
    } else if (failed == "IShellLinkW::SetShowCmd") {
        fields.showCommand = SW_SHOWNORMAL;
    }
    return fields;
}

// Below the release's folder in either Programs folder: the product's
// subfolder, and in it each link whole, with or without the revision; when
// a dressing property's setter failed, one link may lack that property.
void CheckCreated(const Slot& slot, const FaultedRun& run)
{
    const std::vector<ProductLink> links = slot.Links();
    int undressedLinks = 0;
    for (const std::wstring& programs : {CommonProgramsFolder(), UserProgramsFolder()}) {
        const std::wstring folder = slot.Folder(programs);
        for (const std::wstring& entry : SnapshotTree(folder)) {
            if (entry == L"KZM\\") {
                continue;
            }
            const ProductLink* named = nullptr;
            for (const ProductLink& link : links) {
                for (const std::wstring& suffix : {slot.suffix(), std::wstring()}) {
                    if (entry == L"KZM\\" + link.name + suffix + L".lnk") {
                        named = &link;
                    }
                }
            }
            const std::wstring path = folder + L"\\" + entry;
            if (named == nullptr) {
                ADD_FAILURE() << "a file that is no product link: " << Utf8(path);
                continue;
            }
            // A link that lost a text on the way (an icon path that could
            // not be had, say) is no whole link.
            const LinkFields undressed = WithoutFailedDressing(named->fields, run.failed);
            bool lacksDressing = false;
            for (const LinkFields& read : {ReadLinkThroughShell(path), ReadLinkFile(path)}) {
                const std::vector<std::string> differing = DifferingFields(named->fields, read);
                const bool whole = differing.empty();
                const bool dressedLess = !whole && DifferingFields(undressed, read).empty();
                lacksDressing = lacksDressing || dressedLess;
                EXPECT_TRUE(whole || dressedLess)
                    << Utf8(path) << " is not whole: " << CommaSeparated(differing) << " differ "
                    << read.error;
            }
            undressedLinks += lacksDressing ? 1 : 0;
        }
    }
    EXPECT_LE(undressedLinks, 1) << "one failed property, and more than one link without it";
    if (run.failed.empty()) {
        const std::wstring folder = slot.Folder(CommonProgramsFolder());
        EXPECT_EQ(ProductLinkNames(slot.suffix()), SnapshotTree(folder));
        ExpectProductLinks(folder + L"\\KZM", slot.suffix(), slot.root());
        EXPECT_FALSE(DirectoryExists(slot.Folder(UserProgramsFolder())));
    }
}

// ---------------------------------------------------------------- remover

constexpr wchar_t kForeignFolder[] = L"Other product\\";
constexpr wchar_t kForeignFile[] = L"Other product\\Other.lnk";
constexpr char kForeignBytes[] = "another product's link";

// Where a remover that lost its product subfolder would look for the
// slot's links: the Programs folder itself.
std::wstring InPrograms(const std::wstring& name)
{
    return CommonProgramsFolder() + L"\\" + name;
}

// The slot's two links, as the shipped creator writes them in its release.
void CreateLinks(Slot& slot)
{
    const std::wstring creator = slot.tree().PlaceProgram(L"CreateMenuShortcuts.exe");
    ASSERT_EQ(0u, RunChild(creator).exitCode);
    const std::wstring folder = slot.Folder(CommonProgramsFolder()) + L"\\KZM\\";
    for (const ProductLink& link : slot.Links()) {
        const std::wstring name = link.name + slot.suffix() + L".lnk";
        slot.planted[name] = ReadFileBytes(folder + name);
        ASSERT_FALSE(slot.planted[name].empty()) << Utf8(folder + name);
        slot.plantedOutside.push_back(std::make_unique<OwnedTree>(InPrograms(name)));
    }
}

// The two links and, beside them, a file of another product in a folder of
// its own; and links of the same names and revision where a remover that
// lost a part of its path would take them for its own: in <Programs>\KZM,
// where a release without a Start Menu folder name keeps its links, and in
// <Programs> itself, where the composed path lands without its subfolder.
void PlantLinks(const Slot& slot)
{
    const std::wstring folder = slot.Folder(CommonProgramsFolder());
    const std::wstring unnamed = CommonProgramsFolder() + L"\\KZM\\";
    MakeDirectories(folder + L"\\KZM");
    MakeDirectories(folder + L"\\" + kForeignFolder);
    MakeDirectories(unnamed);
    for (const auto& [name, bytes] : slot.planted) {
        WriteFileBytes(folder + L"\\KZM\\" + name, bytes);
        WriteFileBytes(unnamed + name, bytes);
        WriteFileBytes(InPrograms(name), bytes);
    }
    WriteFileBytes(folder + L"\\" + kForeignFile, kForeignBytes);
}

// Below the release's folder only what was planted, each file whole; the
// other product's file and so its folders stay; nothing in the user's
// Programs folder, where a failed administrator test sends the remover.
void CheckRemoved(const Slot& slot, const FaultedRun& run)
{
    const std::wstring folder = slot.Folder(CommonProgramsFolder());
    const std::set<std::wstring> left = SnapshotTree(folder);
    for (const std::wstring& entry : left) {
        const std::wstring path = folder + L"\\" + entry;
        const auto link = entry.compare(0, 4, L"KZM\\") == 0 ? slot.planted.find(entry.substr(4))
                                                             : slot.planted.end();
        if (entry == L"KZM\\" || entry == kForeignFolder) {
            continue;
        }
        if (entry == kForeignFile) {
            EXPECT_EQ(kForeignBytes, ReadFileBytes(path)) << Utf8(path);
        } else if (link != slot.planted.end()) {
            EXPECT_TRUE(link->second == ReadFileBytes(path)) << Utf8(path) << " is not whole";
        } else {
            ADD_FAILURE() << "a file that was not planted: " << Utf8(path);
        }
    }
    EXPECT_EQ(1u, left.count(kForeignFile)) << "another product's file went";
    for (const auto& [name, bytes] : slot.planted) {
        EXPECT_TRUE(bytes == ReadFileBytes(InPrograms(name)))
            << Utf8(InPrograms(name)) << " went or changed";
        EXPECT_TRUE(bytes == ReadFileBytes(CommonProgramsFolder() + L"\\KZM\\" + name))
            << "<Programs>\\KZM\\" << Utf8(name) << " went or changed";
    }
    EXPECT_FALSE(DirectoryExists(slot.Folder(UserProgramsFolder())))
        << "the remover made a folder where it looked";
    if (run.failed.empty()) {
        EXPECT_EQ((std::set<std::wstring>{kForeignFolder, kForeignFile}), left)
            << "without a fault only the other product's folder stays";
    }
}

// The folder of a release without a Start Menu folder name, where the
// remover's test plants links and the creator's must make none: it goes
// when a test ends.
class ProgramFaultsTest : public ComTest {
protected:
    const OwnedTree commonUnnamed_{CommonProgramsFolder() + L"\\KZM"};
    const OwnedTree userUnnamed_{UserProgramsFolder() + L"\\KZM"};
};

TEST_F(ProgramFaultsTest, CreatorLeavesEachLinkWholeOrAbsentInItsReleasesFolder)
{
    const int injected =
        RunWithEachCallFailed(L"creator_under_faults.exe", {NoSetUp, NoPreparation, CheckCreated});
    printf("creator: %d runs with a call failed\n", injected);
}

TEST_F(ProgramFaultsTest, RemoverDeletesNothingButItsLinksAndTheirEmptiedFolder)
{
    const int injected =
        RunWithEachCallFailed(L"remover_under_faults.exe", {CreateLinks, PlantLinks, CheckRemoved});
    printf("remover: %d runs with a call failed\n", injected);
}

}  // namespace
