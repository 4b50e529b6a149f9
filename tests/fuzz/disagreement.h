// SPDX-License-Identifier: MIT
// How a fuzz target reports that its rule and the plain statement of it
// disagree: what differs and the whole input, then an abort, so that
// libFuzzer keeps the input as a crash file and the run fails.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

[[noreturn]] inline void Disagreement(const char* what, const uint8_t* data, size_t size)
{
    fprintf(stderr, "The rule and its plain statement disagree: %s\nInput, %zu bytes:", what, size);
    for (size_t i = 0; i < size; ++i) {
        fprintf(stderr, "%s%02X", i % 32 == 0 ? "\n  " : " ", data[i]);
    }
    fputc('\n', stderr);
    abort();
}
