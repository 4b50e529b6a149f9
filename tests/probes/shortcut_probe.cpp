// SPDX-License-Identifier: MIT
// Runs one shortcut operation from wherever this program is placed, so that
// the readers behind it take their settings from a real release tree.
//   shortcut_probe add-revision|add-local-revision SUBFOLDER NAME
//   shortcut_probe delete-revision|delete-local-revision SUBFOLDER NAME
//   shortcut_probe add-revision|delete-revision SUBFOLDER NAME REVISION
// With REVISION, the release settings file is rewritten to hold that
// revision just before the library opens it the second time: the settings
// an installer writes for the next release while the operation runs,
// between the revision's query and its read.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <InstallSupport/shortcuts.h>

#include "files.h"
#include "import_table.h"
#include "processes.h"

namespace {

// The redirected CreateFileW's state: a probe runs one operation.
ULONG_PTR realCreateFileW = 0;
std::string rewrittenSettings;
int settingsOpens = 0;
bool rewriting = false;

bool NamesTheSettingsFile(const wchar_t* path)
{
    const std::wstring name = path != nullptr ? path : L"";
    const std::wstring file = L"\\relinfo.xml";
    return name.size() >= file.size() &&
           name.compare(name.size() - file.size(), file.size(), file) == 0;
}

HANDLE WINAPI RewritingCreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                   LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                   HANDLE model)
{
    // The kit's own write comes back through here: it is let through.
    if (!rewriting && NamesTheSettingsFile(name) && ++settingsOpens == 2) {
        rewriting = true;
        WriteFileBytes(name, rewrittenSettings);
        rewriting = false;
    }
    return reinterpret_cast<decltype(&CreateFileW)>(realCreateFileW)(name, access, share, security,
                                                                     disposition, flags, model);
}

}  // namespace

int main()
{
    const std::vector<std::wstring> arguments = OwnArguments();
    if (arguments.size() != 4 && arguments.size() != 5) {
        return 2;
    }
    const std::wstring& operation = arguments[1];
    const wchar_t* subfolder = arguments[2].c_str();
    const wchar_t* name = arguments[3].c_str();
    std::unique_ptr<RedirectedImport> rewrite;
    if (arguments.size() == 5) {
        rewrittenSettings = SettingsContent("ignored", Utf8(arguments[4]));
        rewrite = std::make_unique<RedirectedImport>(
            "CreateFileW", reinterpret_cast<ULONG_PTR>(&RewritingCreateFileW));
        if (!rewrite->active()) {
            return 3;
        }
        realCreateFileW = rewrite->original();
    }
    if (operation == L"add-revision") {
        return AddMenuShortcutRevision(L"C:\\R\\", L"probe.exe", L"", nullptr, L"", subfolder, name,
                                       L"probe", SW_SHOWNORMAL);
    }
    if (operation == L"add-local-revision") {
        return AddMenuShortcutLocalRevision(L"C:\\R\\", L"probe.exe", L"", nullptr, L"", subfolder,
                                            name, L"probe", SW_SHOWNORMAL);
    }
    if (operation == L"delete-revision") {
        return DeleteMenuShortcutRevision(subfolder, name);
    }
    if (operation == L"delete-local-revision") {
        return DeleteMenuShortcutLocalRevision(subfolder, name);
    }
    return 2;
}
