// SPDX-License-Identifier: MIT
// The rows of language.h. The root's common file holds "lang=xx", which
// names no language; the user's file is below APPDATA, the root's AppData.
#include "rows.h"

#include <string>

#include <InstallSupport/language.h>

#include "files.h"

namespace fault_rows {
namespace {

// A language of the user's that is not the locale's.
LanguageKind UserChoice(const Places& at)
{
    return at.localeLanguage == kLanguageGerman ? kLanguageFrench : kLanguageGerman;
}

std::string UserChoiceLine(const Places& at)
{
    return UserChoice(at) == kLanguageGerman ? "lang=de" : "lang=fr";
}

void PlantUserChoice(const Places& at)
{
    MakeDirectories(at.appData + L"\\Quorl\\v182");
    WriteFileBytes(at.userLanguageFile, UserChoiceLine(at));
}

const Row kLanguageRows[] = {
    {"DetectLocaleLanguage", Nothing,
     [](const Places&, Outcome& got) { got.result = DetectLocaleLanguage(); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         findings.Require(got.result == (Injected(run) ? kLanguageEnglish : at.localeLanguage),
                          "the kind " + std::to_string(got.result));
         return findings.text();
     }},
    {"ReadLanguageFile", Nothing,
     [](const Places& at, Outcome& got) {
         const std::wstring common = at.root + L"\\commonfiles\\Language\\languagesettings.txt";
         QueryAndFill(
             [&common](wchar_t* buffer, int capacity) {
                 return ReadLanguageFile(common.c_str(), buffer != nullptr ? &buffer : nullptr,
                                         capacity);
             },
             got);
     },
     [](const Places&, const Outcome& got, const FaultRun& run) {
         return WholeOrEmpty(got, L"xx", run);
     }},
    {"GetLanguageSetting", [](const Places& at) { DeleteTree(at.appData + L"\\Quorl"); },
     [](const Places& at, Outcome& got) {
         QueryAndFill(
             [&at](wchar_t* buffer, int capacity) {
                 return GetLanguageSetting(at.root.c_str(), buffer != nullptr ? &buffer : nullptr,
                                           capacity);
             },
             got);
     },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         // A common file that cannot be seen leaves the locale to decide.
         Findings findings;
         findings.Require(Is(got.text, L"xx") ||
                              (Injected(run) && (Is(got.text, at.localeCode) || got.text[0] == 0)),
                          Shown(got.text));
         return findings.text();
     }},
    {"LanguageFromCode of no language, saving",
     [](const Places& at) { DeleteTree(at.appData + L"\\Quorl"); },
     [](const Places&, Outcome& got) { got.result = LanguageFromCode(L"xx", 1); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const std::wstring saved = L"lang=" + at.localeCode;
         const bool exists = FileExists(at.userLanguageFile);
         findings.Require(got.result ==
                              (Failed(run, "IsValidLocale") ? kLanguageEnglish : at.localeLanguage),
                          "the kind " + std::to_string(got.result));
         findings.Require(!exists || ReadFileBytes(at.userLanguageFile) == Utf8(saved),
                          "the saved file holds " + ReadFileBytes(at.userLanguageFile));
         findings.Require(Injected(run) || exists, "without a fault the choice is saved");
         return findings.text();
     }},
    {"SaveLanguageChoice over an earlier choice",
     [](const Places& at) {
         MakeDirectories(at.appData + L"\\Quorl\\v182");
         WriteFileBytes(at.userLanguageFile, "lang=de");
     },
     [](const Places&, Outcome&) { SaveLanguageChoice(kLanguageJapanese, 1); },
     [](const Places& at, const Outcome&, const FaultRun& run) {
         Findings findings;
         const std::string content = ReadFileBytes(at.userLanguageFile);
         findings.Require(content == "lang=ja" || (Injected(run) && content == "lang=de"),
                          "the file holds " + content);
         return findings.text();
     }},
    {"GetInterfaceLanguage of a file that names no language, saving",
     [](const Places& at) { DeleteTree(at.appData + L"\\Quorl"); },
     [](const Places& at, Outcome& got) { got.result = GetInterfaceLanguage(1, at.root.c_str()); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const bool exists = FileExists(at.userLanguageFile);
         findings.Require(got.result == at.localeLanguage ||
                              (Injected(run) && got.result == kLanguageEnglish),
                          "the kind " + std::to_string(got.result));
         findings.Require(!exists ||
                              ReadFileBytes(at.userLanguageFile) == Utf8(L"lang=" + at.localeCode),
                          "the saved file holds " + ReadFileBytes(at.userLanguageFile));
         findings.Require(Injected(run) || exists, "without a fault the choice is saved");
         return findings.text();
     }},
    // A choice that a failure hid (no memory for the user's code, its
    // file's path or its text; a failed test or open of the file) is
    // unknown, not absent: the locale may stand in, and nothing is saved
    // over the file.
    {"GetInterfaceLanguage of the user's choice, saving", PlantUserChoice,
     [](const Places& at, Outcome& got) { got.result = GetInterfaceLanguage(1, at.root.c_str()); },
     [](const Places& at, const Outcome& got, const FaultRun& run) {
         Findings findings;
         const std::string content = ReadFileBytes(at.userLanguageFile);
         const LanguageKind chosen = UserChoice(at);
         findings.Require(got.result == chosen ||
                              (Injected(run) &&
                               (got.result == at.localeLanguage || got.result == kLanguageEnglish)),
                          "the kind " + std::to_string(got.result));
         findings.Require(content == UserChoiceLine(at), "the user's choice replaced: " + content);
         findings.Require(Injected(run) || (got.result == chosen && content == UserChoiceLine(at)),
                          "without a fault the user's choice, kept");
         return findings.text();
     }},
};

}  // namespace

Rows LanguageRows()
{
    return TableOf(kLanguageRows);
}

}  // namespace fault_rows
