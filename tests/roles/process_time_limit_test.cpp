// SPDX-License-Identifier: MIT
// RunWithTimeLimit at its limit: a program that has not ended by the 29th
// exit-code query is ended after the 30th pause. Every case takes the full
// 30 s, so the cases run side by side in one test, and the test runs as a
// test program of its own, which the test command starts beside the others
// (it is labelled "slow").
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <InstallSupport/process.h>

#include "files.h"
#include "probes.h"

namespace {

constexpr long long kThirtyPauses = 30 * 1000;
// A timer tick on either platform, by which a pause may be measured short.
constexpr long long kClockSlack = 20;
// What 30 exit-code queries, a start and a termination may add to the
// pauses on a busy machine.
constexpr long long kOverhead = 4000;

TEST(RunWithTimeLimit, EndsAProgramStillRunningAtTheLimit)
{
    struct Case {
        const char* name;
        const wchar_t* steps;
        DWORD exitCode;
    };
    const Case cases[] = {
        {"a program that never ends is ended with exit code 0", L"forever", 0},
        {"a program whose exit code is 259 counts as running", L"exit 259", STILL_ACTIVE},
        // Its end falls between the 29th query (about 28 s after the start)
        // and the termination (about 30 s): the termination has no effect.
        {"an end after the 29th query goes unnoticed", L"sleep 28500 exit 7", 7},
    };
    constexpr size_t kCases = sizeof cases / sizeof cases[0];

    TemporaryFolder temp(L"time-limit-slow");
    std::vector<long long> returnedAfter(kCases, 0);
    std::vector<int> results(kCases, -7);
    std::vector<std::wstring> reports;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kCases; ++i) {
        reports.push_back(temp.path() + L"\\report" + std::to_wstring(i));
    }
    for (size_t i = 0; i < kCases; ++i) {
        threads.emplace_back([&, i] {
            const std::wstring line =
                Quoted(ProbePath()) + L" report " + Quoted(reports[i]) + L" " + cases[i].steps;
            const Stopwatch watch;
            results[i] = RunWithTimeLimit(nullptr, line.c_str(), SW_SHOWNORMAL, 0);
            returnedAfter[i] = watch.Milliseconds();
        });
    }
    // Each program's own handle, taken while the operation still holds its
    // own and so keeps the process object alive.
    std::vector<KernelHandle> programs;
    for (size_t i = 0; i < kCases; ++i) {
        const ProbeReport report = WaitForReport(reports[i]);
        const DWORD id = static_cast<DWORD>(strtoul(Value(report, "pid").c_str(), nullptr, 10));
        programs.emplace_back(
            OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    for (size_t i = 0; i < kCases; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0, results[i]);
        EXPECT_GE(returnedAfter[i], kThirtyPauses - kClockSlack) << "30 pauses";
        EXPECT_LE(returnedAfter[i], kThirtyPauses + kOverhead);
        ASSERT_TRUE(programs[i]) << "the program's report named no process";
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(programs[i].get(), 5000));
        DWORD exitCode = 0;
        EXPECT_TRUE(GetExitCodeProcess(programs[i].get(), &exitCode));
        EXPECT_EQ(c.exitCode, exitCode);
    }
}

}  // namespace
