// SPDX-License-Identifier: MIT
// What every role's rows of the fault-injection loop share (the loop is in
// runner.cpp): the places of the run, what an operation gave, the row itself,
// and the checks that several roles make of a result.
#pragma once

#include <windows.h>

#include <stddef.h>

#include <string>

#include <InstallSupport/edition.h>
#include <InstallSupport/language.h>
#include <InstallSupport/layout.h>

#include "entry_table.h"
#include "fault_injection.h"

namespace fault_rows {

constexpr int kGeneralFailure = static_cast<int>(0x80004005);
constexpr int kFolderHoldsFiles = ERROR_FILE_EXISTS;

constexpr size_t kTextCapacity = 1024;
constexpr wchar_t kUntouched[] = L"(untouched)";

// What an operation gave, in storage of its own: nothing the loop keeps may
// come from the heaps being counted.
struct Outcome {
    int result = 0;
    wchar_t text[kTextCapacity];
    char bytes[kTextCapacity];
    bool boxSeen = false;
    wchar_t boxText[kTextCapacity];
};

void Keep(wchar_t (&into)[kTextCapacity], const wchar_t* text);
void Keep(char (&into)[kTextCapacity], const char* bytes);

// Where the copy in the release tree runs, and what the operations give
// there without a fault.
struct Places {
    std::wstring root;
    std::wstring programFolder;  // no trailing backslash
    std::wstring ownProgram;     // the copy that runs the table
    std::wstring globalSettings;
    std::wstring work;  // a folder of the table's own below the root
    std::wstring appData;
    std::wstring userLanguageFile;
    std::wstring commonPrograms;
    std::wstring userPrograms;
    std::wstring menuFolder;     // a Start Menu folder name of this run
    std::wstring subfolder;      // "\<menuFolder>\KZM\", as the programs pass it
    std::wstring probe;          // process_probe.exe beside the copy
    std::wstring probeCopy;      // the probe under a name of this run alone
    std::wstring probeCopyName;  // its file name without ".exe"
    std::wstring probeReport;    // what the probe started by a row writes
    std::wstring variable;       // a persistent variable of this run
    std::wstring userKey;        // a scratch key below HKEY_CURRENT_USER
    std::wstring machineKey;     // a scratch key below HKEY_LOCAL_MACHINE
    HINSTANCE module = nullptr;
    HWND dialog = nullptr;  // holds an edit item kEditItemId
    HWND edit = nullptr;
    // Without a fault.
    std::wstring modulePath;
    std::wstring servicePack;
    int editionFlags = 0;
    int processorIs64Bit = 0;
    LanguageKind localeLanguage = kLanguageEnglish;
    std::wstring localeCode;
    std::wstring fileNotFoundText;
};

// What a check found wrong; empty when the case kept its promises.
class Findings {
public:
    void Require(bool holds, const std::string& what)
    {
        if (!holds) {
            text_ += text_.empty() ? what : "; " + what;
        }
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

bool Injected(const FaultRun& run);
bool Failed(const FaultRun& run, const char* name);
// The `occurrence`-th call of `name` in the run (from 1) was the failed one.
bool Failed(const FaultRun& run, const char* name, int occurrence);
std::string Shown(const wchar_t* text);
bool Is(const wchar_t* text, const std::wstring& value);
// A value handed out whole, or not at all; without a fault, whole.
std::string WholeOrEmpty(const Outcome& got, const std::wstring& value, const FaultRun& run);

// The size-query convention as a caller uses it: the query, a buffer of that
// size, the fill.
template <typename Query>
void QueryAndFill(Query query, Outcome& got)
{
    const int needed = query(nullptr, 0);
    wchar_t* buffer = nullptr;
    {
        const UncountedCalls caller;
        buffer = AllocateWide(static_cast<unsigned int>(needed > 0 ? needed : 1));
    }
    got.result = query(buffer, needed);
    Keep(got.text, buffer);
    FreeWide(&buffer);
}

struct Row {
    const char* name;
    // Before each case, not counted: puts back what the case starts from.
    void (*prepare)(const Places&);
    void (*operation)(const Places&, Outcome&);
    // After each case: what is wrong, or nothing.
    std::string (*check)(const Places&, const Outcome&, const FaultRun&);
};

void Nothing(const Places&);

// A role's rows, in the order of its header.
using Rows = EntryTable<Row>;

// The rows of each role that leave alone what other tests see.
Rows LayoutRows();
Rows ShortcutRows();  // apart from the Start Menu
Rows EditionRows();
Rows EnvironmentRows();  // apart from the environment keys
Rows ReleaseRows();
Rows LanguageRows();
Rows MessageRows();  // apart from the boxes
Rows ProcessRows();
Rows SharedDirectoryRows();

// The rows that change what other tests see: the Start Menu of the prefix,
// the environment keys with the notices that every window gets, and message
// boxes, top-level windows that such a notice waits on.
Rows MessageBoxRows();
Rows StartMenuRows();
Rows EnvironmentKeyRows();

// The edition's flags as bits, in the order of its accessors.
int EditionFlags(const WindowsEdition& edition);

// The end of a table: what its rows leave for the next case to put right
// (a running probe, the notice window, the Start Menu folder of the run, the
// run's persistent variable) goes.
void EndProbe();
void CloseNoticeWindow();
void ClearMenuFolder(const Places& at);
void RemoveRunVariable(const Places& at);

}  // namespace fault_rows
