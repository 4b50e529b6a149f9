// SPDX-License-Identifier: MIT
#include "seeded_random.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

bool ReadNumberVariable(const char* name, uint64_t& number)
{
    char text[32];
    const DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
    // Zero means unset or empty, and a result of the buffer's size or more means the text did not
    // fit. In both cases `number` keeps its old value, which is how the callers' defaults survive.
    if (length == 0 || length >= sizeof text) {
        return false;
    }
    number = strtoull(text, nullptr, 0);
    return true;
}

SeededCases ReadSeededCases(const char* prefix, uint64_t defaultSeed, uint64_t count)
{
    const std::string name = prefix;
    SeededCases cases{defaultSeed, 0, count};
    ReadNumberVariable((name + "_SEED").c_str(), cases.seed);
    ReadNumberVariable((name + "_CASES").c_str(), cases.end);
    char part[32] = "";
    char* slash = part;
    uint64_t index = 0;
    uint64_t parts = 0;
    if (GetEnvironmentVariableA((name + "_PART").c_str(), part, sizeof part) < sizeof part) {
        index = strtoull(part, &slash, 10);
        parts = *slash == '/' ? strtoull(slash + 1, nullptr, 10) : 0;
    }
    // An unset or malformed part leaves parts at 0, so the whole range stays. Multiplying before
    // dividing makes neighbouring parts meet without gaps: 10 cases in 3 parts give 0 to 3, 3 to 6
    // and 6 to 10, each end excluded.
    if (index < parts) {
        const uint64_t all = cases.end;
        cases.first = all * index / parts;
        cases.end = all * (index + 1) / parts;
    }
    // Read last, so that a single case overrides both the count and the part; its index may even
    // lie past the count.
    if (ReadNumberVariable((name + "_CASE").c_str(), cases.first)) {
        cases.end = cases.first + 1;
    }
    return cases;
}

namespace {
// The filter is process-wide and takes no argument: the run it reports on
// is the one running, and each thread knows its own case.
const char* gRunningPrefix = "";
uint64_t gRunningSeed = 0;
thread_local uint64_t gRunningCase = 0;

LONG WINAPI NameTheRunningCase(EXCEPTION_POINTERS*)
{
    fprintf(stderr, "fault in %s_SEED=%llu %s_CASE=%llu\n", gRunningPrefix,
            static_cast<unsigned long long>(gRunningSeed), gRunningPrefix,
            static_cast<unsigned long long>(gRunningCase));
    fflush(stderr);
    // Passing the exception on keeps the usual handling of a crash, so the process still ends as a
    // failure.
    return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

std::vector<std::string> RunSeededCases(const SeededRun& run, const SeededCheck& check)
{
    const SeededCases cases = ReadSeededCases(run.prefix, run.defaultSeed, run.count);
    printf("%s_SEED=%llu, cases %llu to %llu\n", run.prefix,
           static_cast<unsigned long long>(cases.seed),
           static_cast<unsigned long long>(cases.first),
           static_cast<unsigned long long>(cases.end - 1));
    fflush(stdout);

    gRunningPrefix = run.prefix;
    gRunningSeed = cases.seed;
    const LPTOP_LEVEL_EXCEPTION_FILTER previousFilter =
        SetUnhandledExceptionFilter(NameTheRunningCase);
    std::atomic<uint64_t> next{cases.first};
    std::atomic<size_t> failures{0};
    std::mutex lock;
    std::vector<std::string> reports;
    const std::string replay = std::string(run.prefix) + "_SEED=" + std::to_string(cases.seed) +
                               " " + run.prefix + "_CASE=";
    const auto work = [&](unsigned worker) {
        for (uint64_t index = next++; index < cases.end && failures < run.reportedFailures;
             index = next++) {
            gRunningCase = index;
            const std::string problem = check(SeededCase{cases.seed, index, worker});
            if (!problem.empty()) {
                ++failures;
                const std::lock_guard<std::mutex> hold(lock);
                reports.push_back(replay + std::to_string(index) + " " + problem);
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned worker = 0; worker < run.workers; ++worker) {
        workers.emplace_back(work, worker);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    SetUnhandledExceptionFilter(previousFilter);
    return reports;
}

std::string Escaped(const std::string& bytes, size_t limit)
{
    std::string text;
    for (size_t at = 0; at < bytes.size() && at < limit; ++at) {
        // Without the unsigned cast, a byte such as 0xE9 could be negative and print as more than
        // two hex digits. The backslash is escaped too, so that an escape in the output can't be
        // mistaken for literal text.
        const unsigned char byte = static_cast<unsigned char>(bytes[at]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02X", byte);
            text += escape;
        }
    }
    if (bytes.size() > limit) {
        text += "... (" + std::to_string(bytes.size()) + " bytes)";
    }
    return text;
}

std::string Escaped(const std::wstring& text, size_t limit)
{
    std::string escaped;
    for (size_t at = 0; at < text.size() && at < limit; ++at) {
        const wchar_t unit = text[at];
        if (unit >= 0x20 && unit < 0x7F && unit != L'\\') {
            escaped += static_cast<char>(unit);
        } else {
            char escape[16];
            snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
            escaped += escape;
        }
    }
    if (text.size() > limit) {
        escaped += "... (" + std::to_string(text.size()) + " units)";
    }
    return escaped;
}
