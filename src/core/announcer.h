// What the user is told, and when: every decision about notifications, in a
// model that no window owns. The main sheet turns window messages into the
// events below and carries out, in order, the actions each event returns; it
// decides nothing itself. The announcer keeps the accounts' state in one
// place (the counts of their last answer and how their checks go, in the
// board; what arrived while notifications were held, for the catch-up), the
// queue of popups and the queue of warnings.
//
// Warnings (an account's error) never stack: one stands at a time, the same
// warning (account and text) waiting or standing is not added again, and the
// next one comes only after WarningClosed. The sheet shows a warning after
// the handler that received kWarn has returned, never from inside it.
//
// Time and the system's busy state come from a CWorld, so that tables of
// event sequences run natively with a clock the test moves. No Win32 header.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/account_key.h"
#include "core/account_status.h"
#include "core/attention.h"
#include "core/notify_item.h"
#include "core/recent_notifications.h"
#include "core/summary_outcome.h"

namespace announcer {

// The clock and the system, as the running program or a test sees them.
class CWorld {
 public:
  virtual ~CWorld() = default;
  virtual int64_t Now() const = 0;                   // seconds since 1970, UTC
  virtual int SecondOfDay() const = 0;               // local
  virtual uint64_t TickMs() const = 0;               // a monotonic clock
  virtual account_status::TStamp Stamp() const = 0;  // local date and time
  // Asked only when nothing of the user's own choosing holds notifications.
  virtual attention::SystemState SystemState() const = 0;
  // The local clock's offset from UTC at an instant (daylight saving).
  virtual int64_t UtcOffsetAt(int64_t utc) const = 0;
  // Whether the network reaches the accounts' servers again; asked only
  // while it did not.
  virtual bool NetworkOnline() const = 0;
};

// The tray icon at rest: first that an account cannot be checked (the user
// does not know it yet), then that notifications are held (the user chose
// it); the turning icon of a check in progress shows over either.
enum class Icon { kNormal, kPaused, kFailing };

enum class Do {
  kShowPopup,          // m_item in the popup
  kShowBalloon,        // m_item as the shell's balloon; the popup when none can show
  kPlaySound,          // the alert sound
  kWarn,               // m_strText in a warning box once the handler has returned
  kSetTip,             // m_strText as the tray tooltip
  kSetIcon,            // m_eIcon as the tray icon at rest
  kAnimate,            // turn the tray icon: a check runs
  kStopAnimation,      //
  kStorePause,         // m_nValue: the end of the pause to keep (0: none)
  kCheckNow,           // a check at once
  kOpenSummaryDialog,  // the "New notification" dialog, from Board()
  kLog,                // m_strText: a line of the diagnostic log
  kWakeIn,             // m_nValue: milliseconds until the next Timer; -1: none is needed
};

struct TAction {
  Do m_eDo = Do::kLog;
  NotifyItem m_item;
  std::wstring m_strText;
  Icon m_eIcon = Icon::kNormal;
  int64_t m_nValue = 0;
};
using TActions = std::vector<TAction>;

// The settings that decide what is shown.
struct TSettings {
  int64_t m_nPauseUntil = 0;  // as stored; see attention::EffectivePauseEnd
  attention::TQuietHours m_quiet;
  bool m_bBalloons = false;  // the shell's notifications instead of the popup
  bool m_bSound = false;
};

// One login account as the announcer needs it.
struct TAccount {
  account_key::TAccountKey m_key;
  bool m_bUse = false;
  bool m_bHistoryByAddress = false;
  bool m_bHasPassword = false;
  // The kinds it announces, as bits 1 << NOTIFY_MAIL .. 1 << NOTIFY_APPROVAL.
  int m_nKinds = kAllKinds;
  // Checked, counted and listed among the recent notifications, never shown
  // or heard.
  bool m_bMute = false;

