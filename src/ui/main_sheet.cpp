// The main sheet: start-up of the tray icon, popup and workers, the routing
// of every program message to the announcer and the carrying out of what it
// returns, and the shutdown. Owns the icons, the events and the threads.
#include "ui/main_sheet.h"

#include <mmsystem.h>
#include <shellapi.h>
#include <wtsapi32.h>

#include <algorithm>
#include <list>
#include <memory>

#include "build_settings.h"
#include "core/diagnostic_log.h"
#include "core/file_io.h"
#include "core/notification_text.h"
#include "core/text.h"
#include "net/sign_on.h"
#include "pages/browser_launcher.h"
#include "pages/connection_test.h"
#include "res/resource.h"
#include "settings/notifier_config.h"
#include "win32/message_box.h"
#include "win32/messages.h"
#include "win32/modal_loop.h"
#include "win32/program_log.h"
#include "win32/resources.h"
#include "win32/startup_marks.h"
#include "win32/timers.h"
#include "win32/user_state.h"

namespace {

constexpr UINT kSysCommandQuiet = 32;    // shuts down without asking
constexpr UINT kSysCommandIgnored = 16;  // masked with 0xFFF0
constexpr int kPopupFontTenths = 110;

// The template asks to be centred, but Wine places a sheet that is created
// hidden at 0,0: put it in the middle of the work area ourselves.
void CenterOnWorkArea(HWND hWnd) {
  RECT window = {};
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  if (!::GetWindowRect(hWnd, &window) ||
      !::GetMonitorInfoW(::MonitorFromWindow(hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    return;
  }
  const RECT& area = monitor.rcWork;
  LONG width = window.right - window.left;
  LONG height = window.bottom - window.top;
  LONG x = area.left + std::max(0L, (area.right - area.left - width) / 2);
  LONG y = area.top + std::max(0L, (area.bottom - area.top - height) / 2);
  ::SetWindowPos(hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// -- construction --------------------------------------------------------------

CDeVovizaSheet::CDeVovizaSheet(const std::wstring& caption)
    : CPropertySheet(caption), m_announcer(m_world, LoadAnnouncerTexts(), GetConfig()->m_strDataFolder) {
  m_dwSheetFlags = PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP;
  AddPage(&m_pageConnect);
  AddPage(&m_pageAlert);
  AddPage(&m_pageEtc);
  AddPage(&m_pageInfo);
}

// The icons are freed after the window that shows them is gone; the sound
// stops before the bytes it plays from go.
CDeVovizaSheet::~CDeVovizaSheet() {
  win32::CModalLoop::SetHook(nullptr, nullptr);
  ::PlaySoundW(nullptr, nullptr, 0);
  Destroy();
}

bool CDeVovizaSheet::HasRunningWorker() const { return m_bWorkerAbandoned; }

BOOL CDeVovizaSheet::OnInitDialog() {
  win32::StartupMark("sheet_window");
  BOOL result = CPropertySheet::OnInitDialog();
  win32::StartupMark("sheet_init");
  win32::SetMainWindow(m_hWnd);
  CenterOnWorkArea(m_hWnd);

  // The administrator's start-with-Windows choice, made true at every start.
  CNotifierConfig* config = GetConfig();
  if (const std::optional<bool> policy = config->m_policies.m_bStartWithWindows;
      policy && *policy != (config->m_bStartWithWindows != 0) && CPageEtc::WriteRunValue(*policy)) {
    config->m_bStartWithWindows = *policy ? 1 : 0;
  }

  // Manual-reset: both workers watch it, and a stop stays a stop.
  m_hStopEvent.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));

  HINSTANCE instance = win32::ResourceInstance();
  // Loaded without LR_SHARED: the icons are ours to free.
  m_hIcon.reset(static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0)));
  LoadTrayIcons();
  win32::StartupMark("icons");
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon.get()));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon.get()));

  if (HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL)) {
    ::SetWindowTextW(cancel, win32::LoadResString(IDS_EXIT_BUTTON).c_str());
  }

  // Without the icon nothing would stand for the sheet once it is hidden: it
  // stays an ordinary window and does not check for news until the shell
  // takes the icon.
  m_tray.SetDefaultMenuItem(ID_NEW_NOTIFICATION, false);
  m_tray.SetIconShownHandler([this](bool shown) { OnTrayIconShown(shown); });
  m_tray.SetIconSizeChangedHandler([this] { OnTrayIconSizeChanged(); });
  m_tray.SetBalloonClickHandler([this] { OnBalloonClicked(); });
  m_hTrayIcon = m_hSmallIcon ? m_hSmallIcon.get() : m_hIcon.get();
  if (!m_tray.AddTrayIcon(win32::LoadResString(IDS_SHEET_CAPTION), m_hTrayIcon)) {
    return -1;
  }
  win32::StartupMark("tray_icon");
  // A pause kept from the last run shows at once.
  CarryOut(m_announcer.Start(CurrentSettings(), CurrentAccounts()));
  win32::StartupMark("attention");
  // An event set before this stays set for whichever waits.
  win32::CModalLoop::SetHook(&CDeVovizaSheet::OnModalLoop, this);
  WatchInstanceEvent();
  StartRunning(true);
  ::PostMessageW(m_hWnd, WM_AFTER_START, 0, 0);
  return result;
}

