; The provider's installer, built by makensis on Linux (the CMake target
; installer). Defines: VERSION (major.minor.patch), OUTFILE, DIST (dist/),
; DLL32 and, where a 64-bit build exists, DLL64.
;
; Each DLL is an installation folder of its own, since the provider reads
; and writes everything below the folder that holds it: the 32-bit one in
; $PROGRAMFILES32 (the folder the user chooses), registered in the registry
; view 32-bit IDEs read (WOW6432Node on 64-bit Windows); on 64-bit Windows
; the 64-bit one in $PROGRAMFILES64, registered in the 64-bit view.
;
; Options, for silent installs (/S) in particular: /SERVER=NAME
; /ADDRESS=HOST /PORT=N write the server definition NAME. The uninstaller
; keeps the settings and user data unless given /REMOVEDATA.

Unicode true
!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define PROVIDER_NAME "ZARN-Enterprise IDE Client"
!define PRODUCT_KEY "SOFTWARE\ZARN-Enterprise\IDE Client"
!define COMPANY_KEY "SOFTWARE\ZARN-Enterprise"
!define SCC_KEY "SOFTWARE\SourceCodeControlProvider"
!define UNINSTALL_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\${PROVIDER_NAME}"
!define DLL_NAME "ZARNEnterpriseSCC.dll"
; The well-known SID of the group Users, whose name differs by language.
!define USERS_SID "*S-1-5-32-545"

Name "${PROVIDER_NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES32\ZARN-Enterprise"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 ProductName "${PROVIDER_NAME}"
VIAddVersionKey /LANG=1033 FileDescription "${PROVIDER_NAME} setup"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 CompanyName "ZARN-Enterprise"
VIAddVersionKey /LANG=1033 LegalCopyright "ZARN-Enterprise"

Var ServerName
Var ServerAddress
Var ServerPort
Var NameField
Var AddressField
Var PortField
Var RemoveData

!insertmacro MUI_PAGE_DIRECTORY
Page custom ServerPage ServerPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE English

; Pushes 1 if TEXT (pushed first) holds only characters of ALLOWED (pushed
; second) and is not empty, else 0. Compared case-sensitively.
Function OnlyChars
  Exch $1 ; ALLOWED
  Exch
  Exch $0 ; TEXT
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $4 0
  StrCmp $0 "" done
  StrCpy $2 0
  next:
    StrCpy $3 $0 1 $2
    StrCmp $3 "" all
    StrCpy $5 0
    find:
      StrCpy $4 $1 1 $5
      StrCmp $4 "" refused
      StrCmpS $4 $3 found
      IntOp $5 $5 + 1
      Goto find
    found:
    IntOp $2 $2 + 1
    Goto next
  refused:
    StrCpy $4 0
    Goto done
  all:
    StrCpy $4 1
  done:
  StrCpy $0 $4
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Exch
  Pop $1
  Exch $0
FunctionEnd

!define NAME_CHARS "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- "
!define ADDRESS_CHARS "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-:%_"

; Pushes "" if the server fields are usable (all empty: no server), else why not.
Function CheckServer
  Push $0
  Push $1
  StrCpy $0 ""
  StrCmp "$ServerName$ServerAddress$ServerPort" "" done
  StrCpy $0 "The server name may hold only letters, digits, blanks, '.', '_' and '-'."
  Push $ServerName
  Push "${NAME_CHARS}"
  Call OnlyChars
  Pop $1
  StrCmp $1 1 0 done
  StrCpy $0 "The address is a host name or an IP address."
  Push $ServerAddress
  Push "${ADDRESS_CHARS}"
  Call OnlyChars
  Pop $1
  StrCmp $1 1 0 done
  StrCpy $0 "The port is a number from 1 to 65535."
  Push $ServerPort
  Push "0123456789"
  Call OnlyChars
  Pop $1
  StrCmp $1 1 0 done
  StrLen $1 $ServerPort
  IntCmp $1 5 0 0 done
  IntCmp $ServerPort 1 0 done
  IntCmp $ServerPort 65535 0 0 done
  StrCpy $0 ""
  done:
  Pop $1
  Exch $0
FunctionEnd

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SERVER=" $ServerName
  ${GetOptions} $R0 "/ADDRESS=" $ServerAddress
  ${GetOptions} $R0 "/PORT=" $ServerPort
  ${If} ${Silent}
    Call CheckServer
    Pop $0
    ${If} $0 != ""
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function ServerPage
  !insertmacro MUI_HEADER_TEXT "Server" "The server the login dialog offers (optional)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "Leave the fields empty to define servers later in zarnProjectProperties\ of the installation folder."
  Pop $0
  ${NSD_CreateLabel} 0 32u 30% 12u "Server name:"
  Pop $0
  ${NSD_CreateText} 32% 30u 68% 12u $ServerName
  Pop $NameField
  ${NSD_CreateLabel} 0 50u 30% 12u "Address:"
  Pop $0
  ${NSD_CreateText} 32% 48u 68% 12u $ServerAddress
  Pop $AddressField
  ${NSD_CreateLabel} 0 68u 30% 12u "Port:"
  Pop $0
  ${NSD_CreateNumber} 32% 66u 20% 12u $ServerPort
  Pop $PortField
  nsDialogs::Show
FunctionEnd

