// SPDX-License-Identifier: MIT
// RemoveMenuShortcuts: deletes the product's two Start Menu links and the
// folders they leave without files. Silent; the command line is ignored and
// the exit code is always 0.
#include <windows.h>

#include <InstallSupport/layout.h>
#include <InstallSupport/shortcuts.h>

#include "../release_texts.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Without a root no settings can be read, and the default names would
    // be another release's links and folders.
    const OwnedWide folderName = ReadStartMenuFolderName();
    if (!folderName || !ReadInstallRoot()) {
        return 0;
    }
    const OwnedWide subfolder(JoinWide(3, L"\\", folderName.get(), L"\\KZM\\"));
    if (!subfolder) {
        return 0;
    }
    DeleteMenuShortcutRevision(subfolder.get(), L"KZM");
    DeleteMenuShortcutRevision(subfolder.get(), L"KZM Examples");
    // The product's subfolder first, so that the release's folder can go in
    // the same run.
    RemoveMenuSubfolder(subfolder.get());
    RemoveMenuFolder(folderName.get());
    return 0;
}
