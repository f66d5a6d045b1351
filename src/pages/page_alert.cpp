// The Notification page: the check interval and the kinds announced, read
// from and written to the settings object.
#include "pages/page_alert.h"

#include <commctrl.h>

#include <iterator>
#include <optional>

#include "core/time_typing.h"
#include "res/resource.h"
#include "settings/notifier_config.h"
#include "win32/ddx.h"

namespace {

// Everything on the page but "Check for new information" itself.
constexpr int kDependentControls[] = {IDC_INTERVAL,       IDC_INTERVAL_SPIN,   IDC_NOTIFY_MAIL, IDC_NOTIFY_APPOINTMENT,
                                      IDC_NOTIFY_ARTICLE, IDC_NOTIFY_APPROVAL, IDC_ALERT_SOUND};

bool IsValidInterval(UINT minutes) {
  return minutes >= CPageAlert::kMinInterval && minutes <= CPageAlert::kMaxInterval;
}

void SelectNextField(HWND control) { ::DefSubclassProc(control, WM_KEYDOWN, VK_RIGHT, 0); }

std::optional<time_typing::Key> TypingKey(UINT msg, WPARAM wParam) {
  using time_typing::Key;
  switch (msg) {
    case WM_CHAR:
      if (wParam >= L'0' && wParam <= L'9') return Key::kDigit;
      if (wParam == L':' || wParam == L'.' || wParam == L' ') return Key::kSeparator;
      return std::nullopt;
    case WM_KEYDOWN:
      if (wParam == VK_RIGHT) return Key::kNextField;
      if (wParam == VK_LEFT || wParam == VK_UP || wParam == VK_DOWN || wParam == VK_HOME || wParam == VK_END ||
          wParam == VK_TAB || wParam == VK_BACK || wParam == VK_DELETE) {
        return Key::kOther;
      }
      return std::nullopt;
    case WM_LBUTTONDOWN:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return Key::kOther;
    default:
      return std::nullopt;
  }
}

// A quiet-hours time control: what is typed reaches the field it is meant for.
LRESULT CALLBACK TypedTimeProc(HWND control, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
  if (msg == WM_NCDESTROY) ::RemoveWindowSubclass(control, TypedTimeProc, id);
  const std::optional<time_typing::Key> key = TypingKey(msg, wParam);
  if (!key) return ::DefSubclassProc(control, msg, wParam, lParam);
  switch (reinterpret_cast<time_typing::CTimeTyping*>(data)->Take(*key)) {
    case time_typing::Action::kPass:
      break;
    case time_typing::Action::kPassThenNext: {
      const LRESULT result = ::DefSubclassProc(control, msg, wParam, lParam);
      SelectNextField(control);
      return result;
    }
    case time_typing::Action::kNext:
      SelectNextField(control);
      return 0;
    case time_typing::Action::kSwallow:
      return 0;
  }
  return ::DefSubclassProc(control, msg, wParam, lParam);
}

}  // namespace

CPageAlert::CPageAlert() : CPropertyPage(IDD_PAGE_ALERT) {
  // The time controls' class, which the program's start does not register.
  INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_DATE_CLASSES};
  ::InitCommonControlsEx(&icc);
}

