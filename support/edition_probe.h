// SPDX-License-Identifier: MIT
// The decision behind WindowsEdition, apart from the platform it asks. The
// constructor hands it a probe that asks the platform; the tests hand it one
// that answers from a table and records every question, so that each row of
// the decision, the HPC editions that no test machine runs included, is
// checked together with what it asked and what it left unasked.
#pragma once

#include <windows.h>

namespace installsupport::internal {

// The flags of WindowsEdition in the order the object holds them.
enum class EditionFlag {
    Windows2000,
    WindowsXP,
    WindowsServer2003,
    WindowsVista,
    WindowsServer2008,
    WindowsServer2008R2,
    WindowsHpcServer,
    Windows7,
    Windows8,
    None
};

// The platform's questions, in the order the decision may ask them. Never
// deleted through this interface: a probe lives on its caller's stack.
class EditionProbe {
public:
    // GetVersionExW on a record that the decision has zeroed and sized; its
    // result is not looked at, since a failure leaves the record zero.
    virtual void ReadVersion(OSVERSIONINFOEXW& record) = 0;
    // GetProductInfo, looked up at run time. Where the platform has none,
    // *productType stays as the decision set it.
    virtual void ReadProductInfo(DWORD major, DWORD minor, DWORD servicePackMajor,
                                 DWORD servicePackMinor, DWORD* productType) = 0;
    virtual bool Is64BitProcessor() = 0;
    virtual bool HasSubkeyContaining(const wchar_t* keyPath, const wchar_t* text,
                                     bool use64BitView) = 0;

protected:
    EditionProbe() = default;
    EditionProbe(const EditionProbe&) = default;
    EditionProbe& operator=(const EditionProbe&) = default;
    ~EditionProbe() = default;
};

// The one flag that the answers of `probe` select, or None. Asks for the
// version first; GetProductInfo only on the server releases 6.0 and 6.1;
// the processor test and the registry search only when GetProductInfo did
// not report the HPC edition.
EditionFlag DecideEdition(EditionProbe& probe);

}  // namespace installsupport::internal
