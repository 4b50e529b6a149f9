// SPDX-License-Identifier: MIT
// Seeded runs that can be replayed: a generator that gives the same numbers
// from the same seed with every compiler and library (the standard
// distributions do not promise that), the numbers a replay passes in
// environment variables, and the driver that shares a run's cases among
// workers and names each failed case by the variables that replay it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

// splitmix64's output function.
inline uint64_t Mix(uint64_t value)
{
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // The generator of case `index` of a run: each case can be made alone.
    static Random ForCase(uint64_t seed, uint64_t index)
    {
        return Random(Mix(seed ^ Mix(index + 1)));
    }

    uint64_t Next() { return Mix(state_ += 0x9E3779B97F4A7C15ull); }
    size_t Below(size_t bound) { return static_cast<size_t>(Next() % bound); }
    bool OneIn(size_t chances) { return Below(chances) == 0; }
    char Byte() { return static_cast<char>(Next() & 0xFF); }
    template <size_t N>
    const char* Pick(const char* const (&choices)[N])
    {
        return choices[Below(N)];
    }

private:
    uint64_t state_;
};

// The number in the environment variable `name` (decimal, or hexadecimal
// with 0x); false when it is not set.
bool ReadNumberVariable(const char* name, uint64_t& number);

// The cases a seeded run covers: cases 0 to count - 1 of defaultSeed, unless
// <prefix>_SEED names another seed, <prefix>_CASES another count,
// <prefix>_PART "i/n" the i-th of n equal parts of them (0 to n - 1: a run
// split among test entries), or <prefix>_CASE one case alone (a replay).
struct SeededCases {
    uint64_t seed;
    uint64_t first;
    uint64_t end;  // one past the last
};
SeededCases ReadSeededCases(const char* prefix, uint64_t defaultSeed, uint64_t count);

// A seeded run: the cases of ReadSeededCases(prefix, defaultSeed, count),
// shared among `workers` threads, ending early once `reportedFailures` have
// failed (a fault in the reader tends to fail every case after it).
struct SeededRun {
    const char* prefix;
    uint64_t defaultSeed;
    uint64_t count;
    unsigned workers;
    size_t reportedFailures;
};

// One case as its check gets it: the seed and index that make it, and the
// worker (0 to workers - 1) it runs on, for whatever that worker owns.
struct SeededCase {
    uint64_t seed;
    uint64_t index;
    unsigned worker;
};

// Empty when the case passed; otherwise what the report says of it after
// its replay variables: what the case held and what went wrong.
using SeededCheck = std::function<std::string(const SeededCase&)>;

// Prints the seed and the cases, then runs every case through `check` and
// returns one line per failed case, each beginning with the variables that
// replay it alone. A write past a guarded buffer faults and ends the
// process before any report: meanwhile an exception filter prints the
// replay variables of the case that was running on the faulting thread.
std::vector<std::string> RunSeededCases(const SeededRun& run, const SeededCheck& check);

// Bytes and UTF-16 text as a report shows them: printable ASCII but the
// backslash as it is, every other byte as \xHH and every other unit as
// \uHHHH; of what lies past `limit`, only the whole length.
std::string Escaped(const std::string& bytes, size_t limit = SIZE_MAX);
std::string Escaped(const std::wstring& text, size_t limit = SIZE_MAX);