// A time control shows hours and minutes of a day; the date part is today's
// and means nothing.
void CPageAlert::ExchangeQuietTime(win32::CDataExchange& dx, int id, int& minute) {
  HWND control = ::GetDlgItem(dx.Dialog(), id);
  if (!control) return;
  SYSTEMTIME time = {};
  if (dx.IsSaving()) {
    if (::SendMessageW(control, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) == GDT_VALID) {
      minute = time.wHour * 60 + time.wMinute;
    }
    return;
  }
  ::GetLocalTime(&time);
  time.wHour = static_cast<WORD>(minute / 60);
  time.wMinute = static_cast<WORD>(minute % 60);
  time.wSecond = 0;
  time.wMilliseconds = 0;
  ::SendMessageW(control, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
}

// Two radio buttons; the style stays as it was should neither be checked.
void CPageAlert::ExchangeNotifyStyle(win32::CDataExchange& dx) {
  HWND dialog = dx.Dialog();
  if (dx.IsSaving()) {
    if (::IsDlgButtonChecked(dialog, IDC_STYLE_WINDOWS) == BST_CHECKED)
      m_nNotifyStyle = CNotifierConfig::kNotifyWindows;
    if (::IsDlgButtonChecked(dialog, IDC_STYLE_POPUP) == BST_CHECKED) m_nNotifyStyle = CNotifierConfig::kNotifyPopup;
    return;
  }
  ::CheckRadioButton(dialog, IDC_STYLE_POPUP, IDC_STYLE_WINDOWS,
                     m_nNotifyStyle == CNotifierConfig::kNotifyWindows ? IDC_STYLE_WINDOWS : IDC_STYLE_POPUP);
}

void CPageAlert::EnableQuietTimes() {
  for (int id : {IDC_QUIET_START, IDC_QUIET_END}) {
    if (HWND control = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(control, m_bQuietHours ? TRUE : FALSE);
  }
}

// The fewest minutes the page takes: an administrator's policy may raise it.
UINT CPageAlert::MinInterval() {
  const std::optional<int>& policy = GetConfig()->m_policies.m_nMinCheckInterval;
  return policy ? std::max<UINT>(kMinInterval, static_cast<UINT>(*policy)) : kMinInterval;
}

void CPageAlert::DoDataExchange(win32::CDataExchange& dx) {
  win32::DDX_Check(dx, IDC_CHECK_ENABLED, m_bCheckEnabled);
  if (dx.IsSaving() && !m_bCheckEnabled) {
    ExchangeIntervalWhileOff(dx);
  } else {
    win32::DDX_Text(dx, IDC_INTERVAL, m_nCheckInterval);
    win32::DDV_MinMaxUInt(dx, m_nCheckInterval, MinInterval(), kMaxInterval);
    if (dx.IsSaving() && !dx.Failed()) m_nLastValidInterval = m_nCheckInterval;
  }
  win32::DDX_Control(dx, IDC_INTERVAL_SPIN, m_hIntervalSpin);
  win32::DDX_Check(dx, IDC_NOTIFY_MAIL, m_bNotifyMail);
  win32::DDX_Check(dx, IDC_NOTIFY_APPOINTMENT, m_bNotifyAppointment);
  win32::DDX_Check(dx, IDC_NOTIFY_ARTICLE, m_bNotifyArticle);
  win32::DDX_Check(dx, IDC_ALERT_SOUND, m_bAlertSound);
  win32::DDX_Check(dx, IDC_NOTIFY_APPROVAL, m_bNotifyApproval);
  win32::DDX_Check(dx, IDC_QUIET_HOURS, m_bQuietHours);
  ExchangeQuietTime(dx, IDC_QUIET_START, m_nQuietStart);
  ExchangeQuietTime(dx, IDC_QUIET_END, m_nQuietEnd);
  ExchangeNotifyStyle(dx);
  win32::DDX_Check(dx, IDC_SHOW_DETAILS, m_bShowDetails);
}

// A greyed box that held a bad number would refuse OK with the focus sent to
// a control the user cannot reach: no message, the last valid interval instead.
void CPageAlert::ExchangeIntervalWhileOff(win32::CDataExchange& dx) {
  BOOL isNumber = FALSE;
  const UINT typed = ::GetDlgItemInt(dx.Dialog(), IDC_INTERVAL, &isNumber, FALSE);
  if (isNumber && IsValidInterval(typed)) m_nLastValidInterval = typed;
  m_nCheckInterval = m_nLastValidInterval;
  if (!isNumber || typed != m_nCheckInterval) ::SetDlgItemInt(dx.Dialog(), IDC_INTERVAL, m_nCheckInterval, FALSE);
}

BOOL CPageAlert::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  const CNotifierConfig* config = GetConfig();
  m_bCheckEnabled = config->m_bCheckEnabled;
  // A negative stored interval shows as a number the range check rejects
  // (while checking is on).
  m_nCheckInterval = static_cast<UINT>(config->m_nCheckInterval);
  m_nLastValidInterval = IsValidInterval(m_nCheckInterval) ? m_nCheckInterval : kDefaultInterval;
  if (!m_bCheckEnabled) m_nCheckInterval = m_nLastValidInterval;
  m_bNotifyMail = config->m_bNotifyMail;
  m_bNotifyAppointment = config->m_bNotifyAppointment;
  m_bNotifyArticle = config->m_bNotifyArticle;
  m_bNotifyApproval = config->m_bNotifyApproval;
  m_bAlertSound = config->m_bAlertSound;
  m_bQuietHours = config->m_bQuietHours;
  m_nQuietStart = config->m_nQuietStart;
  m_nQuietEnd = config->m_nQuietEnd;
  m_nNotifyStyle = config->m_nNotifyStyle;
  m_bShowDetails = config->m_bShowDetails;
  const int timeIds[] = {IDC_QUIET_START, IDC_QUIET_END};
  for (size_t i = 0; i < std::size(timeIds); ++i) {
    HWND control = ::GetDlgItem(m_hWnd, timeIds[i]);
    if (!control) continue;
    // 24-hour, whatever the user's locale says.
    ::SendMessageW(control, DTM_SETFORMATW, 0, LPARAM(L"HH:mm"));
    ::SetWindowSubclass(control, TypedTimeProc, 1, reinterpret_cast<DWORD_PTR>(&m_timeTyping[i]));
  }
  if (m_hIntervalSpin) ::SendMessageW(m_hIntervalSpin, UDM_SETRANGE32, MinInterval(), kMaxInterval);
  // A notification style the administrator's policy holds is shown greyed;
  // a line tells that a policy holds it or the interval's minimum.
  if (config->m_policies.m_nNotifyStyle) {
    for (int id : {IDC_STYLE_POPUP, IDC_STYLE_WINDOWS}) ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
  }
  const bool held = config->m_policies.m_nNotifyStyle || config->m_policies.m_nMinCheckInterval;
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_POLICY_NOTE), held ? SW_SHOW : SW_HIDE);
  if (!m_bCheckEnabled) EnableDependents(false);
  UpdateData(false);
  EnableQuietTimes();
  return TRUE;
}

