// CreateMenuShortcuts: adds the product's two Start Menu links. Silent; the
// command line is ignored and the exit code is always 0.
#include <windows.h>

#include "layout.h"
#include "shortcuts.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t* folderName = AllocateWide(static_cast<unsigned int>(GetStartMenuFolderName(nullptr)));
    GetStartMenuFolderName(&folderName);

    const int rootCapacity = GetInstallRoot(nullptr, 0);
    wchar_t* root = AllocateWide(static_cast<unsigned int>(rootCapacity));
    GetInstallRoot(root, rootCapacity);

    wchar_t* subfolder = JoinWide(3, L"\\", folderName, L"\\KZM\\");
    wchar_t* productFolder = JoinWide(2, root, L"\\KZM\\");
    wchar_t* iconPath = JoinWide(2, root, L"\\KZM\\share\\images\\kzm.ico");
    wchar_t* examplesFolder = JoinWide(2, productFolder, L"examples");

    // An unknown root (an executable path too long to read whole) would
    // make every path below drive-relative, and the settings unreadable.
    if (root[0] != L'\0') {
        // The working directory is stored unexpanded, for the shell to
        // resolve for whoever starts the link.
        AddMenuShortcutRevision(productFolder, L"KZM.exe", L"", iconPath, L"%HOMEDRIVE%%HOMEPATH%",
                                subfolder, L"KZM", L"Start QUORL KZM", SW_SHOWNORMAL);
        AddMenuShortcutRevision(L"", L"C:\\Windows\\explorer.exe", examplesFolder, nullptr,
                                L"%HOMEDRIVE%%HOMEPATH%", subfolder, L"KZM Examples",
                                L"Open KZM Examples Folder", SW_SHOWNORMAL);
    }

    FreeWide(&root);
    FreeWide(&subfolder);
    FreeWide(&productFolder);
    FreeWide(&iconPath);
    FreeWide(&examplesFolder);
    FreeWide(&folderName);
    return 0;
}
