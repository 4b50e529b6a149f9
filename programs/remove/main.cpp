// RemoveMenuShortcuts: deletes the product's two Start Menu links and the
// folders they leave without files. Silent; the command line is ignored and
// the exit code is always 0.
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

    wchar_t* releaseFolder = JoinWide(3, L"\\", folderName, L"\\");
    wchar_t* subfolder = JoinWide(2, releaseFolder, L"KZM\\");

    // Without a root (an executable path too long to read whole) no
    // settings can be read, and the default names would be another
    // release's links and folders.
    if (root[0] != L'\0') {
        DeleteMenuShortcutRevision(subfolder, L"KZM");
        DeleteMenuShortcutRevision(subfolder, L"KZM Examples");
        // The product's subfolder first, so that the release's folder can go
        // in the same run.
        RemoveMenuSubfolder(subfolder);
        RemoveMenuFolder(folderName);
    }

    FreeWide(&releaseFolder);
    FreeWide(&subfolder);
    FreeWide(&root);
    FreeWide(&folderName);
    return 0;
}
