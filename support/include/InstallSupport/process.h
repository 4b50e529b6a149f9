// SPDX-License-Identifier: MIT
// Starting other programs and ending running ones. Each operation is one
// synchronous call on the caller's thread and keeps nothing after it returns:
// every process, thread and snapshot handle it obtains is closed before then.
//
// A show command is a value of the platform's SW_ set (SW_SHOWNORMAL, SW_HIDE,
// ...). A command line is copied before it reaches CreateProcessW, which may
// write into the text it is given: a string literal is as good as a buffer.
#pragma once

#include <wchar.h>

// Starts `application` (null when the command line names the program) with
// `commandLine`, without handing down any handle, its window shown as `show`
// says. With noWait exactly 1 it returns at once. With any other value it
// asks once a second whether the program has ended, and returns one pause of
// 1000 ms after the answer that says so. The 29th answer is the last one
// looked at: a program still running then is ended with exit code 0 after
// one more question (whose answer is not read) and its pause, about 30 s
// after the start. An exit code of 259 (STILL_ACTIVE) counts as still
// running. Always 0: the
// caller learns neither whether the start succeeded (a failed start returns
// at once) nor how the program ended.
int RunWithTimeLimit(const wchar_t* application, const wchar_t* commandLine, unsigned short show,
                     int noWait);

// Starts the command line with its window hidden, handing down the caller's
// inheritable handles, and waits however long the program runs. -1 when the
// program cannot be started, otherwise the result of closing the process
// handle (nonzero).
int RunHiddenAndWait(const wchar_t* commandLine);

// Starts the command line with its window hidden, handing down the caller's
// inheritable handles, as the root of a new process group (so it does not
// get the caller's Ctrl+C), and returns at once. -1 when the program cannot
// be started, otherwise the result of closing the process handle (nonzero).
int StartHiddenProcessGroup(const wchar_t* commandLine);

// Has the shell carry out the default verb of `file` (a program, document or
// folder) with `parameters` (may be null) and waits for the process that
// this starts, if the shell names one. Nonzero when the shell carried the
// request out, 0 when it failed. The shell shows its own message on a
// failure (a file it cannot find, for instance), and the call returns once
// that is closed. Like every shell execution, call it on a thread where COM
// may be initialised when the file's handler is a shell extension.
int ShellExecuteAndWait(const wchar_t* file, const wchar_t* parameters, unsigned short show);

// Has the shell carry out the verb "open" on `file` with `parameters` (may
// be null) and returns at once: the result of the shell, nonzero when it
// carried the request out. The shell shows its own message on a failure.
int ShellOpen(const wchar_t* file, const wchar_t* parameters, unsigned short show);

// Ends, with exit code 0, every process other than the calling one whose
// executable file name (without its folder) contains `text`, letter case
// counting. Processes that cannot be opened for all access (another user's,
// for instance) are left alone. 0 when the list of processes cannot be
// taken or ending one of the matching processes failed, otherwise 1. An
// empty or null text ends nothing and returns 1: it would match every name.
int TerminateProcessesByName(const wchar_t* text);
