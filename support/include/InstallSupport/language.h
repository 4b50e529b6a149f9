// SPDX-License-Identifier: MIT
// The interface language: English, German, French or Japanese. It comes,
// in this order, from the user's language file
// (%APPDATA%\Quorl\<GetReleaseFolderName>\languagesettings.txt), from the
// release's common one
// (<release root>\commonfiles\Language\languagesettings.txt), and from the
// user's default locale. A file that is there decides alone, whatever it
// holds; when it names no language, the locale's language is taken and,
// if the caller asks for it, saved to the user's file.
//
// A language file holds "lang=" and a language code, as single-byte text
// without a byte-order mark or line end. As read, only its first token
// counts (at most 49 characters; a longer one has no value), and the value
// is what follows the first "=" in it; a token without "=" has no value.
//
// When APPDATA is not set (or is empty) there is no user's file: nothing is
// read from it or saved to it, and the common file and the locale decide.
// A null or empty release root has no common file.
#pragma once

#include <stdint.h>
#include <wchar.h>

// 0 English ("en-us"), 1 German ("de"), 2 French ("fr"), 3 Japanese ("ja").
typedef int32_t LanguageKind;

constexpr LanguageKind kLanguageEnglish = 0;
constexpr LanguageKind kLanguageGerman = 1;
constexpr LanguageKind kLanguageFrench = 2;
constexpr LanguageKind kLanguageJapanese = 3;

// The language of the user's default locale; English for a locale that is
// not installed or that is in none of the four languages' lists (which hold
// exact locale identifiers, not every locale of the language).
LanguageKind DetectLocaleLanguage();

// The code of a kind. With a capacity of 2 or more the buffer first gets the
// empty string; the code is written when the capacity reaches its capacity.
// Returns the code's capacity (6 for kind 0, 3 for the others) whether
// written or not, and 0 for any other kind, which writes no code.
int GetLanguageCode(LanguageKind kind, wchar_t* buffer, int capacity);

// The value of the language file at `path`. `value` is null for a size
// query, or the address of the caller's buffer pointer; the buffer holds
// `capacity` characters, and one at least whatever the capacity, and nothing
// beyond them is touched. With a buffer the buffer first gets the empty
// string, at every capacity; the value is written when the capacity reaches
// its capacity. Returns 0 when the file has no value (missing, unreadable,
// no token, a token without "=", or one longer than 49 characters),
// otherwise the value's length + 1, written or not.
int ReadLanguageFile(const wchar_t* path, wchar_t** value, int capacity);

// The language code that the sources give, in their order: the user's file,
// the common file below `releaseRoot` (no trailing backslash), the locale.
// `value` as for ReadLanguageFile (a buffer given holds one character at
// least). Size-query convention: 0 when written, else the capacity needed;
// with a buffer and a capacity of 2 or more the buffer first gets the empty
// string. A source file without a value gives the empty code: the size query
// then returns 0, and a buffer given gets the empty string whatever the
// capacity, so that the answer 0 always leaves a terminated code.
int GetLanguageSetting(const wchar_t* releaseRoot, wchar_t** value, int capacity);

// The kind of a code ("en-us", "de", "fr", "ja", compared whole and with
// case). Any other code, or none, gives the locale's language, which is
// saved as the user's choice when `save` is nonzero.
LanguageKind LanguageFromCode(const wchar_t* code, unsigned char save);

// With a nonzero `save` and a kind from 0 to 3, writes "lang=<code>" to the
// user's language file, creating %APPDATA%\Quorl and its release folder one
// level at a time first. Does nothing with a zero `save`, another kind, or
// APPDATA not set. The file is replaced whole or not at all: the line is
// written to languagesettings.txt.new beside it, which then takes its
// place, so a file that cannot be written or replaced is left as it is,
// without a word, and the file beside it is removed. A save while another
// one is under way gives up rather than touch the other's file beside; one
// while another program holds the user's file open may fail on Windows,
// which does not replace a file that is in use.
void SaveLanguageChoice(LanguageKind kind, unsigned char save);

// The interface language for the release below `releaseRoot`; when the
// deciding file names no language and `save` is nonzero, the locale's
// language is saved to the user's file, unless a second look at the user's
// file finds it there with another code (or cannot be made): a choice that a
// failure hid is not replaced.
//
// The language files are opened with every kind of sharing, and an open
// that meets another process's replacement of the file (a sharing
// violation) is tried again for about half a second. A deciding file that
// is there and still cannot be opened or read (held without sharing,
// denied, a failed read) is not taken for a missing one: the answer is the
// locale's language, and nothing is saved.
LanguageKind GetInterfaceLanguage(unsigned char save, const wchar_t* releaseRoot);
