// SPDX-License-Identifier: MIT
// The kit's own owners and its one reader of the probes' reports, printed
// or written to a file: a slip in either would let the tests that rely on
// them pass for the wrong reason, with a leaked reference, a handle left
// open or a value that never compares equal.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>

#include "com.h"
#include "files.h"
#include "handles.h"
#include "probes.h"
#include "processes.h"

namespace {

bool IsOpen(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

TEST(KitOwners, OutGivesUpWhatWasHeld)
{
    CountedObject first;
    CountedObject second;
    {
        ComRef<IUnknown> object;
        *object.out() = &first;
        *object.out() = &second;
        EXPECT_EQ(0u, first.references) << "the reference held before out() leaked";
        EXPECT_EQ(1u, second.references);
    }
    EXPECT_EQ(0u, second.references);

    KernelHandle event;
    *event.out() = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE held = event.get();
    ASSERT_TRUE(IsOpen(held));
    *event.out() = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(IsOpen(held)) << "the handle held before out() stayed open";
    EXPECT_TRUE(IsOpen(event.get()));
}

TEST(KitReports, LinesOfEitherEndAreReadAlike)
{
    struct Case {
        const char* name;
        const char* text;
        ProbeReport expected;
    };
    const Case cases[] = {
        {"line feeds", "pid=12\nline=\"a b\"\n", {{"pid", "12"}, {"line", "\"a b\""}}},
        {"carriage returns and line feeds",
         "pid=12\r\nline=\"a b\"\r\n",
         {{"pid", "12"}, {"line", "\"a b\""}}},
        {"a last line without an end", "pid=12\r\nshow=1", {{"pid", "12"}, {"show", "1"}}},
        {"a line without \"=\" among them", "starting\r\npid=12\r\n\r\n", {{"pid", "12"}}},
        {"\"=\" in a value, and an empty value",
         "line=a=b\r\ndesktop=\r\n",
         {{"line", "a=b"}, {"desktop", ""}}},
        {"a key given twice: the later line", "pid=1\npid=2\n", {{"pid", "2"}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, ParseReportLines(c.text)) << c.name;
    }
}

TEST(KitReports, AReportFileIsReadAsAPrintedReport)
{
    TemporaryFolder temp(L"kit-report");
    const std::wstring file = temp.path() + L"\\report";
    ASSERT_TRUE(WriteFileBytes(file, "pid=12\r\nline=\"a b\"\r\n"));
    const ProbeReport expected = {{"pid", "12"}, {"line", "\"a b\""}};
    EXPECT_EQ(expected, WaitForReport(file));
    EXPECT_EQ(ProbeReport{}, WaitForReport(temp.path() + L"\\never", 100));
}

}  // namespace
