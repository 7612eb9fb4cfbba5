; The Windows installer: per user, no administrator prompt, into the user's
; programs folder, where the Profiles folder and drelmark.ini beside the
; programs stay the user's to edit.
;
;   makensis -DVERSION=1.0.0 -DSTAGE=folder -DICON=aaaa.ico -DSIZE_KB=n -DOUTFILE=setup.exe drelmark.nsi
;
; STAGE holds what is installed (scripts/windows/make-package.sh makes it): the
; programs, libsndfile's DLL, sox\, licences\, Profiles\ and drelmark.ini. Silent: setup.exe /S [/D=folder].

; The programs are 64-bit; so is the installer (Wine here runs 64-bit only).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"

!define NAME "Drelmark"
!define PUBLISHER "Ambrel's Tonmerk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Drelmark"
!define WAV_VERB_KEY "Software\Classes\SystemFileAssociations\.wav\shell\Drelmark"
!define APPLICATION_KEY "Software\Classes\Applications\drelmark.exe"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
; An upgrade goes where the last install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${NAME} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\drelmark.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${NAME}"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\licences\Drelmark.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Drelmark"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    SetOverwrite on
    File "${STAGE}\drelmark.exe"
    File "${STAGE}\drelmark-cli.exe"
    File "${STAGE}\libsndfile.dll"
    File /r "${STAGE}\sox"
    File /r "${STAGE}\licences"

    ; The profiles and the settings file are the user's: a reinstall or an
    ; upgrade adds what is missing and never replaces a file that is there.
    SetOverwrite off
    File "${STAGE}\drelmark.ini"
    File /r "${STAGE}\Profiles"
    SetOverwrite on

    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\drelmark.exe" "" "$INSTDIR\drelmark.exe" 0

    ; "Open with Drelmark" on a WAV file, and Drelmark in its Open with list.
    WriteRegStr HKCU "${WAV_VERB_KEY}" "" "Open with ${NAME}"
    WriteRegStr HKCU "${WAV_VERB_KEY}" "Icon" "$INSTDIR\drelmark.exe,0"
    WriteRegStr HKCU "${WAV_VERB_KEY}\command" "" '"$INSTDIR\drelmark.exe" "%1"'
    WriteRegStr HKCU "${APPLICATION_KEY}" "FriendlyAppName" "${NAME}"
    WriteRegStr HKCU "${APPLICATION_KEY}\SupportedTypes" ".wav" ""
    WriteRegStr HKCU "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\drelmark.exe" "%1"'
    WriteRegStr HKCU "Software\Classes\.wav\OpenWithList\drelmark.exe" "" ""

    ; The entry in the system's list of programs.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\drelmark.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

; Removes the programs and what the installer registered. The profiles, the
; settings file and the window's stored geometry stay: they are the user's.
Section "Uninstall"
    SetShellVarContext current
    Delete "$INSTDIR\drelmark.exe"
    Delete "$INSTDIR\drelmark-cli.exe"
    Delete "$INSTDIR\libsndfile.dll"
    RMDir /r "$INSTDIR\sox"
    RMDir /r "$INSTDIR\licences"
    Delete "$INSTDIR\uninstall.exe"
    ; Gone only when nothing of the user's is left in it.
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\${NAME}.lnk"
    DeleteRegKey HKCU "${WAV_VERB_KEY}"
    DeleteRegKey HKCU "${APPLICATION_KEY}"
    DeleteRegKey HKCU "Software\Classes\.wav\OpenWithList\drelmark.exe"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