// The popup, the workers and the queue timer, once the icon is there.
void CDeVovizaSheet::StartRunning(bool atStart) {
  if (m_bRunning) return;
  m_bRunning = true;
  // The popup is made at its first use: most starts show none for a while.
  m_announcer.SetPopupFit([this](const std::wstring& text) { return !EnsurePopup() || m_popup.Fits(text); });

  // An icon that comes late finds the user looking at the sheet: it stays.
  if (atStart && GetConfig()->m_bInTray) {
    CSystemTray::HideSheetToTray(m_hWnd);
    m_bHiddenInTray = true;
    m_bShowOnCreate = false;
    // The sheet gives its first page the focus after this, hidden or not.
    ::PostMessageW(m_hWnd, WM_PARK_FOCUS, 0, 0);
  }
  win32::StartupMark("parked");

  StartWorkers();
  CarryOut(m_announcer.ClockChanged());
  win32::StartupMark("workers");
  win32::WriteStartupMarks();
}

bool CDeVovizaSheet::EnsurePopup() {
  if (m_popup.GetSafeHwnd()) return true;
  const long long began = win32::MarkNow();
  if (!m_popup.Create(m_hWnd)) return false;
  m_popup.LoadSkinBitmap(IDB_SKIN);
  m_popup.AddSkinBitmap(IDB_SKIN_150);
  m_popup.AddSkinBitmap(IDB_SKIN_200);
  m_popup.SetTextFont(L"Arial", kPopupFontTenths);
  m_popup.SetTextColors(RGB(0, 0, 0), RGB(0, 0, 200));
  const RECT text = {10, 30, m_popup.SkinWidth() - 10, m_popup.SkinHeight() - 10};
  m_popup.SetTextRect(text);
  win32::AppendSpanMarks("popup_create", began);
  return true;
}

void CDeVovizaSheet::OnTrayIconShown(bool shown) {
  CarryOut(m_announcer.TrayIcon(shown));
  if (shown) {
    StartRunning(false);
  } else if (m_bHiddenInTray) {
    ShowFromTray();  // nothing else would lead back to it
  }
}

// A stop from another process takes effect at once. A running check waits
// for the event (and gives up its request for it); else the main loop does,
// so that no thread waits all day for it alone.
void CDeVovizaSheet::WatchInstanceEvent() {
  const bool loopWatches = m_hInstanceEvent && !m_polling.IsChecking() && !m_bShutDown;
  SetLoopEvent(loopWatches ? m_hInstanceEvent : nullptr, WM_INSTANCE_EVENT);
}

// A modal loop does not wait for the instance event as the main loop does: a
// timer looks at it meanwhile.
void CDeVovizaSheet::OnModalLoop(void* context, bool running) {
  auto* sheet = static_cast<CDeVovizaSheet*>(context);
  if (!sheet->m_hWnd || !sheet->m_hInstanceEvent) return;
  if (running) {
    win32::SetCoalescingTimer(sheet->m_hWnd, kInstanceTimer, kInstancePollMs, win32::ToleranceFor(kInstancePollMs));
  } else {
    ::KillTimer(sheet->m_hWnd, kInstanceTimer);
  }
}

