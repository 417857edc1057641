; The Windows installer, Tessellink-<version>-setup.exe. scripts/windows builds it with makensis:
;
;   makensis -DVERSION=1.0.0 -DFILES=files.nsh -DOUTFILE=setup.exe -DSOURCE=REPOSITORY \
;            tessellink.nsi
;
; FILES defines the macros InstallFiles and UninstallFiles, which put every file of the
; installation in place and take every one of them away again.
;
; Run as it comes, it installs for the current user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Tessellink; run as administrator, for all users into Program Files.
; /CurrentUser and /AllUsers choose, /S installs silently, /D=FOLDER (the last option) chooses
; the folder. It adds a Start menu
; shortcut, "Open with Tessellink" for .flv files and the entry in Apps & Features, and its
; uninstaller takes all of it away again. The user's settings, which the program keeps in the
; registry, stay.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
ManifestLongPathAware true

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh
!include ${FILES}

!define PRODUCT "Tessellink"
!define PUBLISHER "Marrowind"
!define PROGRAM "tessellink.exe"
!define PROG_ID "Tessellink.flv"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessellink"
!define SETUP_NEEDS_ADMINISTRATOR \
    "To install ${PRODUCT} for all users, run its setup as administrator."
!define UNINSTALL_NEEDS_ADMINISTRATOR \
    "${PRODUCT} was installed for all users: run its uninstaller as administrator."

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" \
    "Copyright (C) 2026 Tessellink developers. GNU GPL version 3 or later."

!define MUI_ICON "${SOURCE}/app/windows/tessellink.ico"
!define MUI_UNICON "${SOURCE}/app/windows/tessellink.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!insertmacro MUI_PAGE_LICENSE "${SOURCE}/LICENSE"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Whom the installation is for: "all" users or the "current" one, as SetShellVarContext takes
; it; the registry root follows it.
Var users

; Whether this program runs with administrator rights (elevated): 1 or 0 in $R0.
!macro IsElevated
    StrCpy $R0 0
    System::Call 'advapi32::OpenProcessToken(p -1, i 0x8, *p .R1) i .R2'
    ${If} $R2 <> 0
        ; TokenElevation
        System::Call 'advapi32::GetTokenInformation(p R1, i 20, *i .R3, i 4, *i .R4) i .R2'
        ${If} $R2 <> 0
            StrCpy $R0 $R3
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p R1)'
    ${EndIf}
!macroend

!macro UseUsers WHOM
    StrCpy $users ${WHOM}
    SetShellVarContext ${WHOM}
!macroend

; Writes the registry values of the installation under HKLM (all users) or HKCU.
!macro WriteKeys ROOT
    ; The file type, and the program as one that opens it: "Open with Tessellink" offers
    ; it without taking .flv away from the program the user chose.
    WriteRegStr ${ROOT} "Software\Classes\${PROG_ID}" "" "FLV video"
    WriteRegStr ${ROOT} "Software\Classes\${PROG_ID}\DefaultIcon" "" "$INSTDIR\${PROGRAM},0"
    WriteRegStr ${ROOT} "Software\Classes\${PROG_ID}\shell\open" "FriendlyAppName" "${PRODUCT}"
    WriteRegStr ${ROOT} "Software\Classes\${PROG_ID}\shell\open\command" "" \
        '"$INSTDIR\${PROGRAM}" "%1"'
    WriteRegStr ${ROOT} "Software\Classes\.flv\OpenWithProgids" "${PROG_ID}" ""
    WriteRegStr ${ROOT} "Software\Classes\Applications\${PROGRAM}" "FriendlyAppName" "${PRODUCT}"
    WriteRegStr ${ROOT} "Software\Classes\Applications\${PROGRAM}\SupportedTypes" ".flv" ""
    WriteRegStr ${ROOT} "Software\Classes\Applications\${PROGRAM}\shell\open\command" "" \
        '"$INSTDIR\${PROGRAM}" "%1"'

    ; Apps & Features.
    WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
    WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
    WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "EstimatedSize" $1
