// When the user does not want to be interrupted: the rule that holds or
// delivers notifications (a pause from the tray, quiet hours, the system's own
// busy states) and the one catch-up text per account given when the hold
// ends. Pure functions of the time and the settings, so that the table of
// cases runs natively; the caller reads the clock and the system.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/notify_item.h"

namespace attention {

constexpr int kMinutesPerDay = 24 * 60;
constexpr int64_t kSecondsPerDay = 24 * 60 * 60;
// A pause never lasts longer than this from now, also when the stored end
// lies further ahead (clock set back, a damaged value).
constexpr int64_t kMaxPauseSeconds = 7 * kSecondsPerDay;
constexpr int kMorningMinute = 8 * 60;  // "until tomorrow morning"
constexpr int kDefaultQuietStart = 22 * 60;
constexpr int kDefaultQuietEnd = 7 * 60;

// What the system says of the user (its notification state), reduced to what
// matters here.
enum class SystemState { kAccepts, kBusy, kFullScreen3D, kPresentation, kQuietTime };

// Quiet hours in minutes after local midnight; a range whose end is not after
// its start runs across midnight, and one whose start equals its end is empty.
struct TQuietHours {
  bool m_bEnabled = false;
  int m_nStart = kDefaultQuietStart;
  int m_nEnd = kDefaultQuietEnd;
};

// Why notifications are held; the first that applies, in this order. kAway:
// the session is locked, the user is not at the screen.
enum class Hold { kDeliver, kPaused, kQuietHours, kAway, kSystemBusy };

// The pause as it counts now (times in seconds of one clock, for instance
// since 1970 in UTC): 0 when stored is 0 or not after now, else stored but at
// most kMaxPauseSeconds after now.
int64_t EffectivePauseEnd(int64_t now, int64_t stored);

// Whether minuteOfDay (0..1439, local) lies in the range; off or empty is never.
// Values out of 0..1439 are taken modulo a day.
bool InQuietHours(const TQuietHours& quiet, int minuteOfDay);

// The rule: now and pauseEnd on the clock of EffectivePauseEnd, minuteOfDay
// the local time of now.
Hold Decide(int64_t now, int minuteOfDay, int64_t pauseEnd, const TQuietHours& quiet, SystemState state);

// Seconds from a local time of day (seconds after midnight) to the next time
// the clock reads minuteOfDay; a time exactly at it gives a whole day.
int64_t SecondsToMinute(int secondOfDay, int minuteOfDay);
// The same for kMorningMinute.
int64_t SecondsToNextMorning(int secondOfDay);

// The local clock's offset from UTC in seconds at an instant (local = utc +
// offset); it changes on daylight-saving nights.
using UtcOffset = std::function<int64_t(int64_t utc)>;
// The first instant after now (seconds since 1970, UTC) at which the local
// clock reads minuteOfDay, also when the clock springs forward or falls back
// in between. A minute the clock skips is taken at its place after the jump.
int64_t NextLocalMinute(int64_t now, int minuteOfDay, const UtcOffset& offset);
// The local minute of the day of an instant.
int LocalMinuteOf(int64_t utc, const UtcOffset& offset);

// Seconds until the rule's answer can next change with the clock alone: the
// end of the pause or the next start or end of quiet hours, whichever comes
// first, at most limit (also when neither is set). The system's busy states
// tell no end and are not counted. At least 1 when limit is.
int64_t SecondsToNextChange(int64_t now, int secondOfDay, int64_t pauseEnd, const TQuietHours& quiet, int64_t limit);

// "HH:MM" of a minute of the day (taken modulo a day).
std::wstring ClockText(int minuteOfDay);

// -- the catch-up ---------------------------------------------------------------

// The string-table texts: a lead per reason ("%s" the user, then "%s" the list
// of counts), each kind's count for one and for several ("%d"), and what
// stands between two counts.
struct TCatchUpFormats {
  std::wstring m_strLeadPaused, m_strLeadQuiet, m_strLeadBusy;
  std::wstring m_strMailOne, m_strMailMany;
  std::wstring m_strAppointmentOne, m_strAppointmentMany;
  std::wstring m_strArticleOne, m_strArticleMany;
  std::wstring m_strApprovalOne, m_strApprovalMany;
  std::wstring m_strSeparator;
  std::wstring m_strLeadAway;
  std::wstring m_strMore;  // "and %d more kinds": the kinds a text too long for the popup leaves out
};

// What arrived while held: per account (in the order they first had news) the
// new items of each kind, the error items in their order, and the reason the
// hold had when its first item came.
class CHeldNotifications {
 public:
  struct TAccount {
    std::wstring m_strUser;
    std::wstring m_strURL;
    int m_nMail = 0, m_nAppointment = 0, m_nArticle = 0, m_nApproval = 0;
  };

  // Counts a notification of kinds mail..approval (its m_nCount items), keeps
  // an error item as it is; other kinds are not held and are ignored.
  void Add(const NotifyItem& item, Hold reason);
  bool Empty() const { return m_accounts.empty() && m_errors.empty(); }
  void Clear();
  const std::vector<TAccount>& Accounts() const { return m_accounts; }
  const std::vector<NotifyItem>& Errors() const { return m_errors; }
  Hold Reason() const { return m_reason; }

 private:
  std::vector<TAccount> m_accounts;
  std::vector<NotifyItem> m_errors;
  Hold m_reason = Hold::kDeliver;
};

// One NOTIFY_CATCHUP item per account with anything counted (kinds with 0 left
// out, mail, appointment, article, approval in that order), then the error
// items unchanged. A text that fits says nothing less than it could: when the
// whole list does not, the last kinds give way to m_strMore, as few as
// needed (at least the first kind stays).
using Fits = std::function<bool(const std::wstring&)>;
std::vector<NotifyItem> ComposeCatchUp(const CHeldNotifications& held, const TCatchUpFormats& formats,
                                       const Fits& fits = {});

}  // namespace attention
