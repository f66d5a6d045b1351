// The system's clock and state, and the string-table texts, for the announcer.
#include "ui/announcer_support.h"

#include <windows.h>

#include <algorithm>
#include <list>

#include "net/network_probe.h"
#include "pages/dlg_summary.h"
#include "pages/kind_texts.h"
#include "res/resource.h"
#include "settings/notifier_config.h"
#include "win32/resources.h"
#include "win32/user_state.h"

// Gives the announcer its view of the clock, the user's state and the network, and loads the texts
// it composes from. The time and state methods ask the system anew at each call and keep nothing.
// Now is wall-clock time, which can jump when the clock is set, while TickMs counts milliseconds
// since the system started and suits measuring spans. The main sheet calls LoadAnnouncerTexts,
// which gathers the other format sets, when it constructs its announcer.
int64_t CSystemWorld::Now() const { return win32::UnixNow(); }
int CSystemWorld::SecondOfDay() const { return win32::LocalSecondOfDay(); }
uint64_t CSystemWorld::TickMs() const { return ::GetTickCount64(); }
account_status::TStamp CSystemWorld::Stamp() const { return LocalNow(); }
attention::SystemState CSystemWorld::SystemState() const { return win32::QueryUserNotificationState(); }

// Online again when the network reaches any account in use.
bool CSystemWorld::NetworkOnline() const {
  // Works on a copy so that the accounts' lock is not held while the network is probed. The search
  // stops at the first account in use that can be reached; with none in use the answer is false.
  std::list<TLoginConfig> logins;
  GetConfig()->CopyLogins(logins);
  return std::any_of(logins.begin(), logins.end(),
                     [](const TLoginConfig& login) { return login.m_bUse && NetworkReaches(login.m_strURL); });
}

// The time zone's rule of that instant's year, as the system applies it.
int64_t CSystemWorld::UtcOffsetAt(int64_t utc) const {
  constexpr int64_t kFileTimeOf1970 = 11644473600LL;  // seconds from 1601 to 1970
  constexpr int64_t kTicksPerSecond = 10000000LL;
  ULARGE_INTEGER ticks;
  // FILETIME counts 100-nanosecond ticks from 1601. An instant before that makes the sum negative,
  // the cast turns it into a huge value that FileTimeToSystemTime refuses, and the result is 0.
  ticks.QuadPart = static_cast<ULONGLONG>((utc + kFileTimeOf1970) * kTicksPerSecond);
  const FILETIME universal{ticks.LowPart, ticks.HighPart};
  SYSTEMTIME utcTime, localTime;
  FILETIME local;
  if (!::FileTimeToSystemTime(&universal, &utcTime) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &localTime) ||
      !::SystemTimeToFileTime(&localTime, &local)) {
    // A failed conversion counts as no offset, so the caller cannot tell it from a zone that is at
    // UTC.
    return 0;
  }
  ULARGE_INTEGER localTicks;
  localTicks.LowPart = local.dwLowDateTime;
  localTicks.HighPart = local.dwHighDateTime;
  // Local minus universal time, positive east of Greenwich: for utc 0 in a zone nine hours ahead,
  // the local ticks come to 11644506000 seconds, and taking off 11644473600 and 0 leaves 32400.
  return static_cast<int64_t>(localTicks.QuadPart / kTicksPerSecond) - kFileTimeOf1970 - utc;
}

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

attention::TCatchUpFormats LoadCatchUpFormats() {
  attention::TCatchUpFormats f;
  f.m_strLeadPaused = win32::LoadResString(IDS_CATCHUP_PAUSED);
  f.m_strLeadQuiet = win32::LoadResString(IDS_CATCHUP_QUIET);
  f.m_strLeadBusy = win32::LoadResString(IDS_CATCHUP_BUSY);
  // Only the first id is handed to LoadKindCountTexts, so the ids must stay consecutive. The
  // assertion compares just the two ends, +0 and +7; the six between them must keep their order
  // too.
  static_assert(IDS_CATCHUP_APPROVAL_MANY == IDS_CATCHUP_MAIL_ONE + 7, "the eight texts in a row");
  LoadKindCountTexts(IDS_CATCHUP_MAIL_ONE, f);
  f.m_strSeparator = win32::LoadResString(IDS_CATCHUP_SEPARATOR);
  f.m_strLeadAway = win32::LoadResString(IDS_CATCHUP_AWAY);
  f.m_strMore = win32::LoadResString(IDS_CATCHUP_MORE);
  return f;
}

announcer::TTexts LoadAnnouncerTexts() {
  announcer::TTexts texts;
  texts.m_summary = LoadSummaryFormats();
  texts.m_catchUp = LoadCatchUpFormats();
  texts.m_status = LoadStatusFormats();
  texts.m_strSummary = win32::LoadResString(IDS_SUMMARY_TEXT);
  texts.m_strAppTitle = win32::LoadResString(IDS_APP_TITLE);
  texts.m_strCaption = win32::LoadResString(IDS_SHEET_CAPTION);
  // Loaded unformatted: the time is filled in when the text is used.
  texts.m_strPausedUntil = win32::LoadResString(IDS_PAUSED_UNTIL);
  texts.m_strQuietUntil = win32::LoadResString(IDS_QUIET_UNTIL);
  texts.m_strPasswordMissing = win32::LoadResString(IDS_PASSWORD_UNREADABLE);
  return texts;
}
