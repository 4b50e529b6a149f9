; SPDX-License-Identifier: MIT
; A sample installer of a KZM release. It lays out the release tree with the
; two Start Menu programs four folder levels below the release root, then
; runs CreateMenuShortcuts.exe; its uninstaller runs RemoveMenuShortcuts.exe
; before the files go. One installer serves both ways of installing:
;
;   makensis -DPROGRAMS_DIR=<folder of both programs> [-DAMD64]
;            [-DVERSION=<major.minor>] [-DRELINFO=<relinfo.xml>]
;            [-DOUTFILE=<installer>] [-DSIGN=<signing command>] kzm.nsi
;
;   kzm-setup.exe /S /ALLUSERS [/LOG=<file>] [/D=<root>]     for all users (elevated)
;   kzm-setup.exe /S /CURRENTUSER [/LOG=<file>] [/D=<root>]  for the current user
;
; makensis works in this script's folder: relative paths count from here.
; AMD64 makes a 64-bit installer, for the x86_64 programs: a 32-bit one would
; find the 32-bit Program Files folder. VERSION (18.1 unless given) and the
; revision in RELINFO go together: the links carry the revision, the
; Add/Remove Programs entry the version. /D=<folder> (last, unquoted) sets
; the root; without it the installer takes the installed release's folder,
; or else the mode's default. An installer finds a release 18 installed in
; either mode and runs its uninstaller first. SIGN is a command that signs
; the file named after it in place; the installer and the uninstaller that
; it writes are both signed with it.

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
!ifndef VERSION
!define VERSION "18.1"
!endif
!ifndef RELINFO
!define RELINFO "../release/commonfiles/globalsettings/relinfo.xml"
!endif
!ifdef SIGN
!finalize '${SIGN} "%1"' = 0
!uninstfinalize '${SIGN} "%1"' = 0
!endif

Name "KZM ${VERSION}"
OutFile "${OUTFILE}"

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "KZM"
VIAddVersionKey "CompanyName" "QUORL"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "KZM ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "Copyright QUORL"

; Every release 18 shares the root and this entry, so a newer one replaces
; an older one rather than standing beside it. MultiUser reads the entry's
; InstallLocation from HKLM or HKCU: the installer takes the folder from it,
; and an installer or uninstaller started without /ALLUSERS or /CURRENTUSER
; takes the mode of the release installed.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorl KZM 18"
; Highest: Windows starts the installer elevated for an administrator,
; whichever mode the command line asks for, and as it is for anybody else.
; The programs choose the Programs folder by that elevation, so an
; administrator's install for the current user gets its links in the common
; Programs folder (and its remover, started the same way, removes them from
; there); only a user who is no administrator gets them in the user's own.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "Quorl\Release 18"
!ifdef AMD64
!define MULTIUSER_USE_PROGRAMFILES64
!endif
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include LogicLib.nsh
!include FileFunc.nsh

; The programs find the release root four levels above their own folder.
!define SETUP_DIR "$INSTDIR\KZM\bin\tools\setup"
; The quiet uninstall command's copy of the uninstaller, in the temporary
; folder.
!define QUIET_UNINSTALLER "kzm-18-uninstall.exe"

; Exit codes besides NSIS's own (1 cancelled, 2 aborted): the files are in
; place but the Start Menu entries could not be made (or removed); and
; ERROR_ELEVATION_REQUIRED, a silent run for all users by an account without
; the rights for it, or an install for the current user that finds a
; release for all users that it may not remove. An uninstaller started
; without _?= hands its run to a copy of itself in the temporary folder and
; ends with 0 at once, so its code reaches only a caller that passes _?=, as
; the entry's quiet command does.
!define EXIT_MENU_PROGRAM_FAILED 3
!define EXIT_ELEVATION_REQUIRED 740

; Both programs ask for the highest available execution level. An elevated
; installer starts them with CreateProcess (ExecWait) and they run elevated
; too. A non-elevated process of an administrator cannot: CreateProcess
; fails with ERROR_ELEVATION_REQUIRED (740), so for the current user the
; installer goes through ShellExecuteEx (ExecShellWait), which asks for
; consent where elevation is needed. Whatever runs one of the programs
; starts the same way in a mode, the older release's uninstaller too, so
; that the creator and the remover get the same elevation and look in the
; same Programs folder. Both set the error flag when the program could not
; be started, and only then.
!macro StartInMode mode program parameters
    ClearErrors
    ${If} ${mode} == "AllUsers"
        ExecWait '"${program}" ${parameters}'
    ${Else}
        ExecShellWait "" "${program}" "${parameters}" SW_HIDE
    ${EndIf}
