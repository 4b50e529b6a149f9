// SPDX-License-Identifier: MIT
// A directory open to every user of the machine.
#pragma once

#include <wchar.h>

// Creates the directory at `path` (passed to the platform as it stands; one
// level, so its parent must exist) with an access list of one entry: the
// group Everyone (S-1-1-0) may read, write, execute, delete, and change the
// access list (mask 0xE0071FFF; not take ownership), in it and in every
// folder created below it later; files below it get no entry from it. The
// descriptor names no owner, group or audit list. An existing directory is
// left as it was; when any step fails, nothing is created. The result is 0
// in every case: a caller who needs to know tests for the directory.
//
// Any user may then change what the directory holds and its access list:
// nothing that an elevated process runs or loads belongs in it.
int CreateSharedDirectory(const wchar_t* path);
