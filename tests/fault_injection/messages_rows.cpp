// SPDX-License-Identifier: MIT
// The rows of messages.h: texts set on a dialog's item and loaded from this
// program's string table, and the boxes, which are among the rows that
// change what other tests see.
#include "rows.h"

#include <optional>
#include <string>

#include <InstallSupport/messages.h>

#include "boxes.h"
#include "message_strings.h"

namespace fault_rows {
namespace {

// A box shown by the operation, read and closed as a user would; the watcher
// is the kit's and its calls are not the operation's.
template <typename Show>
void WatchBox(Outcome& got, Show show)
{
    std::optional<BoxWatcher> watcher;
    {
        const UncountedCalls kit;
        watcher.emplace(GetCurrentThreadId());
    }
    show();
    const UncountedCalls kit;
    // The call has returned: a box it showed is closed, so one that has not
    // come will not.
    watcher->StopWaiting();
    const SeenBox seen = watcher->Finish();
    got.boxSeen = seen.found;
    Keep(got.boxText, seen.text.c_str());
    watcher.reset();
}

// A resource text set on the edit item: the string, or the empty text that
// a string which could not be loaded is; without the memory for the text, or
// when the platform refused the text, the item keeps the one it had.
std::string TextSetOrKept(const Places& at, const FaultRun& run, const wchar_t* expected)
{
    wchar_t text[64] = L"";
    GetWindowTextW(at.edit, text, 64);
    Findings findings;
    if (Failed(run, "HeapAlloc") || Failed(run, "SetWindowTextW") || Failed(run, "GetDlgItem")) {
        findings.Require(Is(text, L"before"), "the text " + Shown(text) + ", not the one it had");
    } else {
        findings.Require(Is(text, expected) || (Injected(run) && text[0] == L'\0'),
                         "the text " + Shown(text));
    }
    return findings.text();
}

const Row kMessageRows[] = {
    {"SetDialogItemText", [](const Places& at) { SetWindowTextW(at.edit, L"before"); },
     [](const Places& at, Outcome& got) {
         got.result = SetDialogItemText(L"after", nullptr, at.dialog, kEditItemId);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         wchar_t text[64] = L"";
         GetWindowTextW(at.edit, text, 64);
         Findings findings;
         findings.Require(Is(text, got.result != 0 ? L"after" : L"before"),
                          "the result " + std::to_string(got.result) + " with the text " +
                              Shown(text));
         findings.Require(Injected(run) || got.result != 0, "without a fault the text is set");
         return findings.text();
     }},
    {"LoadResourceText", Nothing,
     [](const Places& at, Outcome& got) {
         got.result = LoadResourceText(kFirstOfThreeId, at.module, 0, got.text,
                                       static_cast<int>(kTextCapacity));
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.text[0] == L'\0' || got.result == 7,
                          "the result " + std::to_string(got.result) + " for \"first\"");
         findings.Require(got.result >= 1, "a result below 1");
         findings.Require(!Injected(run) || Is(got.text, L"first") || got.text[0] == L'\0',
                          "a cut or altered text " + Shown(got.text));
         findings.Require(Injected(run) || Is(got.text, L"first"), Shown(got.text));
         return findings.text();
     }},
    {"SetDialogItemResourceText", [](const Places& at) { SetWindowTextW(at.edit, L"before"); },
     [](const Places& at, Outcome&) {
         SetDialogItemResourceText(kFirstOfThreeId, at.module, at.dialog, kEditItemId, 1);
     },
     [](const Places& at, const Outcome&, const FaultRun& run) {
         return TextSetOrKept(at, run, L"second");
     }},
    {"SetWindowResourceText", [](const Places& at) { SetWindowTextW(at.edit, L"before"); },
     [](const Places& at, Outcome&) {
         SetWindowResourceText(kFirstOfThreeId, at.module, at.edit, 2);
     },
     [](const Places& at, const Outcome&, const FaultRun& run) {
         return TextSetOrKept(at, run, L"third");
     }},
};

const Row kMessageBoxRows[] = {
    // Message boxes on the run's display: a stream of broadcasts can stall
    // a box before its thread pumps, so they keep away from the broadcasts.
    {"ShowInformation", Nothing,
     [](const Places&, Outcome& got) {
         WatchBox(got, [&got] { got.result = ShowInformation(L"fault injection"); });
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const bool refused = Failed(run, "MessageBoxW");
         findings.Require(got.result == (refused ? 0 : IDOK),
                          "the result " + std::to_string(got.result));
         findings.Require(
             got.boxSeen == !refused && (refused || Is(got.boxText, L"fault injection")),
             refused ? "a box, although it could not be shown" : "no box with the text");
         return findings.text();
     }},
    {"ShowSystemError", Nothing,
     [](const Places&, Outcome& got) {
         WatchBox(got, [] { ShowSystemError(ERROR_FILE_NOT_FOUND); });
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const std::wstring expected =
             Failed(run, "FormatMessageW") ? L"System error 2 (0x00000002)" : at.fileNotFoundText;
         findings.Require(got.boxSeen == !Failed(run, "MessageBoxW"),
                          "a box where none could be, or none");
         findings.Require(!got.boxSeen || Is(got.boxText, expected),
                          "the box says " + Shown(got.boxText));
         return findings.text();
     }},
};

}  // namespace

Rows MessageRows()
{
    return TableOf(kMessageRows);
}

Rows MessageBoxRows()
{
    return TableOf(kMessageBoxRows);
}

}  // namespace fault_rows
