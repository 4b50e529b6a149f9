// SPDX-License-Identifier: MIT
// Fails the platform calls of code linked into this executable, one at a
// time. The library links statically into a test program, so every call it
// makes to a system DLL goes through the program's own import address table:
// while an InjectedFaults object lives, those entries point to stubs with the
// real signatures that count the calling thread's calls and fail the k-th
// with the failure value and last-error value that the platform documents.
// The shell link and shell folder objects that the library gets from
// CoCreateInstance and SHGetDesktopFolder come back wrapped, so that their
// methods are counted and failed in the same sequence.
//
// What is counted and failed is listed in fault_injection_stubs.cpp and
// fault_injection_com.cpp, allocations included; calls that cannot fail and
// releases go through untouched.
#pragma once

#include <string>
#include <vector>

// What one run under injection saw.
struct FaultRun {
    int calls = 0;                 // counted calls of the armed thread
    const char* failed = nullptr;  // the call that was failed; null when k was not reached
    int occurrence = 0;            // which call of its name the failed one was, from 1
    // Blocks of the counted HeapAlloc calls whose bytes past the end changed:
    // each such block ends in guard bytes, checked at its HeapFree and, for
    // those still held, when the run is read.
    int writtenPast = 0;
};

// Patches the import address table of this executable when it comes and puts
// every entry back when it goes; counts the calls of the thread that made it
// and fails the `failAt`-th of them (0 fails none and only counts). One at a
// time in a process.
class InjectedFaults {
public:
    explicit InjectedFaults(int failAt);
    InjectedFaults(const InjectedFaults&) = delete;
    InjectedFaults& operator=(const InjectedFaults&) = delete;
    ~InjectedFaults();

    FaultRun run() const;
    // False when an entry could not be patched: the run then proves nothing.
    bool patched() const { return patched_; }

private:
    bool patched_ = false;
};

// The stubs that found no slot of this program's import table when it was
// patched: the calls they stand for are never failed here. A program that
// makes only some of the library's calls meets only some of them; one that
// runs every operation under faults must meet them all.
std::vector<std::string> HooksWithoutImport();

// While it lives (and an InjectedFaults object does), the wrapped shell
// folders answer EnumObjects as a shell may for a folder that has nothing to
// list: with `answer` (S_FALSE; S_OK for a shell that breaks the rule) and
// no enumerator, in place of the real call. Wine's shell always hands one.
class EnumerationWithoutList {
public:
    explicit EnumerationWithoutList(long answer);
    EnumerationWithoutList(const EnumerationWithoutList&) = delete;
    EnumerationWithoutList& operator=(const EnumerationWithoutList&) = delete;
    ~EnumerationWithoutList();
};

// While it lives, the calling thread's calls are neither counted nor failed:
// for the kit's own work inside an operation under injection (a box watcher
// started and finished around it).
class UncountedCalls {
public:
    UncountedCalls();
    UncountedCalls(const UncountedCalls&) = delete;
    UncountedCalls& operator=(const UncountedCalls&) = delete;
    ~UncountedCalls();
};
