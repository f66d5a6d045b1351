; The installer and uninstaller of the notifier. Per user (the default): no
; administrator rights, the user's local programs folder, a Start menu
; shortcut, an entry under the user's Uninstall key, and "start with Windows"
; as the Option page keeps it. Per machine (/ALLUSERS, as an administrator):
; Program Files, the shortcut for all users and the machine's Uninstall key;
; each user's start-up entry stays the user's (or a policy's). The same file
; upgrades either: without /ALLUSERS it upgrades a machine installation when
; that is the only one. Built by installer/CMakeLists.txt, which passes VERSION, PROGRAM,
; SOUND, ICON, MAKER_PAGE and OUTFILE.
;
; Command line: /S silent; /ALLUSERS per machine; /STARTWITHWINDOWS=1 or =0
; overrides the check box's default (on for a first install, the present
; choice on an upgrade; per user only);
; /URL=address the web access address the installing user's new accounts
; start with (the first account's on a first start); /D=folder (last)
; another installation folder.

Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

; Names the program itself uses: they must stay equal to the code's.
!define EXE "DeVoviza.exe"
!define SOUND_FILE "Alarm1.wav"                                  ; beside the program, src/settings
!define INSTANCE_EVENT "Local\VeltaroNotifier"                   ; src/app/app.cpp
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"  ; src/settings/notifier_config.h
!define RUN_VALUE "Veltaro7 Notifier"
!define SETTINGS_KEY "Software\Zentro"                           ; company key + application title
!define TITLE_EN "Veltaro7 Notifier"                             ; IDS_APP_TITLE, per language:
!define TITLE_KO "벨타로7 알리미"                                ; settings key and shortcut
!define DATA_PARENT "$LOCALAPPDATA\ORVEX"                        ; data folder, src/settings
!define DATA_FOLDER "${DATA_PARENT}\Veltaro7 Notifier"
!define PUBLISHER "ORVEX"                                        ; version resource, src/res/app.rc

; Ours alone.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\DeVoviza"
; Read by the program whatever its interface language: src/settings/notifier_config.h
!define PRESET_KEY "Software\Zentro\Veltaro7 Notifier\Setup"
!define PRESET_VALUE "WebAccessUrl"
!define UNINSTALLER "uninstall.exe"
; The program sees the request within 5 s; its shutdown may then wait up to
; 30 s for each of its two workers. Wait that long, then ask the user.
!define QUIT_WAIT_MS 75000
!define EVENT_MODIFY_STATE 0x0002
!define SYNCHRONIZE 0x00100000

Name "$(ProductName)"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Veltaro7 Notifier"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "$(ProductName) ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "Veltaro7 Notifier"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "Veltaro7 Notifier Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${PUBLISHER}"

Var StartWithWindows  ; 1: the Run value is written, 0: it is removed
Var WasRunning        ; 1 when a running copy was asked to quit
Var PresetUrl         ; /URL=, empty when not given
Var AllUsers          ; 1: the per-machine installation

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
; The page's second check box, meant for a read-me, is the start-up choice.
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(StartWithWindows)"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION FinishStartWithWindows
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FinishLeave
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first is the fallback when the user's language is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Korean"

LangString ProductName ${LANG_ENGLISH} "${TITLE_EN}"
LangString ProductName ${LANG_KOREAN} "${TITLE_KO}"
; The Option page's own words for the same choice.
LangString StartWithWindows ${LANG_ENGLISH} "Start this program when Windows starts"
LangString StartWithWindows ${LANG_KOREAN} "윈도우 시작시 자동으로 실행합니다."
LangString AskingToQuit ${LANG_ENGLISH} "Asking the running Veltaro7 Notifier to end..."
LangString AskingToQuit ${LANG_KOREAN} "실행 중인 벨타로7 알리미를 종료하는 중..."
LangString ProgramDidNotEnd ${LANG_ENGLISH} "Veltaro7 Notifier is still running or its file $INSTDIR\${EXE} is in use.$\r$\nClose it, then choose Retry."
LangString ProgramDidNotEnd ${LANG_KOREAN} "벨타로7 알리미가 아직 실행 중이거나 파일 $INSTDIR\${EXE}이(가) 사용 중입니다.$\r$\n프로그램을 종료한 후 [다시 시도]를 누르십시오."
LangString NeedsAdmin ${LANG_ENGLISH} "Installing Veltaro7 Notifier for all users needs administrator rights. Run the setup as an administrator."
LangString NeedsAdmin ${LANG_KOREAN} "모든 사용자용으로 벨타로7 알리미를 설치하려면 관리자 권한이 필요합니다. 관리자 권한으로 설치 프로그램을 실행하십시오."
LangString AskRemoveSettings ${LANG_ENGLISH} "Also remove the settings, the login accounts and the notification history of Veltaro7 Notifier?"
LangString AskRemoveSettings ${LANG_KOREAN} "벨타로7 알리미의 설정, 로그인 계정과 알림 기록도 삭제하시겠습니까?"

; ---------------------------------------------------------------------------
; Shared by the installer and the uninstaller (NSIS wants "un." copies).

!macro RUNNING_COPY un
; Asks a running copy to quit through its named event and waits until the
; event is gone, which happens only as the program ends; then waits until
; its file can be deleted. Sets $WasRunning. Aborts when the user gives up.
Function ${un}QuitRunningCopy
  StrCpy $WasRunning 0
  ask:
  System::Call 'kernel32::OpenEventW(i ${EVENT_MODIFY_STATE}, i 0, w "${INSTANCE_EVENT}") p .r0'
  ${If} $0 P<> 0
    StrCpy $WasRunning 1
    DetailPrint "$(AskingToQuit)"
    System::Call 'kernel32::SetEvent(p r0)'
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  StrCpy $1 0
  ${Do}
    ; Gone when the program has closed its handle, which it does last.
    System::Call 'kernel32::OpenEventW(i ${SYNCHRONIZE}, i 0, w "${INSTANCE_EVENT}") p .r0'
    ${If} $0 P= 0
      ClearErrors
      Delete "$INSTDIR\${EXE}"
      ${IfNot} ${Errors}
      ${AndIfNot} ${FileExists} "$INSTDIR\${EXE}"
        Return
      ${EndIf}
    ${Else}
      System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
    ${If} $1 >= ${QUIT_WAIT_MS}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramDidNotEnd)" /SD IDCANCEL IDRETRY ask
      Abort
    ${EndIf}
    Sleep 250
    IntOp $1 $1 + 250
  ${Loop}