void CDeVovizaSheet::StartWorkers() {
  if (m_hStopEvent) {
    // Each check's thread takes copies of the handles.
    m_polling.Start({m_hWnd, m_hStopEvent.get(), m_hInstanceEvent}, kPollTimer);
  }
  // At start the version check waits for the message loop: the icon comes first.
  if (m_bAfterStart) StartVersionCheck();
}

void CDeVovizaSheet::StartVersionCheck() {
  if (m_hVersionThread || m_bShutDown) return;
  m_updateParam.m_hWnd = m_hWnd;
  m_updateParam.m_hStopEvent = m_hStopEvent.get();
  m_hVersionThread.reset(StartVersionThread(&m_updateParam));
  if (m_hVersionThread) ::ResumeThread(m_hVersionThread.get());
}

// -- the announcer's actions ------------------------------------------------------

announcer::TSettings CDeVovizaSheet::CurrentSettings() {
  const CNotifierConfig* config = GetConfig();
  announcer::TSettings settings;
  settings.m_nPauseUntil = config->m_nPauseUntil;
  settings.m_quiet = {config->m_bQuietHours != 0, config->m_nQuietStart, config->m_nQuietEnd};
  settings.m_bBalloons = config->m_nNotifyStyle == CNotifierConfig::kNotifyWindows;
  settings.m_bSound = config->m_bAlertSound != 0;
  return settings;
}

std::vector<announcer::TAccount> CDeVovizaSheet::CurrentAccounts() {
  std::list<TLoginConfig> logins;
  CNotifierConfig* config = GetConfig();
  config->CopyLogins(logins);
  std::vector<announcer::TAccount> accounts;
  for (const TLoginConfig& login : logins) {
    static_assert(CNotifierConfig::kCheckMail == 1 << NOTIFY_MAIL &&
                  CNotifierConfig::kCheckAppointment == 1 << NOTIFY_APPOINTMENT &&
                  CNotifierConfig::kCheckArticle == 1 << NOTIFY_ARTICLE &&
                  CNotifierConfig::kCheckApproval == 1 << NOTIFY_APPROVAL);
    const int kinds = AccountCheckFlag(config->m_nCheckFlag, login) & CNotifierConfig::kKindBits;
    accounts.push_back(announcer::TAccount{login.Key(), login.m_bUse != 0,
                                           login.m_nHistoryNaming == TLoginConfig::kHistoryByAddress,
                                           !login.m_strPassword.empty(), kinds, login.m_bMute != 0});
  }
  return accounts;
}

// Read here and played from memory: an asynchronous play of a file name
// reports nothing when the file is missing or damaged, and the user would
// hear silence with no trace of why. No default sound in its place, no box.
void CDeVovizaSheet::PlayAlertSound(const std::wstring& path) {
  ::PlaySoundW(nullptr, nullptr, 0);  // waits until the last one has let go of m_strAlertSound
  m_strAlertSound.clear();
  const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    win32::LogEvent(diagnostic_log::AlertSoundEvent(
        name, missing ? std::wstring(L"missing") : text::Format(L"unreadable (error %lu)", error)));
    return;
  }
  std::string bytes;
  if (!file_io::ReadWholeFile(path, bytes)) {
    win32::LogEvent(diagnostic_log::AlertSoundEvent(name, text::Format(L"unreadable (error %lu)", ::GetLastError())));
    return;
  }
  // RIFF, its size, WAVE: what every wave file starts with.
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    win32::LogEvent(diagnostic_log::AlertSoundEvent(name, L"not a wave"));
    return;
  }
  m_strAlertSound = std::move(bytes);
  if (!::PlaySoundW(reinterpret_cast<LPCWSTR>(m_strAlertSound.data()), nullptr,
                    SND_ASYNC | SND_MEMORY | SND_NODEFAULT)) {
    win32::LogEvent(diagnostic_log::AlertSoundEvent(name, L"not a wave"));
  }
}

