// SPDX-License-Identifier: MIT
// Message boxes, and window and dialog item texts given directly or loaded
// from a string resource of the caller's module.
//
// String resources read here hold UTF-8 text in a stored form: each byte of
// the UTF-8 form is one UTF-16 unit, the unit that code page 1252 gives that
// byte (the five bytes 1252 leaves unassigned, 0x81, 0x8D, 0x8F, 0x90 and
// 0x9D, are the units of the same value). ASCII text looks the same in both
// forms. The loading operations turn the stored form back into UTF-16.
#pragma once

#include <windows.h>

// Shows text in a message box with the caption "INFORMATION", the
// information icon and a single OK button, top-most, brought to the
// foreground, with no owner window; returns when the user has closed it.
// 1 (IDOK) once the box has been closed; 0 when it cannot be shown.
int ShowInformation(const wchar_t* text);

// Shows the system's message text for the system message number `code`, in
// the user's default language and unchanged (its line break included), with
// ShowInformation. A code for which the system has no text shows
// "System error <code> (0x<code in hex>)" instead.
void ShowSystemError(DWORD code);

// Sets the text of the dialog's item itemId. `module` is not used: it stands
// where the module stands in SetDialogItemResourceText. Nonzero when the
// text was set, 0 when not (no such item, no valid dialog).
int SetDialogItemText(const wchar_t* text, HINSTANCE module, HWND dialog, int itemId);

// Loads the string numbered stringId + offset from module, turns its stored
// form back into UTF-16 and writes it with its terminator into buffer. A
// string longer than 4159 units is decoded from its first 4159 units; the
// text ends at a NUL unit of the string. A number outside 0-65535, or one
// the module holds no string for, gives the empty text. Bytes that are not
// UTF-8 come out as the platform's replacement character (U+FFFD), and a
// stored unit that code page 1252 has no byte for as the byte the platform
// picks ('?' or a look-alike).
//
// Its size protocol departs from the convention: the result is never 0.
// - Capacity 0 (with or without a buffer): the query. Writes nothing and
//   returns the capacity to allocate, which is one more than the text needs:
//   the text's length + 2.
// - A buffer of at least the text's length + 1: holds the text and its
//   terminator; returns the same number as the query.
// - A smaller capacity, or no buffer: returns 1; a positive capacity holds
//   the empty string.
int LoadResourceText(int stringId, HINSTANCE module, int offset, wchar_t* buffer, int capacity);

// Set the text of the dialog's item itemId, or of window (its caption, or a
// control's text), to the decoded string stringId + offset of module, as
// LoadResourceText gives it. Nothing is reported: a missing item or a window
// handle that is not valid leaves the text unset. Note the place of offset:
// fifth here, fourth in SetWindowResourceText, third in LoadResourceText.
void SetDialogItemResourceText(int stringId, HINSTANCE module, HWND dialog, int itemId, int offset);
void SetWindowResourceText(int stringId, HINSTANCE module, HWND window, int offset);
