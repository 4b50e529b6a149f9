// SPDX-License-Identifier: MIT
// The row of shared_directory.h.
#include "rows.h"

#include <string>

#include <InstallSupport/shared_directory.h>

#include "files.h"

namespace fault_rows {
namespace {

const Row kSharedDirectoryRows[] = {
    {"CreateSharedDirectory",
     [](const Places& at) { RemoveDirectoryW((at.work + L"\\shared").c_str()); },
     [](const Places& at, Outcome& got) {
         got.result = CreateSharedDirectory((at.work + L"\\shared").c_str());
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         // Every counted call is a step of the creation.
         Findings findings;
         const bool exists = DirectoryExists(at.work + L"\\shared");
         findings.Require(got.result == 0, "the result " + std::to_string(got.result));
         findings.Require(exists == !Injected(run),
                          exists ? "the directory made although a step failed" : "no directory");
         return findings.text();
     }},
};

}  // namespace

Rows SharedDirectoryRows()
{
    return TableOf(kSharedDirectoryRows);
}

}  // namespace fault_rows
