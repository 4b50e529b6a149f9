// SPDX-License-Identifier: MIT
// Reports what the layout readers see from wherever this program is placed,
// one "name=size|filled|value" line each, in UTF-8, and after each a line
// "name.boundary=" with "ok" or the faults of the size-query boundary check
// run on that reader with the value it gave.
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include <InstallSupport/layout.h>

#include "files.h"
#include "size_query.h"

namespace {
void ReportBoundary(const char* name, const SizeQuery& read, const wchar_t* value, int needed,
                    const SizeQueryProtocol& protocol)
{
    std::string verdict;
    for (const std::string& fault : SizeQueryFaults(read, value, needed, protocol)) {
        verdict += (verdict.empty() ? "" : "; ") + fault;
    }
    printf("%s.boundary=%s\n", name, verdict.empty() ? "ok" : verdict.c_str());
}

void ReportSizeQuery(const char* name, int (*read)(wchar_t*, int))
{
    const int needed = read(nullptr, 0);
    wchar_t* buffer = AllocateWide(static_cast<unsigned int>(needed));
    const int filled = read(buffer, needed);
    printf("%s=%d|%d|%s\n", name, needed, filled, Utf8(buffer).c_str());
    ReportBoundary(name, read, buffer, needed, {});
    FreeWide(&buffer);
}

void ReportSetting(const char* name, int (*read)(wchar_t**))
{
    const int needed = read(nullptr);
    wchar_t* buffer = AllocateWide(static_cast<unsigned int>(needed));
    const int filled = read(&buffer);
    printf("%s=%d|%d|%s\n", name, needed, filled, Utf8(buffer).c_str());
    ReportBoundary(name, ThroughBufferReference(read), buffer, needed, kReleaseSettingReader);
    FreeWide(&buffer);
}
}  // namespace

int main()
{
    ReportSizeQuery("module", GetModulePath);
    ReportSizeQuery("root", GetInstallRoot);
    ReportSetting("folder", GetStartMenuFolderName);
    ReportSetting("revision", GetRevisionSuffix);
    ReportSetting("local", GetLocalRevisionSuffix);
    return 0;
}
