// SPDX-License-Identifier: MIT
// What the process tests need around the probe program (process_probe.exe):
// its path and real copies of it under other names, events that its steps
// wait for or set, its reports, and probes the tests start themselves.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

#include "handles.h"
#include "processes.h"

std::wstring ProbePath();

// A text unique to this process and call, starting with `hint`, for names of
// events and of probe copies: the process operations must never meet a
// name that anything else on the machine might have.
std::wstring UniqueText(const std::wstring& hint);

// A real copy of the probe (not a hard link, which the process list on Wine
// shows under the first link's name) at folder\fileName; its path.
std::wstring CopyProbe(const std::wstring& folder, const std::wstring& fileName);

// A manual-reset event with a unique name, for a probe's "until" step. Set
// when the object goes, so that no probe waits on it after a failed test.
class NamedEvent {
public:
    NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    ~NamedEvent();
    const std::wstring& name() const { return name_; }
    void Set() const;

private:
    std::wstring name_;
    KernelHandle event_;
};

// An inheritable manual-reset event for a probe's "signal" step: it is set
// only when the probe got the handle handed down.
class HandedEvent {
public:
    HandedEvent();
    // The handle's value in decimal, as the step takes it.
    std::wstring value() const;
    bool WaitUntilSet(DWORD milliseconds) const;

private:
    KernelHandle event_;
};

// A probe's report file (see process_probe.cpp), read as the probes' printed
// reports are (ParseReportLines); empty when the file did not appear in
// time.
ProbeReport WaitForReport(const std::wstring& file, DWORD milliseconds = 15000);
// The value of `key`, empty when the report has none.
std::string Value(const ProbeReport& report, const std::string& key);
std::string Describe(const ProbeReport& report);

// A probe that the test starts itself (handles handed down), ended when the
// object goes if it still runs.
class StartedProbe {
public:
    StartedProbe(const std::wstring& program, const std::wstring& steps);
    StartedProbe(const StartedProbe&) = delete;
    StartedProbe& operator=(const StartedProbe&) = delete;
    StartedProbe(StartedProbe&&) = default;
    ~StartedProbe();
    bool started() const { return static_cast<bool>(process_); }
    // The last error of a start that failed.
    DWORD startError() const { return startError_; }
    HANDLE process() const { return process_.get(); }
    // True when the probe has ended within `milliseconds`.
    bool EndsWithin(DWORD milliseconds) const;
    DWORD ExitCode() const;

private:
    KernelHandle process_;
    DWORD startError_ = 0;
};

class Stopwatch {
public:
    long long Milliseconds() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start_)
            .count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