!macroend
!define StartInModesWay `!insertmacro StartInMode $MultiUser.InstallMode`

; A silent run shows nothing and NSIS keeps its details only in the window,
; so every line that says why a run did not do all it should goes to a log
; file too: /LOG=<file>, else kzm-setup.log (kzm-uninstall.log for the
; uninstaller) in the temporary folder. Each run starts it anew.
Var LogFile
!macro OpenLog default
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/LOG=" $LogFile
    ${If} ${Errors}
    ${OrIf} $LogFile == ""
        StrCpy $LogFile "$TEMP\${default}"
    ${EndIf}
    FileOpen $R1 $LogFile w
    FileWrite $R1 "KZM ${VERSION}: $CMDLINE$\r$\n"
    FileClose $R1
!macroend
!macro Log text
    DetailPrint "${text}"
    Push $R9
    FileOpen $R9 $LogFile a
    FileSeek $R9 0 END
    FileWrite $R9 "${text}$\r$\n"
    FileClose $R9
    Pop $R9
!macroend
!define Log `!insertmacro Log`

; The programs end with 0 whatever they did, so the error flag is all there
; is to see. A release without its Start Menu entries is still installed:
; undoing the files would not help whoever has to find out why the program
; did not start, so the run goes on, says so in its log and ends with
; EXIT_MENU_PROGRAM_FAILED for the caller of a silent install.
!macro RunMenuProgram program
    ${StartInModesWay} "${SETUP_DIR}\${program}" ""
    ${If} ${Errors}
        ${Log} "${program} could not be started from ${SETUP_DIR}; the Start Menu entries are not up to date."
        SetErrorLevel ${EXIT_MENU_PROGRAM_FAILED}
    ${EndIf}
!macroend

; The release folder's parent goes too once empty, but only the maker's
; folder of the default layout: a folder the user named in /D= may be
; theirs, empty or not.
!macro RemoveMakersFolder root
    ${GetParent} "${root}" $R0
    ${GetFileName} $R0 $R1
    ${If} $R1 == "Quorl"
        RMDir $R0
    ${EndIf}
!macroend

; MultiUser answers /ALLUSERS without the rights for it with a message box,
; which nobody answers in a silent run: such a run ends at once instead,
; with an exit code that says what it lacked.
!macro RefuseSilentAllUsersWithoutRights
    ${If} ${Silent}
        ${GetParameters} $R0
        ClearErrors
        ${GetOptions} $R0 "/ALLUSERS" $R1
        ${IfNot} ${Errors}
            UserInfo::GetAccountType
            Pop $R1
            ${If} $R1 != "Admin"
            ${AndIf} $R1 != "Power"
                ${Log} "Installing or removing for all users needs an administrator's elevation."
                SetErrorLevel ${EXIT_ELEVATION_REQUIRED}
                Quit
            ${EndIf}
        ${EndIf}
    ${EndIf}
!macroend