void CDeVovizaSheet::CarryOut(const announcer::TActions& actions) {
  using announcer::Do;
  CNotifierConfig* config = GetConfig();
  for (const announcer::TAction& action : actions) {
    switch (action.m_eDo) {
      case Do::kShowPopup:
      case Do::kShowBalloon:
        ShowItem(action.m_item, action.m_eDo == Do::kShowBalloon);
        break;
      case Do::kPlaySound:
        PlayAlertSound(config->m_strAlarmSound);
        break;
      case Do::kWarn:
        m_strWarning = action.m_strText;
        ::PostMessageW(m_hWnd, WM_SHOW_WARNING, 0, 0);
        break;
      case Do::kSetTip:
        m_tray.SetTrayTip(action.m_strText);
        break;
      case Do::kSetIcon:
        m_eRestingIcon = action.m_eIcon;
        ShowRestingIcon();
        break;
      case Do::kAnimate:
        if (m_tray.LoadAnimationFrames(IDI_ANIM_1, IDI_ANIM_4, m_tray.IconSize())) m_tray.StartIconAnimation(200, 60);
        break;
      case Do::kStopAnimation:
        m_tray.StopIconAnimation();
        break;
      case Do::kStorePause:
        config->m_nPauseUntil = action.m_nValue;
        config->SavePause();
        break;
      case Do::kCheckNow:
        m_polling.CheckNow();
        WatchInstanceEvent();
        break;
      case Do::kOpenSummaryDialog:
        OpenSummaryDialog();
        break;
      case Do::kLog:
        win32::LogEvent(action.m_strText);
        break;
      case Do::kWakeIn:
        WakeIn(action.m_nValue);
        break;
    }
  }
  ShowRecentChanges();
}

void CDeVovizaSheet::ShowItem(const NotifyItem& item, bool balloon) {
  // Without the icon no balloon can show: the popup does.
  if (balloon && m_tray.ShowBalloon(item.m_strAccount, item.m_strText, m_hIcon.get())) {
    m_balloonItem = item;
    return;
  }
  const long long began = win32::MarkNow();
  if (!EnsurePopup()) return;
  std::vector<std::wstring> details;
  if (GetConfig()->m_bShowDetails) details = item.m_listDetails;
  m_popup.ShowNotification(item.m_strText, std::move(details), std::make_unique<NotifyItem>(item).release());
  if (!m_bPopupShownOnce) {
    m_bPopupShownOnce = true;
    ::UpdateWindow(m_popup.GetSafeHwnd());
    win32::AppendSpanMarks("popup_first_show", began);
  }
}

// Owned by the desktop, so the sheet and the tray menu stay usable; one at a
// time, as the announcer hands them out.
void CDeVovizaSheet::ShowWarning() {
  const std::wstring text = std::move(m_strWarning);
  m_strWarning.clear();
  {
    win32::CModalLoop modal;
    ::MessageBoxW(::GetDesktopWindow(), text.c_str(), win32::AppTitle().c_str(), MB_OK | MB_ICONWARNING);
  }
  if (!m_bShutDown) CarryOut(m_announcer.WarningClosed());
}

void CDeVovizaSheet::WakeIn(int64_t ms) {
  if (!m_bRunning || m_bShutDown) return;
  if (ms < 0) {
    ::KillTimer(m_hWnd, kQueueTimer);
    return;
  }
  const UINT elapse = static_cast<UINT>(std::min<int64_t>(ms, USER_TIMER_MAXIMUM));
  win32::SetCoalescingTimer(m_hWnd, kQueueTimer, elapse, win32::ToleranceFor(elapse));
}

// -- message map ----------------------------------------------------------------

