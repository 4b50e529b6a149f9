// Runs one shortcut operation from wherever this program is placed, so that
// the readers behind it take their settings from a real release tree.
//   shortcut_probe add-revision|add-local-revision SUBFOLDER NAME
//   shortcut_probe delete-revision|delete-local-revision SUBFOLDER NAME
#include <windows.h>
#include <shellapi.h>

#include <wchar.h>

#include "shortcuts.h"

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 4) {
        return 2;
    }
    const wchar_t* operation = arguments[1];
    const wchar_t* subfolder = arguments[2];
    const wchar_t* name = arguments[3];
    int result = 0;
    if (wcscmp(operation, L"add-revision") == 0) {
        result = AddMenuShortcutRevision(L"C:\\R\\", L"probe.exe", L"", nullptr, L"", subfolder, name,
                                         L"probe", SW_SHOWNORMAL);
    } else if (wcscmp(operation, L"add-local-revision") == 0) {
        result = AddMenuShortcutLocalRevision(L"C:\\R\\", L"probe.exe", L"", nullptr, L"", subfolder,
                                              name, L"probe", SW_SHOWNORMAL);
    } else if (wcscmp(operation, L"delete-revision") == 0) {
        result = DeleteMenuShortcutRevision(subfolder, name);
    } else if (wcscmp(operation, L"delete-local-revision") == 0) {
        result = DeleteMenuShortcutLocalRevision(subfolder, name);
    } else {
        result = 2;
    }
    LocalFree(arguments);
    return result;
}
