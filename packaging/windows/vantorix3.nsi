; The Windows installer of both programs, for makensis (packaging/windows/package.sh runs it).
;
; A per-user install: no administrator, the program folder in %LOCALAPPDATA%\Programs\Vantorix3,
; both programs in the user's Start menu, an uninstaller registered under HKCU. The files to
; install come from a list the packaging script writes (files.nsh, and uninstall-files.nsh
; for the uninstaller), so the uninstaller removes what was installed and nothing else: a bitmap of
; the user's own in the folder is kept, and the folder with it.
;
; Defined on the command line: VERSION (1.0), LISTS (the folder of the two lists), ICON
; (vantorix3.ico), OUTFILE.

; The programs are 64-bit, and so is the installer (a 32-bit one would need 32-bit Windows
; support, which Debian's wine64 lacks).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
XPStyle on

!define PRODUCT "Vantorix 3"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantorix3"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vantorix3"
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} and Kestrom installer"
VIAddVersionKey /LANG=1033 "LegalCopyright" "MIT License"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetShellVarContext current
  !include "${LISTS}/files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Vantorix 3.lnk" "$INSTDIR\vantorix3.exe" "" "$INSTDIR\vantorix3.exe" 0
  CreateShortcut "$SMPROGRAMS\Kestrom 1.0.lnk" "$INSTDIR\kestrom.exe" "" "$INSTDIR\kestrom.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} and Kestrom"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantorix3.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Vantorix 3.lnk"
  Delete "$SMPROGRAMS\Kestrom 1.0.lnk"
  !include "${LISTS}/uninstall-files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  ; Only empty folders go: what the user put there stays.
  RMDir "$INSTDIR"
  RMDir "$LOCALAPPDATA\Programs"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