!macroend

; Deletes KEY when it holds neither values nor keys: .flv and its OpenWithProgids may hold
; other programs' values, which DeleteRegKey /ifempty would take with it.
!macro DeleteKeyIfEmpty ROOT KEY
    EnumRegValue $1 ${ROOT} "${KEY}" 0
    EnumRegKey $2 ${ROOT} "${KEY}" 0
    ${If} "$1$2" == ""
        DeleteRegKey ${ROOT} "${KEY}"
    ${EndIf}
!macroend

!macro DeleteKeys ROOT
    DeleteRegKey ${ROOT} "Software\Classes\${PROG_ID}"
    DeleteRegValue ${ROOT} "Software\Classes\.flv\OpenWithProgids" "${PROG_ID}"
    !insertmacro DeleteKeyIfEmpty ${ROOT} "Software\Classes\.flv\OpenWithProgids"
    !insertmacro DeleteKeyIfEmpty ${ROOT} "Software\Classes\.flv"
    DeleteRegKey ${ROOT} "Software\Classes\Applications\${PROGRAM}"
    DeleteRegKey ${ROOT} "${UNINSTALL_KEY}"
!macroend

; For all users when run as administrator, otherwise for the user who runs it; /AllUsers and
; /CurrentUser choose.
Function .onInit
    !insertmacro IsElevated
    ${GetParameters} $R1
    ClearErrors
    ${GetOptions} $R1 "/CurrentUser" $R2
    ${IfNot} ${Errors}
        !insertmacro UseUsers current
    ${Else}
        ClearErrors
        ${GetOptions} $R1 "/AllUsers" $R2
        ${If} ${Errors}
        ${AndIf} $R0 == 0
            !insertmacro UseUsers current
        ${ElseIf} $R0 == 1
            !insertmacro UseUsers all
        ${Else}
            MessageBox MB_ICONSTOP "${SETUP_NEEDS_ADMINISTRATOR}" /SD IDOK
            Abort
        ${EndIf}
    ${EndIf}
    ; /D= has set the folder already when given.
    ${If} $INSTDIR == ""
        ${If} $users == "all"
            StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
        ${Else}
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
        ${EndIf}
    ${EndIf}
FunctionEnd

Section
    !insertmacro InstallFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}"
    ${If} $users == "all"
        !insertmacro WriteKeys HKLM
    ${Else}
        !insertmacro WriteKeys HKCU
    ${EndIf}
    ; Explorer reads the file types again.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; The installation is for all users when its entry in Apps & Features is the machine's, and an
; administrator only takes it away.
Function un.onInit
    ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R1 != $INSTDIR
        !insertmacro UseUsers current
        Return
    ${EndIf}
    !insertmacro IsElevated
    ${If} $R0 == 0
        MessageBox MB_ICONSTOP "${UNINSTALL_NEEDS_ADMINISTRATOR}" /SD IDOK
        Abort
    ${EndIf}
    !insertmacro UseUsers all
FunctionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    ${If} $users == "all"
        !insertmacro DeleteKeys HKLM
    ${Else}
        !insertmacro DeleteKeys HKCU
    ${EndIf}
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
    !insertmacro UninstallFiles
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ; The window's own folder for this user, when no join runs there: what a join leaves is the
    ; merge script's small sign of success. The settings in the registry stay.
    SetShellVarContext current
    StrCpy $R1 "$LOCALAPPDATA\${PRODUCT}"
    ${IfNot} ${FileExists} "$R1\1.flv"
    ${AndIfNot} ${FileExists} "$R1\2.flv"
    ${AndIfNot} ${FileExists} "$R1\merge.flv"
        Delete "$R1\temp.flv"
        RMDir "$R1"
    ${EndIf}
SectionEnd
