// The main sheet: start-up of the tray icon, popup and workers, the routing
// of every program message, the notification queue and the shutdown. Owns
// the icons, the events and the worker threads.
#include "ui/main_sheet.h"

#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <list>
#include <memory>

#include "build_settings.h"
#include "core/diagnostic_log.h"
#include "core/notification_text.h"
#include "net/messages.h"
#include "net/sign_on.h"
#include "pages/browser_launcher.h"
#include "res/resource.h"
#include "settings/notifier_config.h"
#include "win32/message_box.h"
#include "win32/program_log.h"
#include "win32/resources.h"
#include "win32/startup_marks.h"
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

// The four counts of a summary outcome or an account record, for the texts.
template <typename Record>
notify_text::Counts CountsOf(const Record& record) {
  return {record.m_nMailCount, record.m_nAppointmentCount, record.m_nArticleCount, record.m_nApprovalCount};
}

}  // namespace

TSummaryFormats LoadSummaryFormats() {
  TSummaryFormats formats;
  formats.m_strMailCount = win32::LoadResString(IDS_MAIL_COUNT);
  formats.m_strMailOne = win32::LoadResString(IDS_MAIL_ONE);
  formats.m_strAppointmentCount = win32::LoadResString(IDS_APPOINTMENT_COUNT);
  formats.m_strAppointmentOne = win32::LoadResString(IDS_APPOINTMENT_ONE);
  formats.m_strArticleCount = win32::LoadResString(IDS_ARTICLE_COUNT);
  formats.m_strArticleOne = win32::LoadResString(IDS_ARTICLE_ONE);
  formats.m_strApprovalCount = win32::LoadResString(IDS_APPROVAL_COUNT);
  formats.m_strApprovalOne = win32::LoadResString(IDS_APPROVAL_ONE);
  return formats;
}

// -- construction --------------------------------------------------------------

CDeVovizaSheet::CDeVovizaSheet(const std::wstring& caption) : CPropertySheet(caption) {
  m_dwSheetFlags = PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP;
  AddPage(&m_pageConnect);
  AddPage(&m_pageAlert);
  AddPage(&m_pageEtc);
  AddPage(&m_pageInfo);
}

// The icons are freed after the window that shows them is gone.
CDeVovizaSheet::~CDeVovizaSheet() { Destroy(); }

bool CDeVovizaSheet::HasRunningWorker() const { return m_bWorkerAbandoned; }

BOOL CDeVovizaSheet::OnInitDialog() {
  win32::StartupMark("sheet_window");
  BOOL result = CPropertySheet::OnInitDialog();
  win32::StartupMark("sheet_init");
  win32::SetMainWindow(m_hWnd);
  CenterOnWorkArea(m_hWnd);

  // Manual-reset: both workers watch it, and a stop stays a stop.
  m_hStopEvent.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  m_hCheckNowEvent.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));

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

  // The end of the session and the quit event reach the program also while
  // the sheet is parked, and also without the icon.
  m_sessionWindow.Create(m_hWnd);
  win32::StartupMark("session_window");
  WatchInstanceEvent();
  win32::StartupMark("event_watch");

  // Without the icon nothing would stand for the sheet once it is hidden: it
  // stays an ordinary window and does not check for news until the shell
  // takes the icon.
  m_tray.SetDefaultMenuItem(ID_NEW_NOTIFICATION, false);
  m_tray.SetIconShownHandler([this](bool shown) { OnTrayIconShown(shown); });
  m_tray.SetIconSizeChangedHandler([this] { OnTrayIconSizeChanged(); });
  m_tray.SetBalloonClickHandler([this] { OnBalloonClicked(); });
  m_strTip = win32::LoadResString(IDS_SHEET_CAPTION);
  m_strShownTip = m_strTip;
  m_hTrayIcon = RestingTrayIcon();
  if (!m_tray.AddTrayIcon(m_strTip, m_hTrayIcon)) {
    return -1;
  }
  win32::StartupMark("tray_icon");
  // A pause kept from the last run shows at once.
  UpdateAttention();
  win32::StartupMark("attention");
  StartRunning(true);
  return result;
}

