// SPDX-License-Identifier: MIT
#include "rows.h"

#include "files.h"

namespace fault_rows {

void Keep(wchar_t (&into)[kTextCapacity], const wchar_t* text)
{
    const wchar_t* from = text != nullptr ? text : L"(null)";
    size_t at = 0;
    for (; at < kTextCapacity - 1 && from[at] != L'\0'; ++at) {
        into[at] = from[at];
    }
    into[at] = L'\0';
}

void Keep(char (&into)[kTextCapacity], const char* bytes)
{
    const char* from = bytes != nullptr ? bytes : "(none)";
    size_t at = 0;
    for (; at < kTextCapacity - 1 && from[at] != '\0'; ++at) {
        into[at] = from[at];
    }
    into[at] = '\0';
}

bool Injected(const FaultRun& run)
{
    return run.failed != nullptr;
}

bool Failed(const FaultRun& run, const char* name)
{
    return run.failed != nullptr && strcmp(run.failed, name) == 0;
}

bool Failed(const FaultRun& run, const char* name, int occurrence)
{
    return Failed(run, name) && run.occurrence == occurrence;
}

std::string Shown(const wchar_t* text)
{
    return "\"" + Utf8(text) + "\"";
}

bool Is(const wchar_t* text, const std::wstring& value)
{
    return value == text;
}

// A value handed out whole, or not at all; without a fault, whole.
std::string WholeOrEmpty(const Outcome& got, const std::wstring& value, const FaultRun& run)
{
    Findings findings;
    if (Injected(run)) {
        findings.Require(Is(got.text, value) || got.text[0] == L'\0',
                         "the value " + Shown(value.c_str()) + " or none, got " + Shown(got.text));
    } else {
        findings.Require(Is(got.text, value), "without a fault the value " + Shown(value.c_str()) +
                                                  ", got " + Shown(got.text));
    }
    return findings.text();
}

void Nothing(const Places&)
{
}

}  // namespace fault_rows