; The copy that the quiet command runs from the temporary folder cannot
; delete itself either: it goes at the next restart, as NSIS's own copy
; does (where the restart's list needs rights this run lacks, with the
; folder's next clean-up).
!macro RemoveOwnFile
    Delete "$INSTDIR\uninstall.exe"
    ${If} $EXEPATH != "$INSTDIR\uninstall.exe"
        Delete /REBOOTOK $EXEPATH
    ${EndIf}
!macroend

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    !insertmacro OpenLog "kzm-setup.log"
    !insertmacro RefuseSilentAllUsersWithoutRights
    ; MultiUser puts the mode's default in place of a folder given with /D=:
    ; the one given counts.
    StrCpy $0 $INSTDIR
    !insertmacro MULTIUSER_INIT
    ${If} $0 != ""
        StrCpy $INSTDIR $0
    ${EndIf}
FunctionEnd

Function un.onInit
    !insertmacro OpenLog "kzm-uninstall.log"
    !insertmacro RefuseSilentAllUsersWithoutRights
    ; The tree to remove is the one the uninstaller stands in (or that _?=
    ; names), not whichever the registry names last.
    StrCpy $0 $INSTDIR
    !insertmacro MULTIUSER_UNINIT
    StrCpy $INSTDIR $0
FunctionEnd

; An older release 18 goes first, by its own uninstaller: its remover knows
; the names of its links from its own relinfo.xml, which the new one is
; about to replace. _?= keeps the uninstaller in its folder, so that the
; wait covers the whole removal, and points it at the installed tree, which
; is not $INSTDIR when /D= moved the new release elsewhere. Nothing is
; changed yet, so an older release that could not be removed stops the
; install: over it, its links would stay for good. A release of the other
; mode goes too (both share the links' names), started in its own mode's
; way; one for all users needs rights that an install for the current user
; may lack, and then the install stops before anything changes.
!macro RemoveReleaseIn root mode
    ReadRegStr $0 ${root} "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        ${Log} "Removing the release installed for ${mode} in $0"
        !insertmacro StartInMode ${mode} "$0\uninstall.exe" "/S /${mode} _?=$0"
        ${If} ${Errors}
            ${Log} "The uninstaller of the release installed in $0 could not be started."
            Abort
        ${EndIf}
        ; It deletes the entry last, so an entry still there is a removal
        ; that did not finish.
        ReadRegStr $1 ${root} "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $1 != ""
            ${Log} "The release installed in $0 was not removed."
            Abort
        ${EndIf}
        ; An older uninstaller run in place leaves itself behind.
        Delete "$0\uninstall.exe"
        RMDir "$0"
        !insertmacro RemoveMakersFolder "$0"
    ${EndIf}
!macroend

Function RefuseAllUsersReleaseWithoutRights
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
    ${OrIf} $MultiUser.InstallMode == "AllUsers"
        Return
    ${EndIf}
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 != "Admin"
    ${AndIf} $1 != "Power"
        ${Log} "KZM is installed for all users in $0; only an administrator can remove it before this install for the current user."
        MessageBox MB_ICONSTOP "KZM is installed for all users in $0. Ask an administrator to remove it first." /SD IDOK
        SetErrorLevel ${EXIT_ELEVATION_REQUIRED}
        Quit
    ${EndIf}
FunctionEnd

Function RemoveInstalledReleases
    Call RefuseAllUsersReleaseWithoutRights
    !insertmacro RemoveReleaseIn HKLM AllUsers
    !insertmacro RemoveReleaseIn HKCU CurrentUser
FunctionEnd

Function WriteUninstallEntry
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "KZM ${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "QUORL"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\KZM\share\images\kzm.ico"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    ; With the mode, so that the uninstaller looks in the entry's own
    ; registry root and starts the remover as the creator was started.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
        '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
    ; Deployment tools run the quiet command, wait for it and go on with
    ; the next release. Started from its own folder, an uninstaller hands
    ; its run to a copy of itself and ends at once; run in place with _?=,
    ; it cannot delete its own file, which a running program holds. So the
    ; command copies it to the temporary folder and runs the copy there in
    ; place of the tree (_?=, last and unquoted): it ends when everything is
    ; gone, with the uninstaller's exit code.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
        '"$SYSDIR\cmd.exe" /d /c "copy /y "$INSTDIR\uninstall.exe" "%TEMP%\${QUIET_UNINSTALLER}" >nul && "%TEMP%\${QUIET_UNINSTALLER}" /$MultiUser.InstallMode /S _?=$INSTDIR"'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, as Add/Remove Programs reads it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
FunctionEnd

Section "KZM"
    Call RemoveInstalledReleases
    SetOutPath "$INSTDIR\commonfiles\globalsettings"
    File "/oname=relinfo.xml" "${RELINFO}"
    SetOutPath "$INSTDIR\KZM\share\images"
    File "../release/KZM/share/images/kzm.ico"
    SetOutPath "$INSTDIR\KZM\examples"
    File "../release/KZM/examples/README.txt"
    SetOutPath "${SETUP_DIR}"
    File "${PROGRAMS_DIR}/CreateMenuShortcuts.exe"
    File "${PROGRAMS_DIR}/RemoveMenuShortcuts.exe"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    Call WriteUninstallEntry
    ; Last, once every file is in place: the creator reads the release
    ; settings, and the links point into the tree.
    SetOutPath "$INSTDIR"
    !insertmacro RunMenuProgram CreateMenuShortcuts.exe
SectionEnd

Section "Uninstall"
    ; First, while relinfo.xml is still there: the remover finds the links
    ; by the names it derives from it. The files go whatever it did: the
    ; user asked for the release to go.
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
    !insertmacro RemoveOwnFile
    RMDir "$INSTDIR"
    !insertmacro RemoveMakersFolder "$INSTDIR"
    ; Last, so that a removal cut short stays listed; and only the entry of
    ; this tree, not one that another copy of the release wrote since.
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ${EndIf}
SectionEnd