LRESULT CDeVovizaSheet::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (HIWORD(wParam) == 0 && OnCommand(LOWORD(wParam))) return 0;
      break;
    case WM_INITMENUPOPUP: {
      // "Options..." only while the sheet is not on screen.
      HMENU menu = reinterpret_cast<HMENU>(wParam);
      ::EnableMenuItem(menu, ID_OPTIONS,
                       MF_BYCOMMAND | (::IsWindowVisible(m_hWnd) ? (MF_GRAYED | MF_DISABLED) : MF_ENABLED));
      if (::GetMenuItemID(menu, 0) == ID_PAUSE_1_HOUR) AdjustPauseMenu(menu);
      break;
    }
    case WM_SYSCOMMAND: {
      LRESULT result = 0;
      bool handled = false;
      OnSysCommand(wParam, lParam, result, handled);
      if (handled) return result;
      break;
    }
    case WM_TIMER:
      if (wParam == kQueueTimer) {
        OnQueueTimer();
        if (m_bShutDown) return 0;
      }
      if (wParam == kPollTimer) {
        m_polling.OnTimer();
        WatchInstanceEvent();
        return 0;
      }
      if (wParam == kInstanceTimer) {
        // A running check watches the event itself.
        if (!m_polling.IsChecking() && ::WaitForSingleObject(m_hInstanceEvent, 0) == WAIT_OBJECT_0) ShutDown();
        return 0;
      }
      break;
    case WM_NOTIFIER_CLICKED:
      OnNotifierClicked(wParam, lParam);
      return 0;
    case WM_NOTIFIER_CLOSED:
      OnNotifierClosed(lParam);
      return 0;
    case WM_SUMMARY_RESULT:
      OnSummaryResult(lParam);
      return 0;
    case WM_CHECK_FAILED:
      OnCheckFailed(lParam);
      return 0;
    case WM_CHECK_BEGIN:
      CarryOut(m_announcer.CheckBegin());
      return 0;
    case WM_CHECK_END:
      CarryOut(m_announcer.CheckEnd());
      m_polling.OnCheckEnd();
      WatchInstanceEvent();
      return 0;
    case WM_NETWORK_STATE:
      CarryOut(m_announcer.NetworkChanged(wParam != 0));
      return 0;
    case WM_NEW_VERSION:
      OnNewVersion(lParam);
      return 0;
    case WM_SHOW_WARNING:
      ShowWarning();
      return 0;
    case WM_INSTANCE_EVENT:
      ShutDown();
      return 0;
    case WM_AFTER_START:
      // The end of the session, the clock's changes, sleep and the session's
      // lock reach the program also while the sheet is parked, and also
      // without the icon. Made once the loop runs: the icon comes first.
      if (!m_sessionWindow.GetSafeHwnd()) m_sessionWindow.Create(m_hWnd);
      m_bAfterStart = true;
      if (m_bRunning) StartVersionCheck();
      return 0;
    case WM_PARK_FOCUS:
      if (m_bHiddenInTray) CSystemTray::ParkFocus(m_hWnd);
      return 0;
    case WM_TIMECHANGE:
      // The clock moved: the timer's wait was reckoned from a time that no
      // longer holds. The session window hands it on, as the next two.
      CarryOut(m_announcer.ClockChanged());
      break;
    case WM_POWERBROADCAST:
      if (wParam == PBT_APMSUSPEND) CarryOut(m_announcer.Suspend());
      if (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) CarryOut(m_announcer.Resume());
      return TRUE;
    case WM_WTSSESSION_CHANGE:
      if (wParam == WTS_SESSION_LOCK) CarryOut(m_announcer.SessionLocked(true));
      if (wParam == WTS_SESSION_UNLOCK) CarryOut(m_announcer.SessionLocked(false));
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The system may end the process as soon as this returns: save now.
      if (wParam) ShutDown();
      return 0;
    case WM_DESTROY:
      for (UINT_PTR timer : {kQueueTimer, kPollTimer, kInstanceTimer}) ::KillTimer(m_hWnd, timer);
      SetLoopEvent(nullptr, 0);
      // The icon must not outlive the window, also when the object is kept
      // for a worker that is still running.
      m_tray.DeleteTrayIcon();
      if (win32::GetMainWindow() == m_hWnd) win32::SetMainWindow(nullptr);
      break;
  }
  return CPropertySheet::HandleMessage(msg, wParam, lParam);
}

