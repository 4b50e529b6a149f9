// SPDX-License-Identifier: MIT
// The rows of layout.h: the allocator, the module and install paths, folders
// and the release settings.
#include "rows.h"

#include <string>

#include <InstallSupport/layout.h>

#include "files.h"

namespace fault_rows {
namespace {

// The release setting readers' protocol: the query, a buffer from
// AllocateWide, the read.
template <typename Read>
void ReadIntoBuffer(Read read, Outcome& got)
{
    const int needed = read(nullptr);
    wchar_t* value = nullptr;
    {
        const UncountedCalls caller;
        value = AllocateWide(static_cast<unsigned int>(needed > 0 ? needed : 1));
    }
    got.result = read(&value);
    Keep(got.text, value);
    FreeWide(&value);
}

const Row kLayoutRows[] = {
    {"AllocateWide", Nothing,
     [](const Places&, Outcome& got) {
         wchar_t* buffer = AllocateWide(40);
         got.result = buffer != nullptr;
         Keep(got.text, buffer != nullptr ? buffer : L"(none)");
         FreeWide(&buffer);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == (Injected(run) ? 0 : 1), "a buffer, or none");
         findings.Require(Is(got.text, got.result != 0 ? L"" : L"(none)"), "a buffer not zeroed");
         return findings.text();
     }},
    {"JoinWide", Nothing,
     [](const Places&, Outcome& got) {
         wchar_t* joined = JoinWide(3, L"C:\\R", nullptr, L"\\KZM");
         got.result = joined != nullptr;
         Keep(got.text, joined != nullptr ? joined : L"");
         FreeWide(&joined);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == (Injected(run) ? 0 : 1), "a joined text, or none");
         return findings.text() + WholeOrEmpty(got, L"C:\\R\\KZM", run);
     }},
    {"GetModulePath", Nothing,
     [](const Places&, Outcome& got) { QueryAndFill(GetModulePath, got); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, at.modulePath, run);
     }},
    {"GetInstallRoot", Nothing,
     [](const Places&, Outcome& got) { QueryAndFill(GetInstallRoot, got); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, at.root, run);
     }},
    {"PathExists", Nothing,
     [](const Places& at, Outcome& got) { got.result = PathExists(at.globalSettings.c_str()); },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == (Injected(run) ? 0 : 1),
                          "the result " + std::to_string(got.result));
         return findings.text();
     }},
    {"EnsureDirectory of a new folder",
     [](const Places& at) { RemoveDirectoryW((at.work + L"\\ensured").c_str()); },
     [](const Places& at, Outcome& got) {
         got.result = EnsureDirectory((at.work + L"\\ensured").c_str());
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const bool exists = DirectoryExists(at.work + L"\\ensured");
         findings.Require(got.result == (exists ? 1 : 0),
                          "the result " + std::to_string(got.result) + " for a folder that " +
                              (exists ? "exists" : "does not exist"));
         findings.Require(Injected(run) || exists, "without a fault the folder exists");
         return findings.text();
     }},
    {"CreateDirectoryTree of three new levels",
     [](const Places& at) { DeleteTree(at.work + L"\\tree"); },
     [](const Places& at, Outcome& got) {
         got.result = CreateDirectoryTree((at.work + L"\\tree\\a\\b").c_str());
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == 0, "the result " + std::to_string(got.result));
         findings.Require(Injected(run) || DirectoryExists(at.work + L"\\tree\\a\\b"),
                          "without a fault the tree exists");
         return findings.text();
     }},
    {"ReadWholeFile, FreeBytes", Nothing,
     [](const Places& at, Outcome& got) {
         char* content = nullptr;
         got.result = ReadWholeFile(at.globalSettings.c_str(), &content);
         Keep(got.bytes, content);
         FreeBytes(&content);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == (Injected(run) ? 0 : 1),
                          "the result " + std::to_string(got.result));
         findings.Require(got.result == 0 || ReadFileBytes(at.globalSettings) == got.bytes,
                          "a complete read that is not the file");
         return findings.text();
     }},
    {"ReadReleaseSetting", Nothing,
     [](const Places& at, Outcome& got) {
         ReadIntoBuffer(
             [&at](wchar_t** value) {
                 return ReadReleaseSetting(at.globalSettings.c_str(), "startMenuFolderName", value);
             },
             got);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, L"Quorl 18", run);
     }},
    // The readers below the root: one whose root could not be found reads
    // nothing, not the stray settings that a path without the root would
    // reach from the current folder (the same lengths as the real values,
    // so that a value read in either step would pass its size check).
    {"GetStartMenuFolderName", Nothing,
     [](const Places&, Outcome& got) { ReadIntoBuffer(GetStartMenuFolderName, got); },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, L"Quorl 18", run);
     }},
    {"GetRevisionSuffix", Nothing,
     [](const Places&, Outcome& got) { ReadIntoBuffer(GetRevisionSuffix, got); },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, L"18.1", run);
     }},
    {"GetLocalRevisionSuffix", Nothing,
     [](const Places&, Outcome& got) { ReadIntoBuffer(GetLocalRevisionSuffix, got); },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, L"local 2", run);
     }},
};

}  // namespace

Rows LayoutRows()
{
    return TableOf(kLayoutRows);
}

}  // namespace fault_rows