FunctionEnd

; The Run value as the Option page writes it: the quoted program path, no
; arguments. Removed only when it names this installation's program.
Function ${un}RemoveRunValue
  ClearErrors
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${IfNot} ${Errors}
  ${AndIf} $0 == "$\"$INSTDIR\${EXE}$\""
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
FunctionEnd
!macroend

!insertmacro RUNNING_COPY ""
!insertmacro RUNNING_COPY "un."

; ---------------------------------------------------------------------------
; Installer

; Per machine: everything below goes to the machine's folders and keys
; (SHCTX), which only an administrator may write.
!macro MACHINE_CONTEXT un
Function ${un}UseMachine
  UserInfo::GetAccountType
  Pop $1
  ${If} $1 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "$(NeedsAdmin)" /SD IDOK
    SetErrorLevel 740  ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
  SetShellVarContext all
FunctionEnd
!macroend
!insertmacro MACHINE_CONTEXT ""
!insertmacro MACHINE_CONTEXT "un."

Function .onInit
  SetShellVarContext current
  StrCpy $AllUsers 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ALLUSERS" $1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${Else}
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "UninstallString"
    ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "UninstallString"
    ${If} $1 != ""
    ${AndIf} $2 == ""
      StrCpy $AllUsers 1
    ${EndIf}
  ${EndIf}
  ${If} $AllUsers == 1
    ; Unless /D named a folder: where it is, or Program Files.
    ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $INSTDIR == "$LOCALAPPDATA\Programs\Veltaro7 Notifier"
    ${OrIf} $INSTDIR == $2
      ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
      ${If} $1 != ""
        StrCpy $INSTDIR $1
      ${Else}
        StrCpy $INSTDIR "$PROGRAMFILES64\Veltaro7 Notifier"
      ${EndIf}
    ${EndIf}
    Call UseMachine
  ${EndIf}
  ; First install: on. Upgrade: as it is now, since the value exists exactly
  ; when the program starts with Windows.
  StrCpy $StartWithWindows 1
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "UninstallString"
  ${If} $0 != ""
    ClearErrors
    ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${If} ${Errors}
      StrCpy $StartWithWindows 0
    ${EndIf}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  Call ReadUrlOption
  ClearErrors
  ${GetOptions} $0 "/STARTWITHWINDOWS=" $1
  ${IfNot} ${Errors}
    ${If} $1 == "0"
      StrCpy $StartWithWindows 0
    ${Else}
      StrCpy $StartWithWindows 1
    ${EndIf}
  ${EndIf}
FunctionEnd

