// The options sheet's "Notification" page: whether and how often the web
// access is checked, which kinds of news are announced, the sound, and the
// quiet hours (two 24-hour times, greyed while they are off), and whether
// notifications show in the program's popup or as Windows notifications, and
// whether the popup for several items names some of them.
// OK keeps the sheet open on this page while checking is on and the interval
// is not a number from 5 to 60, so the settings never hold another interval
// from here. While checking is off the greyed interval cannot be corrected:
// an invalid one gives way to the last valid interval, which the box shows.
#pragma once

#include <windows.h>

#include "core/time_typing.h"
#include "win32/property_sheet.h"

class CPageAlert : public win32::CPropertyPage {
 public:
  static constexpr UINT kMinInterval = 5;
  // kMinInterval, or more under the administrator's policy.
  static UINT MinInterval();
  static constexpr UINT kMaxInterval = 60;
  static constexpr UINT kDefaultInterval = 10;

  CPageAlert();

  BOOL OnApply() override;

 protected:
  void DoDataExchange(win32::CDataExchange& dx) override;
  BOOL OnInitDialog() override;
  INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void EnableDependents(bool enable);
  void ExchangeIntervalWhileOff(win32::CDataExchange& dx);
  void SetModified();
  void EnableQuietTimes();
  void ExchangeQuietTime(win32::CDataExchange& dx, int id, int& minute);
  void ExchangeNotifyStyle(win32::CDataExchange& dx);

  BOOL m_bCheckEnabled = 0;
  UINT m_nCheckInterval = 0;
  UINT m_nLastValidInterval = kDefaultInterval;  // from the settings or the last read that passed
  HWND m_hIntervalSpin = nullptr;
  BOOL m_bNotifyMail = 0;
  BOOL m_bNotifyAppointment = 0;
  BOOL m_bNotifyArticle = 0;
  BOOL m_bNotifyApproval = 0;
  BOOL m_bAlertSound = 0;
  BOOL m_bQuietHours = 0;
  int m_nQuietStart = 0;  // minutes after midnight
  int m_nQuietEnd = 0;
  time_typing::CTimeTyping m_timeTyping[2];  // of the start and the end control
  int m_nNotifyStyle = 0;                    // CNotifierConfig::NotifyStyle
  BOOL m_bShowDetails = 0;
};