bool CDeVovizaSheet::OnCommand(UINT id) {
  using announcer::Command;
  switch (id) {
    case ID_OPTIONS:
      ShowFromTray();
      return true;
    case ID_EXIT:
      ShutDown();
      return true;
    case ID_CHECK_NOW:
      m_polling.CheckNow();
      WatchInstanceEvent();
      return true;
    case ID_GOTO_WEBACCESS:
      GoToWebAccess();
      return true;
    case ID_NEW_NOTIFICATION:
      CarryOut(m_announcer.UserCommand(Command::kNewNotification));
      return true;
    case ID_RECENT_NOTIFICATIONS:
      OpenRecentDialog();
      return true;
    case ID_MAKER_PAGE:
      OpenMakerPage();
      return true;
    case ID_PAUSE_1_HOUR:
      CarryOut(m_announcer.UserCommand(Command::kPauseHour));
      return true;
    case ID_PAUSE_3_HOURS:
      CarryOut(m_announcer.UserCommand(Command::kPauseThreeHours));
      return true;
    case ID_PAUSE_MORNING:
      CarryOut(m_announcer.UserCommand(Command::kPauseUntilMorning));
      return true;
    case ID_RESUME:
      CarryOut(m_announcer.UserCommand(Command::kResume));
      return true;
  }
  return false;
}

// The pause submenu as it is now: the end and "Resume" only while paused.
void CDeVovizaSheet::AdjustPauseMenu(HMENU menu) {
  if (m_announcer.IsPaused()) {
    const std::wstring text = win32::FormatResString(IDS_PAUSED_UNTIL, m_announcer.PauseEndText().c_str());
    ::ModifyMenuW(menu, ID_PAUSED_UNTIL, MF_BYCOMMAND | MF_STRING | MF_GRAYED, ID_PAUSED_UNTIL, text.c_str());
    return;
  }
  ::DeleteMenu(menu, ID_PAUSED_UNTIL, MF_BYCOMMAND);
  ::DeleteMenu(menu, ID_RESUME, MF_BYCOMMAND);
  const int last = ::GetMenuItemCount(menu) - 1;
  if (last >= 0 && (::GetMenuState(menu, last, MF_BYPOSITION) & MF_SEPARATOR)) {
    ::DeleteMenu(menu, last, MF_BYPOSITION);
  }
}

// The small icons at the size the shell shows them now.
void CDeVovizaSheet::LoadTrayIcons() {
  HINSTANCE instance = win32::ResourceInstance();
  const int size = m_tray.IconSize();
  auto load = [&](UINT id) {
    return win32::UniqueIcon(
        static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0)));
  };
  m_hSmallIcon = load(IDR_MAINFRAME);
  m_hPausedIcon = load(IDI_PAUSED);
  m_hFailingIcon = load(IDI_FAILING);
}

void CDeVovizaSheet::ShowRestingIcon() {
  HICON icon = m_hSmallIcon ? m_hSmallIcon.get() : m_hIcon.get();
  if (m_eRestingIcon == announcer::Icon::kFailing && m_hFailingIcon) icon = m_hFailingIcon.get();
  if (m_eRestingIcon == announcer::Icon::kPaused && m_hPausedIcon) icon = m_hPausedIcon.get();
  if (icon == m_hTrayIcon) return;
  m_hTrayIcon = icon;
  m_tray.SetTrayIcon(icon);
}

// Another DPI: the shell wants icons of another size. The old icons are
// freed only once the shell holds the new one.
void CDeVovizaSheet::OnTrayIconSizeChanged() {
  win32::UniqueIcon oldSmall = std::move(m_hSmallIcon), oldPaused = std::move(m_hPausedIcon),
                    oldFailing = std::move(m_hFailingIcon);
  LoadTrayIcons();
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon.get()));
  m_hTrayIcon = nullptr;
  ShowRestingIcon();
  if (m_tray.IsAnimating()) m_tray.LoadAnimationFrames(IDI_ANIM_1, IDI_ANIM_4, m_tray.IconSize());
}

void CDeVovizaSheet::OnSysCommand(WPARAM wParam, LPARAM, LRESULT& result, bool& handled) {
  result = 0;
  handled = true;
  if (wParam == kSysCommandQuiet) {
    ShutDown();
  } else if ((wParam & 0xFFF0) == SC_CLOSE) {
    AskAndShutDown();
  } else if ((wParam & 0xFFF0) == kSysCommandIgnored) {
    // nothing
  } else {
    handled = false;
  }
}