Function ServerPageLeave
  ${NSD_GetText} $NameField $ServerName
  ${NSD_GetText} $AddressField $ServerAddress
  ${NSD_GetText} $PortField $ServerPort
  Call CheckServer
  Pop $0
  ${If} $0 != ""
    MessageBox MB_ICONEXCLAMATION $0
    Abort
  ${EndIf}
FunctionEnd

; Lets the machine's users write below FOLDER (inherited by what is made
; there): Modify for Users. Wine's icacls may be missing or a stub.
Function GrantUsers
  Exch $0
  Push $1
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$0" /grant ${USERS_SID}:(OI)(CI)M /T /C /Q'
  Pop $1 ; the exit code, or "error" where icacls is missing
  ${If} $1 != 0
    DetailPrint "Could not give Users write access to $0 (icacls: $1)."
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; The data folders, the keyword settings and the server below FOLDER.
Function InstallData
  Exch $0
  CreateDirectory "$0\zarnProjectProperties"
  CreateDirectory "$0\zarnUserData"
  SetOutPath "$0\zarnBehaviorProperties"
  SetOverwrite off ; an administrator's edited settings stay
  File "${DIST}/zarnBehaviorProperties/zarn.keywords.properties"
  SetOverwrite on
  ${If} $ServerName != ""
    FileOpen $1 "$0\zarnProjectProperties\zarn.servername.$ServerName.properties" w
    FileWrite $1 "ZARN_SERVER_IP_ADDRESS=$ServerAddress$\r$\nZARN_IDE_PORT=$ServerPort$\r$\n"
    FileClose $1
  ${EndIf}
  Push "$0\zarnProjectProperties"
  Call GrantUsers
  Push "$0\zarnUserData"
  Call GrantUsers
  Push "$0\zarnBehaviorProperties"
  Call GrantUsers
  Pop $0
FunctionEnd

; The registration IDEs of the current registry view read.
!macro Register DLL_PATH
  WriteRegStr HKLM "${PRODUCT_KEY}" SCCServerName "${PROVIDER_NAME}"
  WriteRegStr HKLM "${PRODUCT_KEY}" SCCServerPath "${DLL_PATH}"
  WriteRegStr HKLM "${SCC_KEY}" ProviderRegKey "${PRODUCT_KEY}"
  WriteRegStr HKLM "${SCC_KEY}\InstalledSCCProviders" "${PROVIDER_NAME}" "${PRODUCT_KEY}"
!macroend

; Removes it from the current view; another provider made the default
; after this one stays the default.
Function un.Unregister
  ReadRegStr $0 HKLM "${SCC_KEY}" ProviderRegKey
  ${If} $0 == "${PRODUCT_KEY}"
    DeleteRegValue HKLM "${SCC_KEY}" ProviderRegKey
  ${EndIf}
  DeleteRegValue HKLM "${SCC_KEY}\InstalledSCCProviders" "${PROVIDER_NAME}"
  DeleteRegKey /ifempty HKLM "${SCC_KEY}\InstalledSCCProviders"
  DeleteRegKey /ifempty HKLM "${SCC_KEY}"
  DeleteRegKey HKLM "${PRODUCT_KEY}"
  DeleteRegKey /ifempty HKLM "${COMPANY_KEY}"
FunctionEnd

; The DLL and, with /REMOVEDATA, the settings and user data below FOLDER.
Function un.RemoveFolder
  Exch $0
  Delete "$0\${DLL_NAME}"
  ${If} $RemoveData == 1
    RMDir /r "$0\zarnProjectProperties"
    RMDir /r "$0\zarnUserData"
    RMDir /r "$0\zarnBehaviorProperties"
    RMDir /r "$0\ZARNTempFiles"
    Delete "$0\zarnEnterpriseSCCClient.log"
    Delete "$0\zarnEnableSCCLogging.zarn"
  ${EndIf}
  RMDir "$0"
  Pop $0
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "${DLL32}"
  Push "$INSTDIR"
  Call InstallData
  SetRegView 32
  !insertmacro Register "$INSTDIR\${DLL_NAME}"
!ifdef DLL64
  ${If} ${RunningX64}
    StrCpy $2 "$PROGRAMFILES64\ZARN-Enterprise"
    SetOutPath $2
    File "${DLL64}"
    Push $2
    Call InstallData
    SetRegView 64
    !insertmacro Register "$2\${DLL_NAME}"
    SetRegView 32
    WriteRegStr HKLM "${UNINSTALL_KEY}" InstallLocation64 $2
  ${EndIf}
!endif

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayName "${PROVIDER_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" Publisher "ZARN-Enterprise"
  WriteRegStr HKLM "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoRepair 1
SectionEnd

Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVEDATA" $R1
  StrCpy $RemoveData 1
  ${If} ${Errors}
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
      "Remove the server definitions, settings and user data too?" /SD IDNO IDYES +2
    StrCpy $RemoveData 0
  ${EndIf}
FunctionEnd

Section Uninstall
  SetRegView 32
  ReadRegStr $2 HKLM "${UNINSTALL_KEY}" InstallLocation64
  ${If} $2 != ""
    SetRegView 64
    Call un.Unregister
    SetRegView 32
    Push $2
    Call un.RemoveFolder
  ${EndIf}
  Call un.Unregister
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  Push "$INSTDIR"
  Call un.RemoveFolder
SectionEnd
