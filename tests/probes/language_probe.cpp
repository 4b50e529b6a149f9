// SPDX-License-Identifier: MIT
// Settles the interface language the way a product would, under whatever
// locale it was started with, and reports what it saw.
//
//   language_probe <report file> <APPDATA, or - for none> <release root> <save 0|1>
//
// The report is one line: "lcid=<hex> detect=<kind> interface=<kind>". The
// probe sets APPDATA itself, since a child started through the Wine loader
// gets the variable from Wine, not from the test.
//
// Beside other processes that use the same user's file, until the named
// event is set or for a number of rounds, reporting what it met:
//
//   language_probe saves <APPDATA> <event>         saves French; "saves=<n>"
//   language_probe answers <APPDATA> <root> <n>    "answers=<n> other=<answers not French>"
//   language_probe contents <APPDATA> <n>          "reads=<n> other=<reads not lang=fr>"
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <InstallSupport/language.h>

#include "files.h"
#include "processes.h"

namespace {

std::wstring UserFile(const std::wstring& appData)
{
    return appData + L"\\Quorl\\v182\\languagesettings.txt";
}

int SaveUntilSet(const std::wstring& eventName)
{
    const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, eventName.c_str());
    if (event == nullptr) {
        return 2;
    }
    long saves = 0;
    while (WaitForSingleObject(event, 0) == WAIT_TIMEOUT) {
        SaveLanguageChoice(kLanguageFrench, 1);
        ++saves;
    }
    CloseHandle(event);
    printf("saves=%ld\n", saves);
    return 0;
}

int Answer(const std::wstring& root, long rounds)
{
    long other = 0;
    for (long round = 0; round < rounds; ++round) {
        if (GetInterfaceLanguage(1, root.c_str()) != kLanguageFrench) {
            ++other;
        }
    }
    printf("answers=%ld\nother=%ld\n", rounds, other);
    return 0;
}

// Every read that finds the file counts; what it holds must be French.
int ReadContents(const std::wstring& file, long rounds)
{
    long reads = 0;
    long other = 0;
    for (long round = 0; round < rounds; ++round) {
        if (!FileExists(file)) {
            continue;
        }
        ++reads;
        if (ReadFileBytes(file) != "lang=fr") {
            ++other;
        }
    }
    printf("reads=%ld\nother=%ld\n", reads, other);
    return 0;
}

int SettleOnce(const std::vector<std::wstring>& arguments)
{
    const unsigned char save = arguments[4] == L"1" ? 1 : 0;
    const LCID locale = GetUserDefaultLCID();
    const LanguageKind detected = DetectLocaleLanguage();
    const LanguageKind chosen = GetInterfaceLanguage(save, arguments[3].c_str());

    char report[96];
    snprintf(report, sizeof report, "lcid=%04lx detect=%ld interface=%ld",
             static_cast<unsigned long>(locale), static_cast<long>(detected),
             static_cast<long>(chosen));
    return WriteFileBytes(arguments[1], report) ? 0 : 3;
}

}  // namespace

int main()
{
    const std::vector<std::wstring> arguments = OwnArguments();
    if (arguments.size() < 4) {
        return 2;
    }
    const std::wstring& mode = arguments[1];
    const std::wstring& appData = arguments[2];
    SetEnvironmentVariableW(L"APPDATA", appData == L"-" ? nullptr : appData.c_str());
    if (mode == L"saves") {
        return SaveUntilSet(arguments[3]);
    }
    if (mode == L"answers" && arguments.size() == 5) {
        return Answer(arguments[3], wcstol(arguments[4].c_str(), nullptr, 10));
    }
    if (mode == L"contents") {
        return ReadContents(UserFile(appData), wcstol(arguments[3].c_str(), nullptr, 10));
    }
    if (arguments.size() != 5) {
        return 2;
    }
    // The single settling: the report file stands where the mode would.
    return SettleOnce(arguments);
}