void CDeVovizaSheet::OnOK() {
  if (!ApplyPages({&m_pageConnect, &m_pageAlert, &m_pageEtc})) return;
  win32::LogEvent(L"Settings saved");
  // Quiet hours may have begun, ended or moved; accounts may have come, gone
  // or got their password back.
  CarryOut(m_announcer.SettingsChanged(CurrentSettings(), CurrentAccounts()));
  // Hidden without an icon, the sheet could not be reached again.
  if (m_tray.IsHidden()) return;
  CSystemTray::HideSheetToTray(m_hWnd);
  m_bHiddenInTray = true;
}

void CDeVovizaSheet::OnCancel() { AskAndShutDown(); }

void CDeVovizaSheet::ShowFromTray() {
  const long long began = win32::MarkNow();
  CSystemTray::ShowSheetFromTray(m_hWnd);
  m_bHiddenInTray = false;
  if (!m_bSheetShownOnce) {
    m_bSheetShownOnce = true;
    ::UpdateWindow(m_hWnd);
    win32::AppendSpanMarks("sheet_first_show", began);
  }
}

void CDeVovizaSheet::AskAndShutDown() {
  if (win32::AppMessageBox(m_hWnd, win32::LoadResString(IDS_ASK_EXIT), MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES) {
    ShutDown();
  }
}

void CDeVovizaSheet::ShutDown() {
  if (m_bShutDown) return;
  m_bShutDown = true;
  HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));

  CNotifierConfig* config = GetConfig();
  config->m_bInTray = m_bHiddenInTray ? TRUE : FALSE;
  config->SaveSettings();

  WatchInstanceEvent();
  if (m_hStopEvent) ::SetEvent(m_hStopEvent.get());
  const ULONGLONG deadline = ::GetTickCount64() + kWorkerWaitMs;
  bool pollingEnded = m_polling.Stop(kWorkerWaitMs);
  bool versionEnded = WaitForWorker(m_hVersionThread, deadline);
  // A connection test's thread, its dialog closed or not, logs its request.
  const ULONGLONG now = ::GetTickCount64();
  bool testsEnded = CConnectionTest::WaitForAllThreads(now >= deadline ? 0 : static_cast<DWORD>(deadline - now));
  m_bWorkerAbandoned = !pollingEnded || !versionEnded || !testsEnded;

  win32::LogEvent(diagnostic_log::ProgramEvent(false, config->m_nVersion));
  ::SetCursor(previous);
  ::PostMessageW(m_hWnd, WM_QUIT, 0, 0);
}

bool CDeVovizaSheet::WaitForWorker(win32::UniqueHandle& thread, ULONGLONG deadline) {
  if (!thread) return true;
  const ULONGLONG now = ::GetTickCount64();
  const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
  if (::WaitForSingleObject(thread.get(), left) != WAIT_OBJECT_0) {
    // Still running: the thread keeps what it reads alive only as long as
    // this object lives, so the handle is kept and the object with it.
    return false;
  }
  thread.reset();
  return true;
}

void CDeVovizaSheet::OnQueueTimer() { CarryOut(m_announcer.Timer()); }

void CDeVovizaSheet::OnSummaryResult(LPARAM lParam) {
  std::unique_ptr<TSummaryAnswer> answer = PostedSummaryAnswers().Take(lParam);
  if (!answer) return;
  TReadSummary read = answer->m_pRead ? std::move(*answer->m_pRead)
                                      : ReadSummaryAnswer(answer->m_strAnswer, GetConfig()->m_strDataFolder);
  CarryOut(m_announcer.Answer({answer->m_strUser, answer->m_strURL}, read));
}

void CDeVovizaSheet::OnCheckFailed(LPARAM lParam) {
  std::unique_ptr<TCheckFailure> failure = PostedCheckFailures().Take(lParam);
  if (!failure) return;
  CarryOut(m_announcer.Failure({failure->m_strUser, failure->m_strURL}, failure->m_eFailure, failure->m_nHttpStatus));
}