// The popup, the workers and the queue timer, once the icon is there.
void CDeVovizaSheet::StartRunning(bool atStart) {
  if (m_bRunning) return;
  m_bRunning = true;
  if (m_popup.Create(m_hWnd)) {
    m_popup.LoadSkinBitmap(IDB_SKIN);
    m_popup.AddSkinBitmap(IDB_SKIN_150);
    m_popup.AddSkinBitmap(IDB_SKIN_200);
    m_popup.SetTextFont(L"Arial", kPopupFontTenths);
    m_popup.SetTextColors(RGB(0, 0, 0), RGB(0, 0, 200));
    ::RedrawWindow(m_popup.GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT text = {10, 30, m_popup.SkinWidth() - 10, m_popup.SkinHeight() - 10};
    m_popup.SetTextRect(text);
  }
  win32::StartupMark("popup");

  // An icon that comes late finds the user looking at the sheet: it stays.
  if (atStart && GetConfig()->m_bInTray) {
    CSystemTray::HideSheetToTray(m_hWnd);
    m_bHiddenInTray = true;
    m_bShowOnCreate = false;
    // The sheet gives its first page the focus after this, hidden or not.
    ::PostMessageW(m_hWnd, kParkFocusMessage, 0, 0);
  }
  win32::StartupMark("parked");

  StartWorkers();
  ArmQueueTimer(m_attention.Current());
  win32::StartupMark("workers");
  win32::WriteStartupMarks();
}

void CDeVovizaSheet::OnTrayIconShown(bool shown) {
  if (shown) {
    StartRunning(false);
  } else if (m_bHiddenInTray) {
    ShowFromTray();  // nothing else would lead back to it
  }
}

// A stop from another process takes effect at once, not at the queue timer's
// next tick, which may be minutes away.
void CDeVovizaSheet::WatchInstanceEvent() {
  if (!m_hInstanceEvent) return;
  // Without the watch, the queue timer looks at the event every second.
  m_instanceWatch.Start(m_hInstanceEvent, m_hWnd, kInstanceEventMessage);
}

void CDeVovizaSheet::StartWorkers() {
  if (m_hStopEvent && m_hCheckNowEvent) {
    // The thread takes copies of the three handles.
    const TPollingParam polling{m_hWnd, m_hStopEvent.get(), m_hCheckNowEvent.get()};
    m_hPollingThread.reset(StartPollingThread(&polling));
    if (m_hPollingThread) ::ResumeThread(m_hPollingThread.get());
  }

  m_updateParam.m_hWnd = m_hWnd;
  m_updateParam.m_nVersion = 0;
  m_updateParam.m_hStopEvent = m_hStopEvent.get();
  m_hVersionThread.reset(StartVersionThread(&m_updateParam));
  if (m_hVersionThread) ::ResumeThread(m_hVersionThread.get());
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
      break;
    case WM_NOTIFIER_CLICKED:
      OnNotifierClicked(wParam, lParam);
      return 0;
    case WM_NOTIFIER_CLOSED:
      OnNotifierClosed(lParam);
      return 0;
    case WM_SUMMARY_RESULT:
      OnSummaryResult(lParam);
      ArmQueueTimer(m_attention.Current());
      return 0;
    case WM_CHECK_FAILED:
      OnCheckFailed(lParam);
      ArmQueueTimer(m_attention.Current());
      return 0;
    case WM_CHECK_BEGIN:
      ForgetAccountsNotChecked();
      // Held, the icon keeps its look: the turning icon draws the eye too.
      if (m_attention.Current() == attention::Hold::kDeliver &&
          m_tray.LoadAnimationFrames(IDI_ANIM_1, IDI_ANIM_4, m_tray.IconSize())) {
        m_tray.StartIconAnimation(200, 60);
      }
      TellMissingPasswords();
      ArmQueueTimer(m_attention.Current());
      return 0;
    case WM_CHECK_END:
      m_tray.StopIconAnimation();
      return 0;
    case WM_NEW_VERSION:
      OnNewVersion();
      return 0;
    case kInstanceEventMessage:
      ShutDown();
      return 0;
    case kParkFocusMessage:
      if (m_bHiddenInTray) CSystemTray::ParkFocus(m_hWnd);
      return 0;
    case WM_TIMECHANGE:
    case WM_POWERBROADCAST:
      // The clock moved, or the computer woke: the timer's wait was reckoned
      // from a time that no longer holds. The session window hands both on.
      if (msg == WM_TIMECHANGE || wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) {
        ArmQueueTimer(UpdateAttention());
      }
      if (msg == WM_POWERBROADCAST) return TRUE;
      break;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The system may end the process as soon as this returns: save now.
      if (wParam) ShutDown();
      return 0;
    case WM_DESTROY:
      ::KillTimer(m_hWnd, kQueueTimer);
      m_instanceWatch.Stop();
      // The icon must not outlive the window, also when the object is kept
      // for a worker that is still running.
      m_tray.DeleteTrayIcon();
      if (win32::GetMainWindow() == m_hWnd) win32::SetMainWindow(nullptr);
      break;
  }
  return CPropertySheet::HandleMessage(msg, wParam, lParam);
}