; /URL=: GetOptions would end the value at its first "/", so the text is
; taken up to the next " /" (or the end), without surrounding quotes.
Function ReadUrlOption
  StrCpy $PresetUrl ""
  ${GetParameters} $0
  StrLen $2 $0
  StrCpy $1 0
  ${DoWhile} $1 < $2
    StrCpy $3 $0 5 $1
    ${If} $3 == "/URL="
      IntOp $1 $1 + 5
      StrCpy $PresetUrl $0 "" $1
      StrLen $2 $PresetUrl
      StrCpy $1 0
      ${DoWhile} $1 < $2
        StrCpy $3 $PresetUrl 2 $1
        ${If} $3 == " /"
          StrCpy $PresetUrl $PresetUrl $1
          ${Break}
        ${EndIf}
        IntOp $1 $1 + 1
      ${Loop}
      StrCpy $3 $PresetUrl 1
      ${If} $3 == '"'
        StrCpy $PresetUrl $PresetUrl "" 1
        StrCpy $PresetUrl $PresetUrl -1
      ${EndIf}
      Return
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
FunctionEnd

Function ApplyStartWithWindows
  ${If} $AllUsers == 1
    Return  ; the users' own entries, not the administrator's
  ${EndIf}
  ${If} $StartWithWindows == 1
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" "$\"$INSTDIR\${EXE}$\""
  ${Else}
    Call RemoveRunValue
  ${EndIf}
FunctionEnd

Function FinishShow
  ${If} $AllUsers == 1
    ShowWindow $mui.FinishPage.ShowReadme ${SW_HIDE}
  ${EndIf}
  ${If} $StartWithWindows == 1
    ${NSD_Check} $mui.FinishPage.ShowReadme
  ${Else}
    ${NSD_Uncheck} $mui.FinishPage.ShowReadme
  ${EndIf}
FunctionEnd

; The section wrote the default; a cleared box takes it back here, a checked
; one in FinishStartWithWindows, both before the program may be started.
Function FinishLeave
  ${NSD_GetState} $mui.FinishPage.ShowReadme $0
  ${If} $0 != ${BST_CHECKED}
    StrCpy $StartWithWindows 0
    Call ApplyStartWithWindows
  ${EndIf}
FunctionEnd

Function FinishStartWithWindows
  StrCpy $StartWithWindows 1
  Call ApplyStartWithWindows
FunctionEnd

Section "Install"
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  SetOutPath "$INSTDIR"
  Call QuitRunningCopy
  File "/oname=${EXE}" "${PROGRAM}"
  File "/oname=${SOUND_FILE}" "${SOUND}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; One shortcut directly in the Programs menu (the user's or all users'), named in the
  ; installer's language; the uninstaller removes either name.
  CreateShortcut "$SMPROGRAMS\$(ProductName).lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "$(ProductName)"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${MAKER_PAGE}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\${UNINSTALLER}$\""
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\${UNINSTALLER}$\" /S"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  Call ApplyStartWithWindows
  ${If} $PresetUrl != ""
    WriteRegStr HKCU "${PRESET_KEY}" "${PRESET_VALUE}" "$PresetUrl"
  ${EndIf}

  ; A silent upgrade (the program's own update) brings back what it ended;
  ; with pages, the finish page offers to start it.
  ${If} ${Silent}
  ${AndIf} $WasRunning == 1
    Exec "$\"$INSTDIR\${EXE}$\""
  ${EndIf}
SectionEnd

; ---------------------------------------------------------------------------
; Uninstaller

; The machine's installation is the one whose folder the machine's entry names.
Function un.onInit
  SetShellVarContext current
  StrCpy $AllUsers 0
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 != ""
  ${AndIf} $1 == $INSTDIR
    StrCpy $AllUsers 1
    Call un.UseMachine
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  Call un.QuitRunningCopy
  Delete "$INSTDIR\${SOUND_FILE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${TITLE_EN}.lnk"
  Delete "$SMPROGRAMS\${TITLE_KO}.lnk"
  Call un.RemoveRunValue
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; The settings and data below are the user's, whichever installation goes.
  SetShellVarContext current

  ; Settings and history stay unless the user says otherwise; a silent
  ; uninstall keeps them.
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(AskRemoveSettings)" /SD IDNO IDNO done
  DeleteRegKey HKCU "${SETTINGS_KEY}\${TITLE_EN}"
  DeleteRegKey HKCU "${SETTINGS_KEY}\${TITLE_KO}"
  DeleteRegKey /ifempty HKCU "${SETTINGS_KEY}"
  RMDir /r "${DATA_FOLDER}"
  RMDir "${DATA_PARENT}"
  done:
SectionEnd
