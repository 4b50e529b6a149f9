; A sample installer of a KZM release. It lays out the release tree with the
; two Start Menu programs four folder levels below the release root, then
; runs CreateMenuShortcuts.exe; its uninstaller runs RemoveMenuShortcuts.exe
; before the files go.
;
;   makensis -DPROGRAMS_DIR=<folder of both programs> [-DAMD64] [-DPER_USER]
;            [-DOUTFILE=<installer>] kzm.nsi
;
; makensis works in this script's folder: relative paths count from here.
; AMD64 makes a 64-bit installer, for the x86_64 programs: a 32-bit one would
; find the 32-bit Program Files folder. PER_USER makes an installer that asks
; for no elevation and installs below the user's local application data.
; Both install silently with /S; /D=<folder> (last, unquoted) sets the root.

Unicode true
!ifdef AMD64
Target amd64-unicode
!endif
!ifndef PROGRAMS_DIR
!error "Name the folder of CreateMenuShortcuts.exe and RemoveMenuShortcuts.exe with -DPROGRAMS_DIR="
!endif
!ifndef OUTFILE
!define OUTFILE "kzm-setup.exe"
!endif

Name "KZM 18.1"
OutFile "${OUTFILE}"
!ifdef PER_USER
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Quorl\Release 18"
!else
RequestExecutionLevel admin
InstallDir "$PROGRAMFILES\Quorl\Release 18"
!endif

; The programs find the release root four levels above their own folder.
!define SETUP_DIR "$INSTDIR\KZM\bin\tools\setup"

; Both programs ask for the highest available execution level. An elevated
; installer starts them with CreateProcess (ExecWait) and they run elevated
; too. A non-elevated process of an administrator cannot: CreateProcess
; fails with ERROR_ELEVATION_REQUIRED (740), so the per-user installer goes
; through ShellExecuteEx, which asks for consent where elevation is needed.
; The creator and the remover start the same way, so both get the same
; elevation and look in the same Programs folder.
!macro RunMenuProgram program
!ifdef PER_USER
    ExecShellWait "" "${SETUP_DIR}\${program}" "" SW_HIDE
!else
    ExecWait '"${SETUP_DIR}\${program}"'
!endif
!macroend

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "KZM"
    SetOutPath "$INSTDIR\commonfiles\globalsettings"
    File "release/commonfiles/globalsettings/relinfo.xml"
    SetOutPath "$INSTDIR\KZM\share\images"
    File "../../resources/kzm.ico"
    SetOutPath "$INSTDIR\KZM\examples"
    File "release/KZM/examples/README.txt"
    SetOutPath "${SETUP_DIR}"
    File "${PROGRAMS_DIR}/CreateMenuShortcuts.exe"
    File "${PROGRAMS_DIR}/RemoveMenuShortcuts.exe"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; Last, once every file is in place: the creator reads the release
    ; settings, and the links point into the tree.
    SetOutPath "$INSTDIR"
    !insertmacro RunMenuProgram CreateMenuShortcuts.exe
SectionEnd

Section "Uninstall"
    ; First, while relinfo.xml is still there: the remover finds the links
    ; by the names it derives from it.
    !insertmacro RunMenuProgram RemoveMenuShortcuts.exe
    ; File by file, and folders only once empty: whatever the user put into
    ; the release tree stays.
    Delete "${SETUP_DIR}\CreateMenuShortcuts.exe"
    Delete "${SETUP_DIR}\RemoveMenuShortcuts.exe"
    RMDir "${SETUP_DIR}"
    RMDir "$INSTDIR\KZM\bin\tools"
    RMDir "$INSTDIR\KZM\bin"
    Delete "$INSTDIR\KZM\examples\README.txt"
    RMDir "$INSTDIR\KZM\examples"
    Delete "$INSTDIR\KZM\share\images\kzm.ico"
    RMDir "$INSTDIR\KZM\share\images"
    RMDir "$INSTDIR\KZM\share"
    RMDir "$INSTDIR\KZM"
    Delete "$INSTDIR\commonfiles\globalsettings\relinfo.xml"
    RMDir "$INSTDIR\commonfiles\globalsettings"
    RMDir "$INSTDIR\commonfiles"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd
