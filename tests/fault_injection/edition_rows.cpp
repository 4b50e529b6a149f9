// SPDX-License-Identifier: MIT
// The rows of edition.h: the Windows edition, the processor and the registry
// search behind the edition.
#include "rows.h"

#include <string>

#include <InstallSupport/edition.h>

namespace fault_rows {
namespace {

const Row kEditionRows[] = {
    {"WindowsEdition", Nothing,
     [](const Places&, Outcome& got) { got.result = EditionFlags(WindowsEdition()); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require((got.result & (got.result - 1)) == 0, "more than one flag");
         findings.Require(got.result == (Failed(run, "GetVersionExW") ? 0 : at.editionFlags),
                          "the flags " + std::to_string(got.result));
         return findings.text();
     }},
    {"GetServicePackText, FreeWide", Nothing,
     [](const Places&, Outcome& got) {
         wchar_t* text = nullptr;
         WindowsEdition().GetServicePackText(&text);
         got.result = text != nullptr;
         Keep(got.text, text != nullptr ? text : L"");
         FreeWide(&text);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == !Failed(run, "HeapAlloc"),
                          "no text without a failed allocation, or one with it");
         return findings.text() + WholeOrEmpty(got, at.servicePack, run);
     }},
    {"Is64BitProcessor", Nothing,
     [](const Places&, Outcome& got) { got.result = Is64BitProcessor(); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == at.processorIs64Bit || (Injected(run) && got.result == 0),
                          "the result " + std::to_string(got.result));
         return findings.text();
     }},
    {"HasSubkeyContaining of a key that holds a match",
     [](const Places& at) {
         for (const wchar_t* name : {L"\\Alpha", L"\\Windows HPC Pack", L"\\Omega"}) {
             HKEY key = nullptr;
             RegCreateKeyExW(HKEY_LOCAL_MACHINE, (at.machineKey + name).c_str(), 0, nullptr, 0,
                             KEY_WRITE, nullptr, &key, nullptr);
             RegCloseKey(key);
         }
     },
     [](const Places& at, Outcome& got) {
         got.result = HasSubkeyContaining(at.machineKey.c_str(), L"hpc", false);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         // The match is the last name listed, so every counted call comes
         // before it: a key that cannot be opened or counted, or whose
         // enumeration fails on the way, cannot be searched.
         Findings findings;
         findings.Require(got.result == (Injected(run) ? 0 : 1),
                          Injected(run) ? "a match in a key that could not be searched"
                                        : "without a fault the match is found");
         return findings.text();
     }},
    {"HasSubkeyContaining of a missing key, which it creates",
     [](const Places& at) {
         RegDeleteTreeW(HKEY_LOCAL_MACHINE, (at.machineKey + L"\\new").c_str());
     },
     [](const Places& at, Outcome& got) {
         got.result = HasSubkeyContaining((at.machineKey + L"\\new").c_str(), L"HPC", false);
     },
     [](const Places& at, const Outcome& got, const FaultRun&) {
         Findings findings;
         findings.Require(got.result == 0, "a match in a key that held nothing");
         HKEY key = nullptr;
         if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (at.machineKey + L"\\new").c_str(), 0, KEY_READ,
                           &key) == ERROR_SUCCESS) {
             DWORD subkeys = 1;
             RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr);
             RegCloseKey(key);
             findings.Require(subkeys == 0, "the created key holds something");
         }
         return findings.text();
     }},
};

}  // namespace

Rows EditionRows()
{
    return TableOf(kEditionRows);
}

int EditionFlags(const WindowsEdition& edition)
{
    const bool flags[] = {edition.IsWindows2000(),       edition.IsWindowsXP(),
                          edition.IsWindowsServer2003(), edition.IsWindowsVista(),
                          edition.IsWindowsServer2008(), edition.IsWindowsServer2008R2(),
                          edition.IsWindowsHpcServer(),  edition.IsWindows7(),
                          edition.IsWindows8()};
    int bits = 0;
    for (size_t i = 0; i < sizeof flags / sizeof flags[0]; ++i) {
        bits |= flags[i] ? 1 << i : 0;
    }
    return bits;
}

}  // namespace fault_rows
