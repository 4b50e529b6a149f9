// Reports what the layout readers see from wherever this program is placed,
// one "name=size|value" line each, in UTF-8.
#include <windows.h>

#include <stdio.h>

#include <string>

#include "layout.h"

namespace {
std::string Utf8(const wchar_t* text)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), bytes, nullptr, nullptr);
    converted.resize(converted.size() - 1);
    return converted;
}

void ReportSizeQuery(const char* name, int (*read)(wchar_t*, int))
{
    const int needed = read(nullptr, 0);
    wchar_t* buffer = AllocateWide(static_cast<unsigned int>(needed));
    const int filled = read(buffer, needed);
    printf("%s=%d|%d|%s\n", name, needed, filled, Utf8(buffer).c_str());
    FreeWide(&buffer);
}

void ReportSetting(const char* name, int (*read)(wchar_t**))
{
    const int needed = read(nullptr);
    wchar_t* buffer = AllocateWide(static_cast<unsigned int>(needed));
    const int filled = read(&buffer);
    printf("%s=%d|%d|%s\n", name, needed, filled, Utf8(buffer).c_str());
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
