// The Notification page: the check interval and the kinds announced, read
// from and written to the settings object.
#include "pages/page_alert.h"

#include <commctrl.h>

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

}  // namespace

CPageAlert::CPageAlert() : CPropertyPage(IDD_PAGE_ALERT) {}

void CPageAlert::DoDataExchange(win32::CDataExchange& dx) {
  win32::DDX_Check(dx, IDC_CHECK_ENABLED, m_bCheckEnabled);
  if (dx.IsSaving() && !m_bCheckEnabled) {
    ExchangeIntervalWhileOff(dx);
  } else {
    win32::DDX_Text(dx, IDC_INTERVAL, m_nCheckInterval);
    win32::DDV_MinMaxUInt(dx, m_nCheckInterval, kMinInterval, kMaxInterval);
    if (dx.IsSaving() && !dx.Failed()) m_nLastValidInterval = m_nCheckInterval;
  }
  win32::DDX_Control(dx, IDC_INTERVAL_SPIN, m_hIntervalSpin);
  win32::DDX_Check(dx, IDC_NOTIFY_MAIL, m_bNotifyMail);
  win32::DDX_Check(dx, IDC_NOTIFY_APPOINTMENT, m_bNotifyAppointment);
  win32::DDX_Check(dx, IDC_NOTIFY_ARTICLE, m_bNotifyArticle);
  win32::DDX_Check(dx, IDC_ALERT_SOUND, m_bAlertSound);
  win32::DDX_Check(dx, IDC_NOTIFY_APPROVAL, m_bNotifyApproval);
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
  if (m_hIntervalSpin) ::SendMessageW(m_hIntervalSpin, UDM_SETRANGE32, kMinInterval, kMaxInterval);
  if (!m_bCheckEnabled) EnableDependents(false);
  UpdateData(false);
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
  if (code == BN_CLICKED && (id == IDC_NOTIFY_MAIL || id == IDC_NOTIFY_APPOINTMENT || id == IDC_NOTIFY_ARTICLE ||
                             id == IDC_ALERT_SOUND || id == IDC_NOTIFY_APPROVAL)) {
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
  config->SaveSettings();
  return CPropertyPage::OnApply();
}