  static constexpr int kAllKinds =
      (1 << NOTIFY_MAIL) | (1 << NOTIFY_APPOINTMENT) | (1 << NOTIFY_ARTICLE) | (1 << NOTIFY_APPROVAL);
  bool Announces(int kind) const { return (m_nKinds & (1 << kind)) != 0; }
};

// The string-table texts, both languages' alike.
struct TTexts {
  TSummaryFormats m_summary;
  attention::TCatchUpFormats m_catchUp;
  account_status::TStatusFormats m_status;
  std::wstring m_strSummary;          // "[%s]\nNew approval: %d..." (tooltip and summary item)
  std::wstring m_strAppTitle;         // the tooltip when all counts are 0
  std::wstring m_strCaption;          // the tooltip before any answer
  std::wstring m_strPausedUntil;      // "%s" the end's "HH:MM"
  std::wstring m_strQuietUntil;       // "%s" the end's "HH:MM"
  std::wstring m_strPasswordMissing;  // the message of an account whose password cannot be read
};

enum class Command { kPauseHour, kPauseThreeHours, kPauseUntilMorning, kResume, kNewNotification };

class CAnnouncer {
 public:
  static constexpr int64_t kPaceMs = 5000;                   // from one popup to the next
  static constexpr int64_t kSoonMs = 200;                    // something to show now
  static constexpr int64_t kBusyPollMs = 5000;               // held while busy: no event tells its end
  static constexpr int64_t kLongestWaitMs = 10 * 60 * 1000;  // a clock moved unannounced is caught up by then
  // After a wake from sleep: the first check comes when the network is there,
  // at the latest after kResumeCheckMs; failures within kGraceSeconds are the
  // network coming back, told only when they last past it, and a failed
  // check is tried again after kGraceRetryMs meanwhile.
  static constexpr int64_t kResumeSettleMs = 2000;
  static constexpr int64_t kResumeCheckMs = 20000;
  static constexpr int64_t kGraceSeconds = 60;
  static constexpr int64_t kGraceRetryMs = 5000;
  // Offline, the network is looked at this often: its return brings a check.
  static constexpr int64_t kOfflinePollMs = 5000;

  // world: not owned, outlives the announcer. History files go to dataFolder
  // (none when it is empty).
  CAnnouncer(const CWorld& world, TTexts texts, std::wstring dataFolder);

  // The program runs (the tray icon is there): what to show first.
  TActions Start(const TSettings& settings, std::vector<TAccount> accounts);
  // The options were saved: the settings and the accounts as they are now.
  // An account told of its missing password that has one again is checked
  // at once; the state of an account no longer there is forgotten.
  TActions SettingsChanged(const TSettings& settings, std::vector<TAccount> accounts);

  TActions CheckBegin();
  TActions CheckEnd();
  // An account's answer, read by the worker: compared with its history files
  // (which it updates) and turned into notifications. Dropped for an account
  // no longer there (removed, its e-mail or address changed).
  TActions Answer(const account_key::TAccountKey& account, TReadSummary& read);
  TActions Failure(const account_key::TAccountKey& account, account_status::Failure failure, int httpStatus);

  TActions UserCommand(Command command);
  // The wake asked for by kWakeIn has come.
  TActions Timer();
  // The clock moved, or the computer woke: waits reckoned before are wrong.
  TActions ClockChanged();
  // The warning box of the last kWarn was closed.
  TActions WarningClosed();
  // The shell lost the tray icon, or has it back: balloons need it.
  TActions TrayIcon(bool shown);
  // The computer goes to sleep, and wakes. A check under way at the sleep is
  // over: its failures are dropped without a word.
  TActions Suspend();
  TActions Resume();
  // The session was locked or unlocked: while locked, notifications are held
  // as in a pause, and the unlock brings one catch-up per account.
  TActions SessionLocked(bool locked);
  // The user emptied the recent notifications.
  void ClearRecent();
  // Whether a text fits the popup's text area whole; a catch-up that would
  // not is composed shorter. Without one every text fits.
  void SetPopupFit(attention::Fits fits) { m_popupFits = std::move(fits); }
  // The machine has a network, or has none: offline is told as "Offline",
  // not as a failure, and its return brings a check at once.
  TActions NetworkChanged(bool online);

