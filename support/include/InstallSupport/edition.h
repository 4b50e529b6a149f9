// SPDX-License-Identifier: MIT
// The Windows release the library runs on, the processor test and the
// registry search that the detection uses.
//
// Releases are told apart by what GetVersionExW reports to this program: a
// program whose manifest declares no release after Windows 7 (as the
// library's own programs do) sees every later desktop release as 6.2, and so
// as Windows 8.
#pragma once

#include <wchar.h>

class WindowsEdition {
public:
    // Asks the platform for the version numbers and the product type and
    // raises at most one flag; none when the release is none of these (or
    // the version cannot be read). Never fails. On the server releases 6.0
    // and 6.1 it also asks GetProductInfo and, unless that reports the HPC
    // edition, searches HKLM\SOFTWARE\Microsoft with HasSubkeyContaining in
    // the view that Is64BitProcessor selects.
    WindowsEdition();

    // 5.0.
    bool IsWindows2000() const { return windows2000_; }
    // 5.1, or 5.2 on a workstation (the x64 edition of XP).
    bool IsWindowsXP() const { return windowsXP_; }
    // 5.2 on a server.
    bool IsWindowsServer2003() const { return windowsServer2003_; }
    // 6.0 on a workstation.
    bool IsWindowsVista() const { return windowsVista_; }
    // 6.0 on a server that is not the HPC edition.
    bool IsWindowsServer2008() const { return windowsServer2008_; }
    // 6.1 on a server that is not the HPC edition.
    bool IsWindowsServer2008R2() const { return windowsServer2008R2_; }
    // 6.0 or 6.1 on a server that GetProductInfo reports as the HPC edition
    // (18), or whose HKLM\SOFTWARE\Microsoft has a subkey whose name holds
    // "HPC" in any ASCII case.
    bool IsWindowsHpcServer() const { return windowsHpcServer_; }
    // 6.1 on a workstation.
    bool IsWindows7() const { return windows7_; }
    // 6.2 on a workstation.
    bool IsWindows8() const { return windows8_; }

    // Stores in *out a new buffer from AllocateWide (released with FreeWide)
    // that holds the service pack text of the running system, empty when it
    // reports none. Reads the platform anew, not the flags. What *out held
    // before is overwritten, not released. Nothing happens when out is null;
    // *out is null when the memory for the text cannot be had.
    void GetServicePackText(wchar_t** out) const;

private:
    // In the order of the accessors above; one byte each, and nothing else.
    bool windows2000_ = false;
    bool windowsXP_ = false;
    bool windowsServer2003_ = false;
    bool windowsVista_ = false;
    bool windowsServer2008_ = false;
    bool windowsServer2008R2_ = false;
    bool windowsHpcServer_ = false;
    bool windows7_ = false;
    bool windows8_ = false;
};

static_assert(sizeof(WindowsEdition) == 9, "nine one-byte flags and nothing else");

// True when the environment variable PROCESSOR_IDENTIFIER holds "EM64T",
// "AMD64" or "Intel64" (in exactly that case); false when it holds none of
// them, is not set, or cannot be read for want of memory.
bool Is64BitProcessor();

// True when the key keyPath below HKEY_LOCAL_MACHINE already existed and one
// of its direct subkeys has a name that contains text, the case of the
// ASCII letters a to z ignored (no other letters are folded; an empty text
// is contained in every name). use64BitView searches the 64-bit view of the
// registry, also from a 32-bit process. The key is opened by a create call:
// a missing key is created, empty, and stays (the result is then false),
// where the process may create it. Registry failures give false: a key that
// cannot be opened or counted, and an enumeration that fails before a match
// is found, also when only a later index would have held it (the search
// ends there).
bool HasSubkeyContaining(const wchar_t* keyPath, const wchar_t* text, bool use64BitView);

// Copies source into destination, which has room for at least all of source
// and its terminator, with a to z raised to A to Z and every other character
// as it is. destination may be source itself.
void CopyUpperAscii(const wchar_t* source, wchar_t* destination);
