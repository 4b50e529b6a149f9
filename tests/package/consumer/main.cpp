// SPDX-License-Identifier: MIT
// Calls the library as another project's program does, through the package
// alone. Each call reaches one of the import libraries that the package
// brings (shell32, ole32, oleaut32, uuid, shlwapi, advapi32). The runtime's
// process header, directly and through the threading header, stands beside
// the library's own process.h, which must not hide it. Prints each failed
// check; the exit code is their number. Built by CMake (the package, or the
// sources as a subproject) and by a plain compiler line from pkg-config.
#include <windows.h>

#include <process.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <thread>

#include <InstallSupport/layout.h>
#include <InstallSupport/process.h>
#include <InstallSupport/shortcuts.h>
#include <InstallSupport/version.h>

static_assert(INSTALLSUPPORT_VERSION_MAJOR == 1, "the package found is of major version 1");

namespace {

struct Checks {
    int failed = 0;

    void Expect(bool ok, const char* what)
    {
        if (!ok) {
            ++failed;
            fprintf(stderr, "failed: %s\n", what);
        }
    }
};

bool EndsWith(const wchar_t* text, const wchar_t* tail)
{
    const size_t length = wcslen(text);
    const size_t tailLength = wcslen(tail);
    return length >= tailLength && _wcsicmp(text + length - tailLength, tail) == 0;
}

}  // namespace

int main()
{
    Checks checks;

    checks.Expect(strcmp(INSTALLSUPPORT_VERSION_STRING, PACKAGE_VERSION) == 0,
                  "version.h names the version of the package found");
    checks.Expect(_getpid() == static_cast<int>(GetCurrentProcessId()),
                  "the runtime's _getpid beside the library's process header");
    checks.Expect(std::thread::hardware_concurrency() > 0, "the runtime's threading header");
#if defined(EXPECTED_LIBRARY)
    if (strcmp(LINKED_LIBRARY, EXPECTED_LIBRARY) != 0) {
        fprintf(stderr, "linked %s, not %s\n", LINKED_LIBRARY, EXPECTED_LIBRARY);
    }
    checks.Expect(strcmp(LINKED_LIBRARY, EXPECTED_LIBRARY) == 0,
                  "the configuration links the library of its own configuration");
#endif

    wchar_t* joined = JoinWide(3, L"C:\\Quorl", L"\\", L"KZM");
    checks.Expect(joined != nullptr && wcscmp(joined, L"C:\\Quorl\\KZM") == 0, "JoinWide");
    FreeWide(&joined);
    checks.Expect(joined == nullptr, "FreeWide sets the pointer to null");

    const int moduleCapacity = GetModulePath(nullptr, 0);
    wchar_t* module = AllocateWide(static_cast<unsigned int>(moduleCapacity));
    checks.Expect(GetModulePath(module, moduleCapacity) == 0 && EndsWith(module, L"\\consumer.exe"),
                  "GetModulePath names this program");
    checks.Expect(PathExists(module) == 1, "PathExists finds this program");

    // The administrator test and the shell's special folders.
    const int programsCapacity = GetProgramsFolder(nullptr, 0);
    wchar_t* programs = AllocateWide(static_cast<unsigned int>(programsCapacity));
    checks.Expect(GetProgramsFolder(programs, programsCapacity) == 0 && PathExists(programs) == 1,
                  "GetProgramsFolder names an existing folder");
    FreeWide(&programs);

    // The shell link object, through COM.
    wchar_t temp[MAX_PATH + 1] = L"";
    checks.Expect(GetTempPathW(MAX_PATH + 1, temp) != 0, "GetTempPathW");
    // A name of this process's own: the consumers of both toolchains run
    // side by side in one prefix, and one would delete the other's link.
    wchar_t name[64] = L"";
    swprintf(name, 64, L"link %lu.lnk", GetCurrentProcessId());
    wchar_t* link = JoinWide(3, temp, L"InstallSupport consumer ", name);
    checks.Expect(WriteShellLink(link, L"C:\\Windows\\explorer.exe", temp, L"%HOMEDRIVE%%HOMEPATH%",
                                 L"Open the temporary folder", L"", 0, SW_SHOWNORMAL) == 0 &&
                      PathExists(link) == 1,
                  "WriteShellLink saves a link");
    checks.Expect(DeleteLinkFile(link) == 0 && PathExists(link) == 0, "DeleteLinkFile deletes it");
    FreeWide(&link);
    FreeWide(&module);

    if (checks.failed == 0) {
        puts("the installed package works");
    }
    return checks.failed;
}
