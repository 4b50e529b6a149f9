// SPDX-License-Identifier: MIT
// The rows of release.h: the release root from the environment and the
// media tag.
#include "rows.h"

#include <string>

#include <InstallSupport/release.h>

namespace fault_rows {
namespace {

const Row kReleaseRows[] = {
    {"GetReleaseRootFromEnvironment", Nothing,
     [](const Places&, Outcome& got) {
         Keep(got.text, kUntouched);
         got.result = GetReleaseRootFromEnvironment(got.text, static_cast<int>(kTextCapacity));
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         // A variable that cannot be read is one that is not set: 0, and
         // the caller's default stays; one that cannot be read after the
         // query is one removed in between, which leaves the empty string.
         Findings findings;
         findings.Require(got.result == 0, "the result " + std::to_string(got.result));
         findings.Require(Is(got.text, at.root) ||
                              (Injected(run) && (Is(got.text, kUntouched) || got.text[0] == L'\0')),
                          Shown(got.text));
         return findings.text();
     }},
    {"ReadMediaTag", Nothing,
     [](const Places& at, Outcome& got) {
         QueryAndFill(
             [&at](wchar_t* buffer, int capacity) {
                 return ReadMediaTag(at.root.c_str(), buffer, capacity);
             },
             got);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, L"DISC1", run);
     }},
};

}  // namespace

Rows ReleaseRows()
{
    return TableOf(kReleaseRows);
}

}  // namespace fault_rows