bool CDeVovizaSheet::OnCommand(UINT id) {
  switch (id) {
    case ID_OPTIONS:
      ShowFromTray();
      return true;
    case ID_EXIT:
      ShutDown();
      return true;
    case ID_CHECK_NOW:
      if (m_hCheckNowEvent) ::SetEvent(m_hCheckNowEvent.get());
      return true;
    case ID_GOTO_WEBACCESS:
      GoToWebAccess();
      return true;
    case ID_NEW_NOTIFICATION:
      OnNewNotification();
      return true;
    case ID_MAKER_PAGE:
      OpenMakerPage();
      return true;
    case ID_PAUSE_1_HOUR:
    case ID_PAUSE_3_HOURS:
    case ID_PAUSE_MORNING:
    case ID_RESUME:
      if (id == ID_PAUSE_1_HOUR) m_attention.PauseFor(3600);
      if (id == ID_PAUSE_3_HOURS) m_attention.PauseFor(3 * 3600);
      if (id == ID_PAUSE_MORNING) m_attention.PauseUntilMorning();
      if (id == ID_RESUME) m_attention.Resume();
      ArmQueueTimer(UpdateAttention());
      // A catch-up is shown at once, not at the next idle tick.
      if (!m_queue.empty()) ::SetTimer(m_hWnd, kQueueTimer, kQueueSoonMs, nullptr);
      return true;
  }
  return false;
}