void CDeVovizaSheet::OpenSummaryDialog() {
  if (m_bSummaryDialogOpen) {
    if (m_pSummaryDialog && m_pSummaryDialog->GetSafeHwnd()) {
      ::SetForegroundWindow(m_pSummaryDialog->GetSafeHwnd());
      ::SetFocus(m_pSummaryDialog->GetSafeHwnd());
    }
    return;
  }
  m_bSummaryDialogOpen = true;
  // "Recent..." opens the window once the button's handler has returned.
  CDlgSummary dialog(nullptr, m_announcer.Board(),
                     [this] { ::PostMessageW(m_hWnd, WM_COMMAND, ID_RECENT_NOTIFICATIONS, 0); });
  m_pSummaryDialog = &dialog;
  dialog.DoModal();
  m_pSummaryDialog = nullptr;
  m_bSummaryDialogOpen = false;
}

// One at a time, as the summary dialog: a second open brings it forward.
void CDeVovizaSheet::OpenRecentDialog() {
  if (m_pRecentDialog) {
    if (HWND shown = m_pRecentDialog->GetSafeHwnd()) {
      if (::IsIconic(shown)) ::ShowWindow(shown, SW_RESTORE);
      ::SetForegroundWindow(shown);
    }
    return;
  }
  CDlgRecent dialog(nullptr, m_announcer.Recent(), [this] { m_announcer.ClearRecent(); });
  m_pRecentDialog = &dialog;
  m_nRecentShown = m_announcer.RecentVersion();
  dialog.DoModal();
  m_pRecentDialog = nullptr;
}

void CDeVovizaSheet::ShowRecentChanges() {
  if (!m_pRecentDialog || m_nRecentShown == m_announcer.RecentVersion()) return;
  m_nRecentShown = m_announcer.RecentVersion();
  m_pRecentDialog->Update(m_announcer.Recent());
}

void CDeVovizaSheet::OnNotifierClicked(WPARAM wParam, LPARAM lParam) {
  // Only an item of ours: the popup's, or one it handed back that is on its way.
  const NotifyItem* item = m_popup.GetItem();
  if (!item || reinterpret_cast<LPARAM>(item) != lParam) item = HandedBackItems().Find(lParam);
  if (wParam == 0 && item) OpenItem(*item);
  m_popup.ClosePopup();
}

void CDeVovizaSheet::OnBalloonClicked() {
  if (m_balloonItem) OpenItem(*m_balloonItem);
}

void CDeVovizaSheet::OpenItem(NotifyItem item) {
  std::wstring url;
  BuildSignOnUrl({item.m_strAccount, item.m_strURL}, ReturnPathForKind(item.m_nKind), url);
  // An account removed meanwhile leaves no address: open nothing.
  if (!url.empty()) LaunchBrowser(url, GetConfig()->m_strWebBrowser);
}

void CDeVovizaSheet::OnNotifierClosed(LPARAM lParam) { HandedBackItems().Take(lParam); }

void CDeVovizaSheet::GoToWebAccess() {
  TLoginConfig account;
  if (!GetConfig()->GetFirstActiveLogin(account)) return;
  std::wstring url;
  BuildSignOnUrl(account.Key(), kReturnHome, url);
  if (!url.empty()) LaunchBrowser(url, GetConfig()->m_strWebBrowser);
}

void CDeVovizaSheet::OpenMakerPage() {
  ::ShellExecuteW(m_hWnd, L"open", build_settings::kMakerWebPage, nullptr, nullptr, SW_SHOWNORMAL);
}

void CDeVovizaSheet::OnNewVersion(LPARAM lParam) {
  const std::unique_ptr<TNewVersion> announced = PostedNewVersions().Take(lParam);
  if (!announced) return;
  std::wstring text = win32::FormatResString(IDS_ASK_DOWNLOAD, announced->m_strMessage.c_str());
  if (win32::AppMessageBox(m_hWnd, text, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) return;
  const std::wstring& address = announced->m_strDownload;
  // Only a web address: a file path or another scheme would run something.
  if (address.rfind(L"http://", 0) == 0 || address.rfind(L"https://", 0) == 0) {
    ::ShellExecuteW(m_hWnd, L"open", address.c_str(), nullptr, nullptr, SW_SHOW);
  }
}