void CPageAlert::EnableDependents(bool enable) {
  for (int id : kDependentControls) {
    if (HWND control = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(control, enable ? TRUE : FALSE);
  }
}

void CPageAlert::SetModified() {
  if (HWND sheet = ::GetParent(m_hWnd)) ::SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

INT_PTR CPageAlert::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == DTN_DATETIMECHANGE &&
        (header->idFrom == IDC_QUIET_START || header->idFrom == IDC_QUIET_END)) {
      SetModified();
      return TRUE;
    }
  }
  if (msg != WM_COMMAND) return CPropertyPage::HandleMessage(msg, wParam, lParam);
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (id == IDC_CHECK_ENABLED && code == BN_CLICKED) {
    SetModified();
    // Turning checking off puts the last valid interval into the greyed box.
    UpdateData(true);
    EnableDependents(m_bCheckEnabled != 0);
    return TRUE;
  }
  if (id == IDC_INTERVAL && code == EN_CHANGE) {
    SetModified();
    return TRUE;
  }
  if (id == IDC_QUIET_HOURS && code == BN_CLICKED) {
    SetModified();
    m_bQuietHours = ::IsDlgButtonChecked(m_hWnd, IDC_QUIET_HOURS) == BST_CHECKED;
    EnableQuietTimes();
    return TRUE;
  }
  if (code == BN_CLICKED &&
      (id == IDC_NOTIFY_MAIL || id == IDC_NOTIFY_APPOINTMENT || id == IDC_NOTIFY_ARTICLE || id == IDC_ALERT_SOUND ||
       id == IDC_NOTIFY_APPROVAL || id == IDC_STYLE_POPUP || id == IDC_STYLE_WINDOWS || id == IDC_SHOW_DETAILS)) {
    SetModified();
    return TRUE;
  }
  return CPropertyPage::HandleMessage(msg, wParam, lParam);
}

BOOL CPageAlert::OnApply() {
  if (!UpdateData(true)) {
    // The user has been told; nothing of the page is stored and the sheet
    // stays open on the interval.
    BringForward(IDC_INTERVAL);
    return FALSE;
  }
  CNotifierConfig* config = GetConfig();
  config->m_bCheckEnabled = m_bCheckEnabled;
  config->m_nCheckInterval = static_cast<int>(m_nCheckInterval);
  config->m_bNotifyMail = m_bNotifyMail;
  config->m_bNotifyAppointment = m_bNotifyAppointment;
  config->m_bNotifyArticle = m_bNotifyArticle;
  config->m_bNotifyApproval = m_bNotifyApproval;
  config->m_bAlertSound = m_bAlertSound;
  config->m_bQuietHours = m_bQuietHours;
  config->m_nQuietStart = m_nQuietStart;
  config->m_nQuietEnd = m_nQuietEnd;
  config->m_nNotifyStyle = m_nNotifyStyle;
  config->m_bShowDetails = m_bShowDetails;
  config->SaveSettings();
  return CPropertyPage::OnApply();
}
