#include "seeded_random.h"

#include <windows.h>

#include <stdlib.h>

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
