// SPDX-License-Identifier: MIT
// The rows of process.h, around the probe beside the copy, which ends at
// once.
#include "rows.h"

#include <string>

#include <InstallSupport/process.h>

#include "files.h"
#include "handles.h"
#include "processes.h"

namespace fault_rows {
namespace {

// The probe that TerminateProcessesByName is to end, started anew for each
// case; whatever a case left running is ended by the next one.
KernelHandle runningProbe;

void StartProbe(const Places& at)
{
    EndProbe();
    std::wstring line = L"\"" + at.probeCopy + L"\" forever";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(at.probeCopy.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &started)) {
        CloseHandle(started.hThread);
        *runningProbe.out() = started.hProcess;
    }
}

// A start fails when the platform refuses it, or when the memory for the
// copy of its command line cannot be had.
bool StartFailed(const FaultRun& run)
{
    return Failed(run, "CreateProcessW") || Failed(run, "HeapAlloc");
}

// The probe started by the RunWithTimeLimit rows writes a report of itself
// and exits.
std::wstring ReportingLine(const Places& at)
{
    return L"\"" + at.probe + L"\" report \"" + at.probeReport + L"\" exit 0";
}

void ForgetProbeReport(const Places& at)
{
    DeleteFileW(at.probeReport.c_str());
}

bool ProcessEnded(DWORD id)
{
    const KernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
    return !process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

// Always 0. A start that failed runs nothing; a started program gets the
// line, and a wait that could ask after it returns only once it has ended.
// A failed question ends the wait at once, with the program left to run.
std::string RanOrNot(const Places& at, const Outcome& got, const FaultRun& run, bool waits)
{
    Findings findings;
    findings.Require(got.result == 0, "the result " + std::to_string(got.result));
    if (StartFailed(run)) {
        findings.Require(!FileExists(at.probeReport),
                         "a program started although the start failed");
        return findings.text();
    }
    const bool endedAtReturn = waits && !Failed(run, "GetExitCodeProcess");
    const bool reported = FileExists(at.probeReport);
    findings.Require(reported || !endedAtReturn, "the wait returned before the program ended");
    for (int poll = 0; !FileExists(at.probeReport) && poll < 100; ++poll) {
        Sleep(50);
    }
    const auto report = ParseReportLines(ReadFileBytes(at.probeReport));
    const auto line = report.find("line");
    findings.Require(line != report.end() && line->second == Utf8(ReportingLine(at)),
                     "the program did not run with its line");
    const auto pid = report.find("pid");
    if (endedAtReturn && pid != report.end()) {
        findings.Require(ProcessEnded(static_cast<DWORD>(std::stoul(pid->second))),
                         "the program still runs after the wait");
    }
    return findings.text();
}

const Row kProcessRows[] = {
    {"RunWithTimeLimit without waiting", ForgetProbeReport,
     [](const Places& at, Outcome& got) {
         got.result = RunWithTimeLimit(nullptr, ReportingLine(at).c_str(), SW_HIDE, 1);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         return RanOrNot(at, got, run, false);
     }},
    {"RunWithTimeLimit waiting", ForgetProbeReport,
     [](const Places& at, Outcome& got) {
         got.result = RunWithTimeLimit(nullptr, ReportingLine(at).c_str(), SW_HIDE, 0);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         return RanOrNot(at, got, run, true);
     }},
    {"RunHiddenAndWait", Nothing,
     [](const Places& at, Outcome& got) {
         const std::wstring line = L"\"" + at.probe + L"\" exit 0";
         got.result = RunHiddenAndWait(line.c_str());
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(StartFailed(run) ? got.result == -1 : got.result != -1 && got.result != 0,
                          "the result " + std::to_string(got.result));
         return findings.text();
     }},
    {"StartHiddenProcessGroup", Nothing,
     [](const Places& at, Outcome& got) {
         const std::wstring line = L"\"" + at.probe + L"\" exit 0";
         got.result = StartHiddenProcessGroup(line.c_str());
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(StartFailed(run) ? got.result == -1 : got.result != -1 && got.result != 0,
                          "the result " + std::to_string(got.result));
         return findings.text();
     }},
    {"ShellExecuteAndWait", Nothing,
     [](const Places& at, Outcome& got) {
         got.result = ShellExecuteAndWait(at.probe.c_str(), L"exit 0", SW_HIDE);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require((got.result != 0) == !Failed(run, "ShellExecuteExW"),
                          "the result " + std::to_string(got.result));
         return findings.text();
     }},
    {"ShellOpen", Nothing,
     [](const Places& at, Outcome& got) {
         got.result = ShellOpen(at.probe.c_str(), L"exit 0", SW_HIDE);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require((got.result != 0) == !Failed(run, "ShellExecuteExW"),
                          "the result " + std::to_string(got.result));
         return findings.text();
     }},
    {"TerminateProcessesByName ending a copy of the probe", StartProbe,
     [](const Places& at, Outcome& got) {
         got.result = TerminateProcessesByName(at.probeCopyName.c_str());
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         // 1 says every matching process that could be opened ended; one
         // that could not be opened is another user's, left alone. A list
         // that could not be taken, or broke off, and an end that failed
         // give 0; a walk that broke off may have ended the probe first.
         const bool notListed =
             Failed(run, "CreateToolhelp32Snapshot") || Failed(run, "Process32FirstW");
         const bool brokeOff = Failed(run, "Process32NextW");
         const bool notEnded = Failed(run, "TerminateProcess");
         const bool leftAlone = Failed(run, "OpenProcess");
         const int expected = notListed || brokeOff || notEnded ? 0 : 1;
         Findings findings;
         findings.Require(got.result == expected, "the result " + std::to_string(got.result) +
                                                      ", not " + std::to_string(expected));
         if (notListed || notEnded || leftAlone) {
             findings.Require(WaitForSingleObject(runningProbe.get(), 0) == WAIT_TIMEOUT,
                              "the probe ended although nothing could end it");
         } else if (!brokeOff) {
             DWORD exitCode = STILL_ACTIVE;
             findings.Require(WaitForSingleObject(runningProbe.get(), 5000) == WAIT_OBJECT_0 &&
                                  GetExitCodeProcess(runningProbe.get(), &exitCode) &&
                                  exitCode == 0,
                              "the probe still runs, or ended with " + std::to_string(exitCode));
         }
         return findings.text();
     }},
};

}  // namespace

Rows ProcessRows()
{
    return TableOf(kProcessRows);
}

void EndProbe()
{
    if (runningProbe) {
        TerminateProcess(runningProbe.get(), 1);
        WaitForSingleObject(runningProbe.get(), 5000);
    }
    runningProbe.Reset();
}

}  // namespace fault_rows
