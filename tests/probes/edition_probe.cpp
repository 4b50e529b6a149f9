// SPDX-License-Identifier: MIT
// Reports, one "name=value" line each, what this process learns about the
// Windows release: the numbers that GetVersionExW and GetProductInfo give it
// directly, and what a WindowsEdition constructed here says (the nine
// accessors, the nine bytes of the object, the service pack text). The tests
// run copies of it under the release versions that Wine emulates. With the
// argument "balance" it also reports what a hundred detections leave behind
// in handles and heaps, for the releases whose detection the balance table
// of the tests never meets, and what a detection gives with each of its
// platform calls failed in turn (the fault-injection table of the tests
// meets only the prefix's own release, where the detection asks little).
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <InstallSupport/edition.h>
#include <InstallSupport/layout.h>

#include "balance.h"
#include "fault_injection.h"
#include "files.h"
#include "processes.h"

namespace {

std::string Digit(bool flag)
{
    return flag ? "1" : "0";
}

std::string Accessors(const WindowsEdition& edition)
{
    return Digit(edition.IsWindows2000()) + Digit(edition.IsWindowsXP()) +
           Digit(edition.IsWindowsServer2003()) + Digit(edition.IsWindowsVista()) +
           Digit(edition.IsWindowsServer2008()) + Digit(edition.IsWindowsServer2008R2()) +
           Digit(edition.IsWindowsHpcServer()) + Digit(edition.IsWindows7()) +
           Digit(edition.IsWindows8());
}

// Each byte as a digit, or '?' for a byte that is neither 0 nor 1.
std::string Bytes(const WindowsEdition& edition)
{
    unsigned char bytes[sizeof edition];
    memcpy(bytes, &edition, sizeof edition);
    std::string digits;
    for (unsigned char byte : bytes) {
        digits += byte <= 1 ? static_cast<char>('0' + byte) : '?';
    }
    return digits;
}

DWORD ProductInfoType(DWORD major, DWORD minor)
{
    DWORD type = 0;
    if (!GetProductInfo(major, minor, 0, 0, &type)) {
        return 0;
    }
    return type;
}

// The flags of one edition, in the accessors' order.
std::string OnlyFlag(int index)
{
    std::string flags(9, '0');
    flags[static_cast<size_t>(index)] = '1';
    return flags;
}

// "runs failures": each platform call of a detection failed in turn until a
// run fails none. A failure may cost the detection what it looks up, never
// its sense: the flags are the ones of a detection without a fault, none
// when the version itself cannot be read, and for the HPC edition the
// server it is built on when neither the product type nor the registry
// could tell (their failures count as "not HPC").
std::string FaultRuns(const std::string& plain)
{
    const std::string none(plain.size(), '0');
    const bool hpc = plain == OnlyFlag(6);
    int failures = 0;
    int runs = 0;
    for (int failAt = 1; failAt < 400; ++failAt, ++runs) {
        std::string flags;
        FaultRun run;
        {
            const InjectedFaults faults(failAt);
            flags = Accessors(WindowsEdition());
            run = faults.run();
        }
        if (run.failed == nullptr) {
            break;
        }
        const bool versionUnread = strcmp(run.failed, "GetVersionExW") == 0;
        const bool server = flags == OnlyFlag(4) || flags == OnlyFlag(5);
        if (flags != (versionUnread ? none : plain) && !(hpc && !versionUnread && server)) {
            ++failures;
            printf("fault=%s at %d gave %s\n", run.failed, failAt, flags.c_str());
        }
    }
    return std::to_string(runs) + " " + std::to_string(failures);
}

}  // namespace

int main()
{
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));

    const WindowsEdition edition;
    wchar_t* servicePack = nullptr;
    edition.GetServicePackText(&servicePack);

    printf("version=%lu.%lu.%u\n", version.dwMajorVersion, version.dwMinorVersion,
           static_cast<unsigned>(version.wProductType));
    printf("productinfo=%lu\n", ProductInfoType(version.dwMajorVersion, version.dwMinorVersion));
    printf("csd=%s\n", Utf8(version.szCSDVersion).c_str());
    printf("flags=%s\n", Accessors(edition).c_str());
    printf("bytes=%s\n", Bytes(edition).c_str());
    printf("servicepack=%s\n", servicePack != nullptr ? Utf8(servicePack).c_str() : "(null)");
    FreeWide(&servicePack);

    const std::vector<std::wstring> arguments = OwnArguments();
    if (arguments.size() > 1 && arguments[1] == L"balance") {
        const ResourceCount left = ResourcesLeftBehind(
            [] {
                const WindowsEdition again;
                static_cast<void>(again.IsWindowsHpcServer());
            },
            100);
        printf("balance=%lld %lld %lld\n", left.handles, left.heapBlocks, left.heapBytes);
        printf("faults=%s\n", FaultRuns(Accessors(edition)).c_str());
    }
    return 0;
}
