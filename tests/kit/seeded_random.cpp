#include "seeded_random.h"

#include <windows.h>

#include <stdlib.h>

#include <string>

bool ReadNumberVariable(const char* name, uint64_t& number)
{
    char text[32];
    const DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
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
    if (ReadNumberVariable((name + "_CASE").c_str(), cases.first)) {
        cases.end = cases.first + 1;
    }
    return cases;
}
