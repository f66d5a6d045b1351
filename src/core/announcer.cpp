// The announcer's rules; see announcer.h.
#include "core/announcer.h"

#include <algorithm>
#include <utility>

#include "core/diagnostic_log.h"
#include "core/notification_text.h"
#include "core/text.h"

namespace announcer {

namespace {

TAction Act(Do what) {
  TAction action;
  action.m_eDo = what;
  return action;
}

TAction Act(Do what, std::wstring text) {
  TAction action = Act(what);
  action.m_strText = std::move(text);
  return action;
}

TAction Act(Do what, const NotifyItem& item) {
  TAction action = Act(what);
  action.m_item = item;
  return action;
}

TAction Act(Do what, int64_t value) {
  TAction action = Act(what);
  action.m_nValue = value;
  return action;
}

bool SameWarning(const NotifyItem& a, const NotifyItem& b) {
  return a.m_strText == b.m_strText && account_key::SameAccount(a.m_strAccount, a.m_strURL, b.m_strAccount, b.m_strURL);
}

template <typename Record>
notify_text::Counts CountsOf(const Record& record) {
  return {record.m_nMailCount, record.m_nAppointmentCount, record.m_nArticleCount, record.m_nApprovalCount};
}

// Popups the hold applies to: a summary the user asked for and a catch-up
// are shown as they are.
bool Holdable(const NotifyItem& item) { return item.m_nKind != NOTIFY_SUMMARY && item.m_nKind != NOTIFY_CATCHUP; }

}  // namespace

CAnnouncer::CAnnouncer(const CWorld& world, TTexts texts, std::wstring dataFolder)
    : m_world(world), m_texts(std::move(texts)), m_strDataFolder(std::move(dataFolder)) {
  m_strTip = m_texts.m_strCaption;
}

// -- events ---------------------------------------------------------------------

TActions CAnnouncer::Start(const TSettings& settings, std::vector<TAccount> accounts) {
  TActions out;
  m_settings = settings;
  if (!m_strDataFolder.empty() && !m_recent.Load(m_strDataFolder + L"\\" + kRecentFile)) {
    out.push_back(Act(Do::kLog, L"Recent notifications could not be read; kept aside, started anew"));
  }
  SetAccounts(std::move(accounts), out);
  Wake(Apply(out), out);
  return out;
}

TActions CAnnouncer::SettingsChanged(const TSettings& settings, std::vector<TAccount> accounts) {
  TActions out;
  m_settings = settings;
  SetAccounts(std::move(accounts), out);
  Wake(Apply(out), out);
  return out;
}

TActions CAnnouncer::CheckBegin() {
  TActions out;
  m_bInCheck = true;
  m_bCheckSpansSleep = false;
  // An account switched off is no longer told as failing.
  std::vector<account_key::TAccountKey> checked;
  for (const TAccount& account : m_listAccounts) {
    if (account.m_bUse) checked.push_back(account.m_key);
  }
  m_board.KeepOnly(checked);
  const attention::Hold hold = Apply(out);
  // Held, the icon keeps its look: the turning icon draws the eye too.
  if (hold == attention::Hold::kDeliver) {
    m_bAnimating = true;
    out.push_back(Act(Do::kAnimate));
  }
  TellMissingPasswords(out);
  Wake(Hold(), out);
  return out;
}

TActions CAnnouncer::CheckEnd() {
  TActions out;
  m_bInCheck = false;
  m_bAnimating = false;
  out.push_back(Act(Do::kStopAnimation));
  return out;
}

TActions CAnnouncer::Answer(const account_key::TAccountKey& key, TReadSummary& read) {
  TActions out;
  const TAccount* found = Find(key);
  if (!found) return out;
  const TAccount account = *found;
  const TSummaryAccount who{account.m_key.m_strUser, account.m_key.m_strURL, account.m_bHistoryByAddress};
  TSummaryOutcome outcome = ComposeSummaryOutcome(who, read, m_strDataFolder, m_texts.m_summary);
  if (!outcome.m_bParsed) {
    RecordFailure(account, account_status::Failure::kBadAnswer, 0, std::wstring(), out);
  } else if (outcome.m_bError) {
    const NotifyItem warning{outcome.m_strErrorText, who.m_strUser, NOTIFY_ERROR, 1, who.m_strURL};
    RecordFailure(account, account_status::Failure::kServerError, 0, outcome.m_strMessage, out);
    if (InGrace()) {
      m_listGrace.back().m_warning = warning;
    } else {
      OfferWarning(warning, out);
    }
  } else {
    std::erase_if(m_listGrace,
                  [&](const TGraceFailure& f) { return account_key::SameAccount(f.m_key, account.m_key); });
    m_board.Succeeded(account.m_key, m_world.Stamp());
    // A muted account's items are never announced, so never held for a catch-up either.
    const bool held = !account.m_bMute && Hold() != attention::Hold::kDeliver;
    for (const TSummaryOutcome::TNewItem& item : outcome.m_listNew) {
      // A kind the account does not announce, when a server sends it unasked.
      if (!account.Announces(item.m_nKind)) continue;
      m_recent.Add(TRecentItem{m_world.Now(), item.m_nKind, held, who.m_strUser, who.m_strURL, item.m_strWord1,
                               item.m_strWord2});
    }
    if (!outcome.m_listNew.empty()) SaveRecent();
    m_board.SetCounts(account.m_key, outcome.m_nMailCount, outcome.m_nAppointmentCount, outcome.m_nArticleCount,
                      outcome.m_nApprovalCount);
    for (const NotifyItem& item : outcome.m_items) {
      if (!account.m_bMute && account.Announces(item.m_nKind)) Offer(item);
    }
    m_strTip = notify_text::Tooltip(m_texts.m_strSummary, m_texts.m_strAppTitle, who.m_strUser, CountsOf(outcome));
  }
  Wake(Apply(out), out);
  return out;
}

TActions CAnnouncer::Failure(const account_key::TAccountKey& key, account_status::Failure failure, int httpStatus) {
  TActions out;
  const TAccount* account = Find(key);
  // A request that a sleep cut short, or one made while the network was
  // away, says nothing of the server.
  if (!account || m_bCheckSpansSleep || !m_bOnline) return out;
  RecordFailure(*account, failure, httpStatus, std::wstring(), out);
  Wake(Apply(out), out);
  return out;
}

TActions CAnnouncer::UserCommand(Command command) {
  TActions out;
  switch (command) {
    case Command::kPauseHour:
      SetPauseEnd(m_world.Now() + 3600, out);
      break;
    case Command::kPauseThreeHours:
      SetPauseEnd(m_world.Now() + 3 * 3600, out);
      break;
    case Command::kPauseUntilMorning:
      SetPauseEnd(attention::NextLocalMinute(m_world.Now(), attention::kMorningMinute,
                                             [this](int64_t utc) { return m_world.UtcOffsetAt(utc); }),
                  out);
      break;
    case Command::kResume:
      SetPauseEnd(0, out);
      break;
    case Command::kNewNotification: {
      const TAccount* only = nullptr;
      int inUse = 0;
      for (const TAccount& account : m_listAccounts) {
        if (!account.m_bUse) continue;
        if (++inUse == 1) only = &account;
      }
      if (inUse != 1) {
        out.push_back(Act(Do::kOpenSummaryDialog));
        return out;
      }
      // Asked twice quickly: the one waiting is shown in its turn.
      if (std::none_of(m_queue.begin(), m_queue.end(),
                       [](const NotifyItem& item) { return item.m_nKind == NOTIFY_SUMMARY; })) {
        const account_status::TAccountStatus* state = m_board.Find(only->m_key);
        const notify_text::Counts counts = state ? CountsOf(*state) : notify_text::Counts{};
        m_queue.push_back(NotifyItem{notify_text::Summary(m_texts.m_strSummary, only->m_key.m_strUser, counts),
                                     only->m_key.m_strUser, NOTIFY_SUMMARY, 1, only->m_key.m_strURL});
      }
      m_bSoon = true;
      m_bShowNow = true;
      break;
    }
  }
  Wake(Apply(out), out);
  return out;
}

TActions CAnnouncer::Timer() {
  TActions out;
  if (!m_bOnline && m_world.NetworkOnline()) {
    TActions back = NetworkChanged(true);
    out.insert(out.end(), back.begin(), back.end());
  }
  if (m_nCheckDue != 0 && m_world.TickMs() >= m_nCheckDue) {
    m_nCheckDue = 0;
    out.push_back(Act(Do::kCheckNow));
  }
  if (!m_listGrace.empty() && !InGrace()) EndGrace(out);
  const attention::Hold hold = Apply(out);
  // Held, only a summary the user asked for is shown; a catch-up not shown
  // yet waits for the next end of the hold.
  // The timer also wakes for other things (a check after a wake, a retry):
  // popups keep their pace unless the user just asked for one.
  const bool paced = m_world.TickMs() >= m_nNextFeed || m_bShowNow;
  if (paced && !m_queue.empty() && (hold == attention::Hold::kDeliver || m_queue.front().m_nKind == NOTIFY_SUMMARY)) {
    Show(out);
    m_nNextFeed = m_world.TickMs() + kPaceMs;
    m_bShowNow = false;
  }
  Wake(hold, out);
  return out;
}

TActions CAnnouncer::ClockChanged() {
  TActions out;
  Wake(Apply(out), out);
  return out;
}

TActions CAnnouncer::WarningClosed() {
  TActions out;
  m_bWarningStands = false;
  NextWarning(out);
  return out;
}

TActions CAnnouncer::TrayIcon(bool shown) {
  TActions out;
  m_bTrayIcon = shown;
  return out;
}

TActions CAnnouncer::Suspend() {
  TActions out;
  if (m_bInCheck) m_bCheckSpansSleep = true;
  m_nCheckDue = 0;
  return out;
}

TActions CAnnouncer::Resume() {
  TActions out;
  m_nGraceEnd = m_world.Now() + kGraceSeconds;
  // A moment for the network to come up; without one, the latest it waits.
  m_nCheckDue = m_world.TickMs() + static_cast<uint64_t>(m_bOnline ? kResumeSettleMs : kResumeCheckMs);
  Wake(Apply(out), out);
  return out;
}

TActions CAnnouncer::SessionLocked(bool locked) {
  TActions out;
  m_bLocked = locked;
  Wake(Apply(out), out);
  return out;
}

TActions CAnnouncer::NetworkChanged(bool online) {
  TActions out;
  if (online == m_bOnline) return out;
  m_bOnline = online;
  m_board.SetOffline(!online);
  if (online) {
    // Back: a check at once.
    out.push_back(Act(Do::kCheckNow));
    m_nCheckDue = 0;
  }
  Wake(Apply(out), out);
  return out;
}

// -- queries --------------------------------------------------------------------

attention::Hold CAnnouncer::Hold() const {
  const int64_t now = m_world.Now();
  const int64_t pause = attention::EffectivePauseEnd(now, m_settings.m_nPauseUntil);
  const int minute = m_world.SecondOfDay() / 60;
  if (pause != 0 || attention::InQuietHours(m_settings.m_quiet, minute)) {
    return attention::Decide(now, minute, pause, m_settings.m_quiet, attention::SystemState::kAccepts);
  }
  if (m_bLocked) return attention::Hold::kAway;
  return attention::Decide(now, minute, pause, m_settings.m_quiet, m_world.SystemState());
}

bool CAnnouncer::IsPaused() const { return attention::EffectivePauseEnd(m_world.Now(), m_settings.m_nPauseUntil) != 0; }

std::wstring CAnnouncer::PauseEndText() const {
  const int64_t now = m_world.Now();
  const int64_t end = attention::EffectivePauseEnd(now, m_settings.m_nPauseUntil);
  if (end == 0) return {};
  // The local time of the end as the clock will read then, daylight saving included.
  return attention::ClockText(attention::LocalMinuteOf(end, [this](int64_t utc) { return m_world.UtcOffsetAt(utc); }));
}

// -- rules ------------------------------------------------------------------------

const TAccount* CAnnouncer::Find(const account_key::TAccountKey& key) const {
  for (const TAccount& account : m_listAccounts) {
    if (account_key::SameAccount(account.m_key, key)) return &account;
  }
  return nullptr;
}

void CAnnouncer::SetAccounts(std::vector<TAccount> accounts, TActions& out) {
  m_listAccounts = std::move(accounts);
  std::vector<account_key::TAccountKey> present;
  for (const TAccount& account : m_listAccounts) present.push_back(account.m_key);
  m_board.KeepOnly(present);
  const size_t recent = m_recent.Items().size();
  m_recent.KeepAccounts(present);
  if (m_recent.Items().size() != recent) SaveRecent();
  // Told of a missing password: told again only once it was saved anew, and
  // asked at once when it has one now.
  bool restored = false;
  std::erase_if(m_listPasswordTold, [&](const account_key::TAccountKey& key) {
    const TAccount* account = Find(key);
    if (account && !account->m_bHasPassword) return false;
    restored = restored || account;
    return true;
  });
  if (restored) out.push_back(Act(Do::kCheckNow));
}

void CAnnouncer::SettlePause(TActions& out) {
  const int64_t pause = attention::EffectivePauseEnd(m_world.Now(), m_settings.m_nPauseUntil);
  if (pause != m_settings.m_nPauseUntil) SetPauseEnd(pause, out);
}

void CAnnouncer::SetPauseEnd(int64_t end, TActions& out) {
  m_settings.m_nPauseUntil = end;
  out.push_back(Act(Do::kStorePause, end));
}

attention::Hold CAnnouncer::Apply(TActions& out) {
  SettlePause(out);
  const attention::Hold hold = Hold();
  if (hold != attention::Hold::kDeliver) {
    // What waits is held too, so that nothing held is shown one by one afterwards.
    for (auto it = m_queue.begin(); it != m_queue.end();) {
      if (!Holdable(*it)) {
        ++it;
        continue;
      }
      m_held.Add(*it, hold);
      it = m_queue.erase(it);
    }
  } else if (!m_held.Empty()) {
    for (const auto& account : m_held.Accounts()) m_recent.Delivered({account.m_strUser, account.m_strURL});
    SaveRecent();
    const attention::Fits fits = m_settings.m_bBalloons ? attention::Fits() : m_popupFits;
    for (const NotifyItem& item : attention::ComposeCatchUp(m_held, m_texts.m_catchUp, fits)) {
      if (item.m_nKind == NOTIFY_ERROR) {
        OfferWarning(item, out);
      } else {
        m_queue.push_back(item);
        m_bCatchUpSound = true;
      }
    }
    m_held.Clear();
  }
  const bool pausedLook = hold == attention::Hold::kPaused || hold == attention::Hold::kQuietHours;
  if (pausedLook && !m_bPausedLook && m_bAnimating) {
    m_bAnimating = false;
    out.push_back(Act(Do::kStopAnimation));
  }
  m_bPausedLook = pausedLook;
  Look(hold, out);
  return hold;
}

void CAnnouncer::Show(TActions& out) {
  const NotifyItem item = m_queue.front();
  m_queue.pop_front();
  // The account went away meanwhile.
  if (!Find({item.m_strAccount, item.m_strURL})) return;
  out.push_back(Act(Do::kLog, diagnostic_log::NotificationEvent(item.m_strAccount, item.m_nKind, item.m_nCount)));
  // The catch-up of several accounts sounds once.
  bool sound = item.m_nKind >= NOTIFY_MAIL && item.m_nKind <= NOTIFY_APPROVAL;
  if (item.m_nKind == NOTIFY_CATCHUP) {
    sound = m_bCatchUpSound;
    m_bCatchUpSound = false;
  }
  if (sound && m_settings.m_bSound) out.push_back(Act(Do::kPlaySound));
  // Without the icon no balloon can show: the popup does.
  out.push_back(Act(m_settings.m_bBalloons && m_bTrayIcon ? Do::kShowBalloon : Do::kShowPopup, item));
}

void CAnnouncer::Offer(const NotifyItem& item) {
  const attention::Hold hold = Hold();
  if (Holdable(item) && hold != attention::Hold::kDeliver) {
    m_held.Add(item, hold);
    return;
  }
  m_queue.push_back(item);
}

void CAnnouncer::OfferWarning(const NotifyItem& item, TActions& out) {
  const attention::Hold hold = Hold();
  if (hold != attention::Hold::kDeliver) {
    // Held several times over a night, it is still one warning.
    const auto& held = m_held.Errors();
    if (std::none_of(held.begin(), held.end(), [&](const NotifyItem& e) { return SameWarning(e, item); })) {
      m_held.Add(item, hold);
    }
    return;
  }
  const bool known = (m_bWarningStands && SameWarning(m_standing, item)) ||
                     std::any_of(m_warnings.begin(), m_warnings.end(),
                                 [&](const NotifyItem& waiting) { return SameWarning(waiting, item); });
  if (!known) m_warnings.push_back(item);
  NextWarning(out);
}

void CAnnouncer::NextWarning(TActions& out) {
  while (!m_bWarningStands && !m_warnings.empty()) {
    NotifyItem item = std::move(m_warnings.front());
    m_warnings.pop_front();
    if (!Find({item.m_strAccount, item.m_strURL})) continue;  // removed meanwhile
    m_bWarningStands = true;
    m_standing = item;
    out.push_back(Act(Do::kLog, diagnostic_log::NotificationEvent(item.m_strAccount, NOTIFY_ERROR, 1)));
    out.push_back(Act(Do::kWarn, item.m_strText));
  }
}

void CAnnouncer::RecordFailure(const TAccount& account, account_status::Failure failure, int httpStatus,
                               const std::wstring& message, TActions& out) {
  out.push_back(Act(Do::kLog, diagnostic_log::CheckFailedEvent(account.m_key.m_strUser, failure, httpStatus)));
  // A proxy that wants a sign-in is there and will want it again: asked again
  // within seconds it would only add failed sign-ins against the user's
  // account at the proxy. Told at once, tried at the interval.
  if (!InGrace() || failure == account_status::Failure::kProxyAuth) {
    m_board.Failed(account.m_key, failure, m_world.Stamp(), httpStatus, message);
    return;
  }
  // Just woken: the network may still be coming. Kept back, told only if it
  // lasts; the check is tried again soon.
  auto held = std::find_if(m_listGrace.begin(), m_listGrace.end(),
                           [&](const TGraceFailure& f) { return account_key::SameAccount(f.m_key, account.m_key); });
  if (held == m_listGrace.end()) {
    m_listGrace.push_back(TGraceFailure{account.m_key, failure, httpStatus, message, m_world.Stamp(), NotifyItem{}});
    held = m_listGrace.end() - 1;
  } else {
    held->m_eFailure = failure;
    held->m_nHttpStatus = httpStatus;
    held->m_strMessage = message;
  }
  // The latest failure last, so that a server's error can name its warning.
  std::rotate(held, held + 1, m_listGrace.end());
  if (m_nCheckDue == 0) m_nCheckDue = m_world.TickMs() + static_cast<uint64_t>(kGraceRetryMs);
}

void CAnnouncer::ClearRecent() {
  m_recent.Clear();
  SaveRecent();
}

// Written whenever it changes: a crash loses nothing that was told.
void CAnnouncer::SaveRecent() {
  ++m_nRecentVersion;
  if (!m_strDataFolder.empty()) m_recent.Save(m_strDataFolder + L"\\" + kRecentFile);
}

bool CAnnouncer::InGrace() const { return m_nGraceEnd != 0 && m_world.Now() < m_nGraceEnd; }

void CAnnouncer::EndGrace(TActions& out) {
  m_nGraceEnd = 0;
  std::vector<TGraceFailure> lasting = std::move(m_listGrace);
  m_listGrace.clear();
  for (const TGraceFailure& f : lasting) {
    if (!Find(f.m_key)) continue;
    m_board.Failed(f.m_key, f.m_eFailure, f.m_since, f.m_nHttpStatus, f.m_strMessage);
    if (f.m_warning.m_nKind == NOTIFY_ERROR) OfferWarning(f.m_warning, out);
  }
}

// The worker skips accounts without a password; the user hears of each once.
void CAnnouncer::TellMissingPasswords(TActions& out) {
  for (const TAccount& account : m_listAccounts) {
    // An account never filled in (a first OK on an empty page) has nothing to tell.
    if (!account.m_bUse || account.m_key.m_strUser.empty() || account.m_bHasPassword) continue;
    if (std::any_of(m_listPasswordTold.begin(), m_listPasswordTold.end(), [&](const account_key::TAccountKey& told) {
          return account_key::SameAccount(told, account.m_key);
        })) {
      continue;
    }
    m_listPasswordTold.push_back(account.m_key);
    OfferWarning(NotifyItem{notify_text::ErrorText(account.m_key.m_strUser, m_texts.m_strPasswordMissing),
                            account.m_key.m_strUser, NOTIFY_ERROR, 1, account.m_key.m_strURL},
                 out);
  }
}

// The tooltip, led by the accounts that cannot be checked, then by what holds
// notifications while the user chose it; the shell cuts what does not fit.
void CAnnouncer::Look(attention::Hold current, TActions& out) {
  std::wstring hold;
  switch (current) {
    case attention::Hold::kPaused:
      hold = text::Format(m_texts.m_strPausedUntil.c_str(), PauseEndText().c_str());
      break;
    case attention::Hold::kQuietHours:
      hold = text::Format(m_texts.m_strQuietUntil.c_str(), attention::ClockText(m_settings.m_quiet.m_nEnd).c_str());
      break;
    default:
      break;
  }
  std::wstring tip;
  for (const std::wstring& line : {account_status::TooltipLine(m_board, m_world.Stamp(), m_texts.m_status), hold}) {
    if (!line.empty()) tip += line + L"\n";
  }
  tip = notify_text::WholeLines(tip + m_strTip);
  const Icon icon = m_board.FailingCount() > 0 || m_board.Offline() ? Icon::kFailing
                    : m_bPausedLook                                 ? Icon::kPaused
                                                                    : Icon::kNormal;
  if (!m_bLookShown || tip != m_strShownTip) out.push_back(Act(Do::kSetTip, tip));
  if (!m_bLookShown || icon != m_eShownIcon) {
    TAction action = Act(Do::kSetIcon);
    action.m_eIcon = icon;
    out.push_back(action);
  }
  m_strShownTip = tip;
  m_eShownIcon = icon;
  m_bLookShown = true;
}

// Each wake of the program costs the system work even when nothing is to be
// done: the timer fires only when something can be shown or what holds can
// change.
void CAnnouncer::Wake(attention::Hold hold, TActions& out) {
  // Nothing queued, held, paused, timed or failing: nothing can change by
  // the clock alone, and the program sleeps until a message comes.
  const bool quietHours = m_settings.m_quiet.m_bEnabled && m_settings.m_quiet.m_nStart != m_settings.m_quiet.m_nEnd;
  if (m_bOnline && m_queue.empty() && m_held.Empty() && hold == attention::Hold::kDeliver &&
      m_settings.m_nPauseUntil == 0 && !quietHours && m_board.FailingCount() == 0 && m_nCheckDue == 0 &&
      m_listGrace.empty()) {
    m_bSoon = false;
    out.push_back(Act(Do::kWakeIn, int64_t{-1}));
    return;
  }
  int64_t delay = 0;
  if (!m_queue.empty() && (hold == attention::Hold::kDeliver || m_queue.front().m_nKind == NOTIFY_SUMMARY)) {
    const uint64_t now = m_world.TickMs();
    const int64_t paced = m_nNextFeed > now ? static_cast<int64_t>(m_nNextFeed - now) : 0;
    delay = m_bSoon ? kSoonMs : std::max<int64_t>(kSoonMs, paced);
  } else if (hold == attention::Hold::kSystemBusy && (!m_held.Empty() || !m_queue.empty())) {
    delay = kBusyPollMs;
  } else {
    int64_t seconds = attention::SecondsToNextChange(m_world.Now(), m_world.SecondOfDay(), m_settings.m_nPauseUntil,
                                                     m_settings.m_quiet, kLongestWaitMs / 1000);
    // A failing account's time in the tooltip gains its date at midnight.
    if (m_board.FailingCount() > 0) seconds = std::min(seconds, attention::SecondsToMinute(m_world.SecondOfDay(), 0));
    delay = seconds * 1000;
  }
  if (m_nCheckDue != 0) {
    const uint64_t now = m_world.TickMs();
    delay = std::min<int64_t>(delay, m_nCheckDue > now ? static_cast<int64_t>(m_nCheckDue - now) : 0);
  }
  if (!m_bOnline) delay = std::min<int64_t>(delay, kOfflinePollMs);
  if (!m_listGrace.empty() && m_nGraceEnd != 0) {
    delay = std::min<int64_t>(delay, std::max<int64_t>(0, (m_nGraceEnd - m_world.Now()) * 1000));
  }
  m_bSoon = false;
  out.push_back(Act(Do::kWakeIn, delay));
}

}  // namespace announcer
