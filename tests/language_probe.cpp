// Settles the interface language the way a product would, under whatever
// locale it was started with, and reports what it saw.
//
//   language_probe <report file> <APPDATA, or - for none> <release root> <save 0|1>
//
// The report is one line: "lcid=<hex> detect=<kind> interface=<kind>". The
// probe sets APPDATA itself, since a child started through the Wine loader
// gets the variable from Wine, not from the test.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <InstallSupport/language.h>

#include "files.h"
#include "processes.h"

int main()
{
    const std::vector<std::wstring> arguments = OwnArguments();
    if (arguments.size() != 5) {
        return 2;
    }
    const std::wstring& appData = arguments[2];
    SetEnvironmentVariableW(L"APPDATA", appData == L"-" ? nullptr : appData.c_str());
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
