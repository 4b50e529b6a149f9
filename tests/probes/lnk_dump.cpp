// SPDX-License-Identifier: MIT
// lnk_dump PATH...: shows what a shell link holds, as the file format reader
// sees it, and whether the shell link object reads the same.
#include <windows.h>

#include <string>
#include <vector>

#include "files.h"
#include "links.h"
#include "processes.h"
#include "start_menu.h"

namespace {

void Write(const std::wstring& text)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    // Pipes and files get UTF-8 with bare line feeds, whatever the code page.
    const std::string bytes = Utf8(text);
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// A field whose flag is clear is absent, which is not the same as empty.
std::wstring Stored(const LinkFields& link, unsigned flag, const std::wstring& text)
{
    return (link.linkFlags & flag) ? Quoted(text) : L"(not stored)";
}

std::wstring ShowCommandText(int value)
{
    const wchar_t* name = value == SW_SHOWNORMAL        ? L" (normal)"
                          : value == SW_SHOWMAXIMIZED   ? L" (maximized)"
                          : value == SW_SHOWMINNOACTIVE ? L" (minimized, not activated)"
                                                        : L"";
    return std::to_wstring(value) + name;
}

// False when the file cannot be read as a link.
bool Dump(const std::wstring& path)
{
    std::wstring text = path + L"\n";
    const LinkFields file = ReadLinkFile(path);
    if (!file.readOk) {
        Write(text + L"  unreadable: " + Wide(file.error) + L"\n\n");
        return false;
    }
    text += L"  target:            " + Quoted(file.target) + L"\n";
    if (!file.idListPath.empty() && file.idListPath != file.target) {
        text += L"  ID list names:     " + Quoted(file.idListPath) + L"\n";
    }
    if (!file.environmentTarget.empty()) {
        text += L"  target (env):      " + Quoted(file.environmentTarget) + L"\n";
    }
    text += L"  arguments:         " + Stored(file, kHasArguments, file.arguments) + L"\n";
    text += L"  working directory: " + Stored(file, kHasWorkingDir, file.workingDirectory) + L"\n";
    text += L"  description:       " + Stored(file, kHasName, file.description) + L"\n";
    text += L"  icon:              " + Stored(file, kHasIconLocation, file.iconLocation) +
            L", index " + std::to_wstring(file.iconIndex) + L"\n";
    text += L"  show command:      " + ShowCommandText(file.showCommand) + L"\n";

    const LinkFields shell = ReadLinkThroughShell(path);
    const std::vector<std::string> differing = DifferingFields(file, shell);
    if (differing.empty()) {
        text += L"  shell link object: reads the same\n";
    } else {
        text += L"  shell link object: differs in";
        for (const std::string& name : differing) {
            text += L" " + Wide(name);
        }
        text += L"\n";
        if (shell.readOk && shell.target != file.target) {
            text += L"    shell target:    " + Quoted(shell.target) + L"\n";
        }
        if (shell.readOk && shell.showCommand != file.showCommand && RunningOnWine()) {
            text += L"    (Wine's shell link object does not load the show command)\n";
        }
    }
    Write(text + L"\n");
    return true;
}

}  // namespace

int main()
{
    const std::vector<std::wstring> arguments = OwnArguments();
    if (arguments.size() < 2) {
        Write(L"usage: lnk_dump PATH...\n");
        return 2;
    }
    bool allRead = true;
    for (size_t i = 1; i < arguments.size(); ++i) {
        allRead = Dump(arguments[i]) && allRead;
    }
    return allRead ? 0 : 1;
}