// The pause submenu as it is now: the end and "Resume" only while paused.
void CDeVovizaSheet::AdjustPauseMenu(HMENU menu) {
  if (m_attention.IsPaused()) {
    const std::wstring text = win32::FormatResString(IDS_PAUSED_UNTIL, m_attention.PauseEndText().c_str());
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

attention::Hold CDeVovizaSheet::UpdateAttention() {
  const attention::Hold hold = m_attention.Current();
  if (hold != attention::Hold::kDeliver) {
    // What waits in the queue is held too, so that nothing held is shown one
    // by one afterwards; a summary the user asked for stays.
    for (auto it = m_queue.begin(); it != m_queue.end();) {
      if (it->m_nKind == NOTIFY_SUMMARY || it->m_nKind == NOTIFY_CATCHUP) {
        ++it;
        continue;
      }
      m_attention.Keep(*it, hold);
      it = m_queue.erase(it);
    }
  } else {
    std::vector<NotifyItem> catchUp = m_attention.TakeCatchUp();
    if (!catchUp.empty()) m_bCatchUpSound = true;
    for (NotifyItem& item : catchUp) m_queue.push_back(std::move(item));
  }

  const bool pausedLook = hold == attention::Hold::kPaused || hold == attention::Hold::kQuietHours;
  if (pausedLook != m_bPausedLook) {
    m_bPausedLook = pausedLook;
    if (pausedLook) m_tray.StopIconAnimation();
  }
  SetTip(m_strTip);
  return hold;
}

// The small icons at the size the shell shows them now.
void CDeVovizaSheet::LoadTrayIcons() {
  HINSTANCE instance = win32::ResourceInstance();
  const int size = CSystemTray::ShellIconSize();
  auto load = [&](UINT id) {
    return win32::UniqueIcon(
        static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0)));
  };
  m_hSmallIcon = load(IDR_MAINFRAME);
  m_hPausedIcon = load(IDI_PAUSED);
  m_hFailingIcon = load(IDI_FAILING);
}

// At rest the icon tells first that an account cannot be checked (the user
// does not know it yet), then that notifications are held (the user chose
// it); the turning icon of a check in progress shows over either.
HICON CDeVovizaSheet::RestingTrayIcon() const {
  HICON normal = m_hSmallIcon ? m_hSmallIcon.get() : m_hIcon.get();
  if (m_status.FailingCount() > 0 && m_hFailingIcon) return m_hFailingIcon.get();
  if (m_bPausedLook && m_hPausedIcon) return m_hPausedIcon.get();
  return normal;
}

void CDeVovizaSheet::UpdateTrayIcon() {
  HICON icon = RestingTrayIcon();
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
  UpdateTrayIcon();
  if (m_tray.IsAnimating()) m_tray.LoadAnimationFrames(IDI_ANIM_1, IDI_ANIM_4, CSystemTray::ShellIconSize());
}

// The tooltip, led by the accounts that cannot be checked, then by what holds
// notifications while the user chose it; the shell cuts what does not fit.
void CDeVovizaSheet::SetTip(const std::wstring& tip) {
  m_strTip = tip;
  std::wstring shown;
  for (const std::wstring& line :
       {account_status::TooltipLine(m_status, LocalNow(), LoadStatusFormats()), m_attention.StatusText()}) {
    if (!line.empty()) shown += line + L"\n";
  }
  shown += tip;
  UpdateTrayIcon();
  if (shown == m_strShownTip) return;
  m_strShownTip = shown;
  m_tray.SetTrayTip(shown);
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
  PollRestoredPasswords();
  ArmQueueTimer(UpdateAttention());  // quiet hours may have begun, ended or moved
  // Hidden without an icon, the sheet could not be reached again.
  if (m_tray.IsHidden()) return;
  CSystemTray::HideSheetToTray(m_hWnd);
  m_bHiddenInTray = true;
}

// The worker skips accounts without a password; the user hears of each once.
void CDeVovizaSheet::TellMissingPasswords() {
  std::list<TLoginConfig> logins;
  GetConfig()->CopyLogins(logins);
  for (const TLoginConfig& login : logins) {
    // An account never filled in (a first OK on an empty page) has nothing to tell.
    if (!login.m_bUse || login.m_strUser.empty() || !login.m_strPassword.empty()) continue;
    if (std::any_of(m_listNoPasswordTold.begin(), m_listNoPasswordTold.end(),
                    [&](const account_key::TAccountKey& told) { return login.Is(told); })) {
      continue;
    }
    // Noted before the box: its loop may deliver the next check's message.
    m_listNoPasswordTold.push_back(login.Key());
    const std::wstring text = notify_text::ErrorText(login.m_strUser, win32::LoadResString(IDS_PASSWORD_UNREADABLE));
    if (m_attention.HoldIfNeeded(NotifyItem{text, login.m_strUser, NOTIFY_ERROR, 1, login.m_strURL})) continue;
    ::MessageBoxW(::GetDesktopWindow(), text.c_str(), win32::AppTitle().c_str(), MB_OK | MB_ICONWARNING);
  }
}

