// Runs one shortcut operation from wherever this program is placed, so that
// the readers behind it take their settings from a real release tree.
//   shortcut_probe add-revision|add-local-revision SUBFOLDER NAME
//   shortcut_probe delete-revision|delete-local-revision SUBFOLDER NAME
#include <windows.h>

#include <string>
#include <vector>

#include "processes.h"
#include "shortcuts.h"

int main()
{
    const std::vector<std::wstring> arguments = OwnArguments();
    if (arguments.size() != 4) {
        return 2;
    }
    const std::wstring& operation = arguments[1];
    const wchar_t* subfolder = arguments[2].c_str();
    const wchar_t* name = arguments[3].c_str();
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
