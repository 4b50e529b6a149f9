// SPDX-License-Identifier: MIT
// CreateMenuShortcuts: adds the product's two Start Menu links. Silent; the
// command line is ignored and the exit code is always 0.
#include <windows.h>

#include <InstallSupport/layout.h>
#include <InstallSupport/shortcuts.h>

#include "../release_texts.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const OwnedWide folderName = ReadStartMenuFolderName();
    const OwnedWide root = ReadInstallRoot();
    if (!folderName || !root) {
        return 0;
    }
    const OwnedWide subfolder(JoinWide(3, L"\\", folderName.get(), L"\\KZM\\"));
    const OwnedWide productFolder(JoinWide(2, root.get(), L"\\KZM\\"));
    const OwnedWide iconPath(JoinWide(2, root.get(), L"\\KZM\\share\\images\\kzm.ico"));
    const OwnedWide examplesFolder(JoinWide(2, productFolder.get(), L"examples"));
    // A text that could not be joined would leave a link pointing elsewhere.
    if (!subfolder || !productFolder || !iconPath || !examplesFolder) {
        return 0;
    }
    // The working directory is stored unexpanded, for the shell to resolve
    // for whoever starts the link.
    AddMenuShortcutRevision(productFolder.get(), L"KZM.exe", L"", iconPath.get(),
                            L"%HOMEDRIVE%%HOMEPATH%", subfolder.get(), L"KZM", L"Start QUORL KZM",
                            SW_SHOWNORMAL);
    AddMenuShortcutRevision(L"", L"C:\\Windows\\explorer.exe", examplesFolder.get(), nullptr,
                            L"%HOMEDRIVE%%HOMEPATH%", subfolder.get(), L"KZM Examples",
                            L"Open KZM Examples Folder", SW_SHOWNORMAL);
    return 0;
}