// An account that has a password again is asked at once, not at the next
// timed check, and would be told again should it lose it.
void CDeVovizaSheet::PollRestoredPasswords() {
  bool restored = false;
  for (auto it = m_listNoPasswordTold.begin(); it != m_listNoPasswordTold.end();) {
    TLoginConfig login;
    const bool exists = GetConfig()->FindLogin(*it, login);
    if (exists && login.m_strPassword.empty()) {
      ++it;
      continue;
    }
    restored = restored || exists;
    it = m_listNoPasswordTold.erase(it);
  }
  if (restored && m_hCheckNowEvent) ::SetEvent(m_hCheckNowEvent.get());
}

void CDeVovizaSheet::OnCancel() { AskAndShutDown(); }

void CDeVovizaSheet::ShowFromTray() {
  CSystemTray::ShowSheetFromTray(m_hWnd);
  m_bHiddenInTray = false;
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

  if (m_hStopEvent) ::SetEvent(m_hStopEvent.get());
  const ULONGLONG deadline = ::GetTickCount64() + kWorkerWaitMs;
  bool pollingEnded = WaitForWorker(m_hPollingThread, deadline);
  bool versionEnded = WaitForWorker(m_hVersionThread, deadline);
  m_bWorkerAbandoned = !pollingEnded || !versionEnded;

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

void CDeVovizaSheet::OnQueueTimer() {
  if (!m_instanceWatch.IsWatching() && m_hInstanceEvent &&
      ::WaitForSingleObject(m_hInstanceEvent, 0) == WAIT_OBJECT_0) {
    ShutDown();
    return;
  }
  const attention::Hold hold = UpdateAttention();
  // Held, only a summary the user asked for is shown; a catch-up not shown
  // yet waits for the next end of the hold.
  if (!m_queue.empty() && (hold == attention::Hold::kDeliver || m_queue.front().m_nKind == NOTIFY_SUMMARY)) {
    FeedPopup();
    m_ullNextFeed = ::GetTickCount64() + kQueueBusyMs;
  }
  ArmQueueTimer(hold);
}

// Each wake of this thread costs the system work even when nothing is to be
// done (many server round trips under Wine): the timer fires only when
// something can be shown or what holds can change.
void CDeVovizaSheet::ArmQueueTimer(attention::Hold hold) {
  if (!m_bRunning || m_bShutDown) return;
  ULONGLONG delay = 0;
  if (!m_queue.empty() && (hold == attention::Hold::kDeliver || m_queue.front().m_nKind == NOTIFY_SUMMARY)) {
    const ULONGLONG now = ::GetTickCount64();
    delay = std::max<ULONGLONG>(kQueueSoonMs, m_ullNextFeed > now ? m_ullNextFeed - now : 0);
  } else if (hold == attention::Hold::kSystemBusy && (m_attention.HasHeld() || !m_queue.empty())) {
    delay = kHeldBusyPollMs;
  } else {
    long long seconds = m_attention.SecondsToNextChange(kQueueLongestMs / 1000);
    // A failing account's time in the tooltip gains its date at midnight.
    if (m_status.FailingCount() > 0) {
      seconds = std::min(seconds, attention::SecondsToMinute(win32::LocalSecondOfDay(), 0));
    }
    delay = static_cast<ULONGLONG>(seconds) * 1000;
  }
  if (!m_instanceWatch.IsWatching()) delay = std::min<ULONGLONG>(delay, kInstancePollMs);
  ::SetTimer(m_hWnd, kQueueTimer, static_cast<UINT>(delay), nullptr);
}

void CDeVovizaSheet::FeedPopup() {
  auto shown = std::make_unique<NotifyItem>(m_queue.front());
  m_queue.pop_front();

  CNotifierConfig* config = GetConfig();
  TLoginConfig account;
  // The account went away meanwhile.
  if (!config->FindLogin({shown->m_strAccount, shown->m_strURL}, account)) return;

  win32::LogEvent(diagnostic_log::NotificationEvent(shown->m_nKind, shown->m_nCount));
  if (shown->m_nKind == NOTIFY_ERROR) {
    // A held error, after the catch-up: the warning it would have been.
    ::MessageBoxW(::GetDesktopWindow(), shown->m_strText.c_str(), win32::AppTitle().c_str(), MB_OK | MB_ICONWARNING);
    return;
  }
  // The catch-up of several accounts sounds once.
  bool sound = shown->m_nKind >= NOTIFY_MAIL && shown->m_nKind <= NOTIFY_APPROVAL;
  if (shown->m_nKind == NOTIFY_CATCHUP) {
    sound = m_bCatchUpSound;
    m_bCatchUpSound = false;
  }
  if (config->m_bAlertSound && sound && !config->m_strAlarmSound.empty()) {
    // A missing file plays nothing: no default sound in its place.
    ::PlaySoundW(config->m_strAlarmSound.c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT);
  }
  std::wstring text = shown->m_strText;
  // Without the icon no balloon can show: the popup does.
  if (config->m_nNotifyStyle == CNotifierConfig::kNotifyWindows &&
      m_tray.ShowBalloon(shown->m_strAccount, text, m_hIcon.get())) {
    m_balloonItem = std::move(*shown);
    return;
  }
  m_popup.ShowNotification(text, shown.release());
}

void CDeVovizaSheet::OnSummaryResult(LPARAM lParam) {
  std::unique_ptr<TSummaryAnswer> answer = PostedSummaryAnswers().Take(lParam);
  if (!answer) return;
  CNotifierConfig* config = GetConfig();
  // An answer for an account removed, or whose e-mail or address changed,
  // while its request ran is dropped: its files may be deleted already.
  TLoginConfig account;
  if (!config->FindLogin({answer->m_strUser, answer->m_strURL}, account)) return;
  TReadSummary read =
      answer->m_pRead ? std::move(*answer->m_pRead) : ReadSummaryAnswer(answer->m_strAnswer, config->m_strDataFolder);
  const TSummaryAccount summaryAccount{account.m_strUser, account.m_strURL,
                                       account.m_nHistoryNaming == TLoginConfig::kHistoryByAddress};
  TSummaryOutcome outcome = ComposeSummaryOutcome(summaryAccount, read, config->m_strDataFolder, LoadSummaryFormats());
  if (!outcome.m_bParsed) {
    RecordFailure(account, account_status::Failure::kBadAnswer);
    return;
  }
  if (outcome.m_bError) {
    RecordFailure(account, account_status::Failure::kServerError, 0, outcome.m_strMessage);
    if (m_attention.HoldIfNeeded(
            NotifyItem{outcome.m_strErrorText, account.m_strUser, NOTIFY_ERROR, 1, account.m_strURL})) {
      return;
    }
    ::MessageBoxW(::GetDesktopWindow(), outcome.m_strErrorText.c_str(), win32::AppTitle().c_str(),
                  MB_OK | MB_ICONWARNING);
    return;
  }
  m_status.Succeeded(account.Key(), LocalNow());
  for (NotifyItem& item : outcome.m_items) {
    if (!m_attention.HoldIfNeeded(item)) m_queue.push_back(std::move(item));
  }

  {
    win32::Lock lock(config->m_csLogins);
    for (TLoginConfig& login : config->m_listLogins) {
      if (login.Is(account.Key())) {
        login.m_nMailCount = outcome.m_nMailCount;
        login.m_nAppointmentCount = outcome.m_nAppointmentCount;
        login.m_nArticleCount = outcome.m_nArticleCount;
        login.m_nApprovalCount = outcome.m_nApprovalCount;
        break;
      }
    }
  }

  SetTip(notify_text::Tooltip(win32::LoadResString(IDS_SUMMARY_TEXT), win32::LoadResString(IDS_APP_TITLE),
                              account.m_strUser, CountsOf(outcome)));
}

void CDeVovizaSheet::OnCheckFailed(LPARAM lParam) {
  std::unique_ptr<TCheckFailure> failure = PostedCheckFailures().Take(lParam);
  if (!failure) return;
  TLoginConfig account;
  if (!GetConfig()->FindLogin({failure->m_strUser, failure->m_strURL}, account)) return;  // gone meanwhile
  RecordFailure(account, failure->m_eFailure, failure->m_nHttpStatus);
}

void CDeVovizaSheet::RecordFailure(const TLoginConfig& account, account_status::Failure failure, int httpStatus,
                                   const std::wstring& message) {
  win32::LogEvent(diagnostic_log::CheckFailedEvent(account.m_strUser, failure, httpStatus));
  m_status.Failed(account.Key(), failure, LocalNow(), httpStatus, message);
  SetTip(m_strTip);  // the status line leads it
}

// An account removed or switched off is no longer told as failing.
void CDeVovizaSheet::ForgetAccountsNotChecked() {
  std::list<TLoginConfig> logins;
  GetConfig()->CopyLogins(logins);
  std::vector<account_key::TAccountKey> checked;
  for (const TLoginConfig& login : logins) {
    if (login.m_bUse) checked.push_back(login.Key());
  }
  m_status.KeepOnly(checked);
  SetTip(m_strTip);
}

void CDeVovizaSheet::OnNewNotification() {
  CNotifierConfig* config = GetConfig();
  int inUse = 0;
  {
    win32::Lock lock(config->m_csLogins);
    for (const TLoginConfig& login : config->m_listLogins) {
      if (login.m_bUse) ++inUse;
    }
  }

  if (inUse == 1) {
    TLoginConfig account;
    if (!config->GetFirstActiveLogin(account)) return;
    for (const NotifyItem& queued : m_queue) {
      if (queued.m_nKind == NOTIFY_SUMMARY) return;  // shown in its turn
    }
    NotifyItem item;
    item.m_strText = notify_text::Summary(win32::LoadResString(IDS_SUMMARY_TEXT), account.m_strUser, CountsOf(account));
    item.m_strAccount = account.m_strUser;
    item.m_strURL = account.m_strURL;
    item.m_nKind = NOTIFY_SUMMARY;
    m_queue.push_back(std::move(item));
    ::SetTimer(m_hWnd, kQueueTimer, kQueueSoonMs, nullptr);
    return;
  }

  if (m_bSummaryDialogOpen) {
    if (m_pSummaryDialog && m_pSummaryDialog->GetSafeHwnd()) {
      ::SetForegroundWindow(m_pSummaryDialog->GetSafeHwnd());
      ::SetFocus(m_pSummaryDialog->GetSafeHwnd());
    }
    return;
  }
  m_bSummaryDialogOpen = true;
  CDlgSummary dialog(nullptr, m_status);
  m_pSummaryDialog = &dialog;
  dialog.DoModal();
  m_pSummaryDialog = nullptr;
  m_bSummaryDialogOpen = false;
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

void CDeVovizaSheet::OnNewVersion() {
  std::wstring text = win32::FormatResString(IDS_ASK_DOWNLOAD, m_updateParam.m_strMessage.c_str());
  if (win32::AppMessageBox(m_hWnd, text, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) return;
  const std::wstring& address = m_updateParam.m_strDownload;
  // Only a web address: a file path or another scheme would run something.
  if (address.rfind(L"http://", 0) == 0 || address.rfind(L"https://", 0) == 0) {
    ::ShellExecuteW(m_hWnd, L"open", address.c_str(), nullptr, nullptr, SW_SHOW);
  }
}