  // Queries for the tray menu and the dialog.
  attention::Hold Hold() const;
  bool IsPaused() const;
  std::wstring PauseEndText() const;  // "HH:MM", empty without a pause
  const account_status::CStatusBoard& Board() const { return m_board; }
  // Every new item of the last days in its own words, held ones marked, as
  // kept in kRecentFile of the data folder.
  const CRecentNotifications& Recent() const { return m_recent; }
  static constexpr wchar_t kRecentFile[] = L"RecentNotifications.txt";
  // Changes whenever Recent() does: a window that shows it looks again.
  uint64_t RecentVersion() const { return m_nRecentVersion; }
  bool WarningStands() const { return m_bWarningStands; }

 private:
  const TAccount* Find(const account_key::TAccountKey& key) const;
  void SetAccounts(std::vector<TAccount> accounts, TActions& out);
  // The pause as it counts; an end that passed or lies too far is stored so.
  void SettlePause(TActions& out);
  void SetPauseEnd(int64_t end, TActions& out);
  // Applies the hold: what waits is held, or the catch-up is queued when
  // nothing holds; the look of the icon and the tooltip follow.
  attention::Hold Apply(TActions& out);
  void Show(TActions& out);
  void Offer(const NotifyItem& item);  // to the queue, or held
  void OfferWarning(const NotifyItem& item, TActions& out);
  void NextWarning(TActions& out);
  void RecordFailure(const TAccount& account, account_status::Failure failure, int httpStatus,
                     const std::wstring& message, TActions& out);
  void TellMissingPasswords(TActions& out);
  // Tooltip and icon for what holds now, when they changed.
  void Look(attention::Hold current, TActions& out);
  void SaveRecent();
  bool InGrace() const;
  // Failures held back by the grace after a wake, told if they outlast it.
  void EndGrace(TActions& out);
  void Wake(attention::Hold hold, TActions& out);

  const CWorld& m_world;
  TTexts m_texts;
  std::wstring m_strDataFolder;
  TSettings m_settings;
  std::vector<TAccount> m_listAccounts;
  account_status::CStatusBoard m_board;
  attention::CHeldNotifications m_held;
  CRecentNotifications m_recent;
  uint64_t m_nRecentVersion = 0;
  std::deque<NotifyItem> m_queue;
  uint64_t m_nNextFeed = 0;      // tick before which no popup follows the last
  bool m_bSoon = false;          // the user asked for something: show it now
  bool m_bShowNow = false;       // the next Timer shows the head whatever the pace
  bool m_bCatchUpSound = false;  // the catch-up's one sound is still to come
  std::deque<NotifyItem> m_warnings;
  bool m_bWarningStands = false;
  NotifyItem m_standing;
  std::vector<account_key::TAccountKey> m_listPasswordTold;
  bool m_bTrayIcon = true;
  bool m_bInCheck = false;
  bool m_bCheckSpansSleep = false;  // the check under way was cut by a sleep
  bool m_bLocked = false;
  bool m_bOnline = true;
  int64_t m_nGraceEnd = 0;   // seconds; failures before it wait
  uint64_t m_nCheckDue = 0;  // tick of a check to ask for (resume, retry); 0: none
  struct TGraceFailure {
    account_key::TAccountKey m_key;
    account_status::Failure m_eFailure;
    int m_nHttpStatus;
    std::wstring m_strMessage;
    account_status::TStamp m_since;
    NotifyItem m_warning;  // a server's error, to be told; kind 0 for none
  };
  std::vector<TGraceFailure> m_listGrace;
  attention::Fits m_popupFits;
  bool m_bAnimating = false;
  bool m_bPausedLook = false;
  std::wstring m_strTip;  // the last answer's, under the status lines
  std::wstring m_strShownTip;
  Icon m_eShownIcon = Icon::kNormal;
  bool m_bLookShown = false;
};

}  // namespace announcer
