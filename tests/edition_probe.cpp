// Reports, one "name=value" line each, what this process learns about the
// Windows release: the numbers that GetVersionExW and GetProductInfo give it
// directly, and what a WindowsEdition constructed here says (the nine
// accessors, the nine bytes of the object, the service pack text). The tests
// run copies of it under the release versions that Wine emulates. With the
// argument "balance" it also reports what a hundred detections leave behind
// in handles and heaps, for the releases whose detection the balance table
// of the tests never meets.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "balance.h"
#include "edition.h"
#include "files.h"
#include "layout.h"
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
    }
    return 0;
}
