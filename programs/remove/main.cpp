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

    wchar_t* releaseFolder = JoinWide(3, L"\\", folderName, L"\\");
    wchar_t* subfolder = JoinWide(2, releaseFolder, L"KZM\\");

    DeleteMenuShortcutRevision(subfolder, L"KZM");
    DeleteMenuShortcutRevision(subfolder, L"KZM Examples");
    // The product's subfolder first, so that the release's folder can go in
    // the same run.
    RemoveMenuSubfolder(subfolder);
    RemoveMenuFolder(folderName);

    FreeWide(&releaseFolder);
    FreeWide(&subfolder);
    FreeWide(&folderName);
    return 0;
}
