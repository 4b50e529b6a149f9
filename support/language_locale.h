// SPDX-License-Identifier: MIT
// Where the language role takes the user's default locale from. The public
// operations ask the platform (GetUserDefaultLCID) at the point where they
// need it; the variants here take the question as an argument, since a
// test cannot give a process every locale: Wine takes it from the Unix
// locale of the process and reports only locales it has installed.
#pragma once

#include <windows.h>

#include <InstallSupport/language.h>

namespace installsupport::internal {

using UserLocale = LCID (*)();

// GetUserDefaultLCID, in the calling convention of UserLocale.
LCID PlatformUserLocale();

// English for a locale that is not installed; otherwise the language whose
// list holds the locale exactly, English when none does.
LanguageKind LanguageOfLocale(LCID locale);

LanguageKind DetectLocaleLanguageWith(UserLocale userLocale);
int GetLanguageSettingWith(const wchar_t* releaseRoot, wchar_t** value, int capacity,
                           UserLocale userLocale);
LanguageKind LanguageFromCodeWith(const wchar_t* code, unsigned char save, UserLocale userLocale);
LanguageKind GetInterfaceLanguageWith(unsigned char save, const wchar_t* releaseRoot,
                                      UserLocale userLocale);

}  // namespace installsupport::internal
