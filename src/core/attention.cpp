// The hold rule and the catch-up texts; see attention.h.
#include "core/attention.h"

#include <algorithm>
#include <tuple>

#include "core/account_key.h"
#include "core/text.h"

namespace attention {

namespace {

// Decides whether a notification is shown or held, works out when that answer can next change, and
// turns what was held into catch-up items. Decide and SecondsToNextChange both go through
// EffectivePauseEnd and the same wrapped quiet range, so the rule and the waiting time agree.
// CHeldNotifications gathers counts per account and whole error items; ComposeCatchUp only reads
// it, so emptying it takes a separate Clear afterwards. Minutes of the day pass through Wrap,
// which lifts negative remainders: -30 becomes 1410.
int Wrap(int minuteOfDay) {
  int m = minuteOfDay % kMinutesPerDay;
  return m < 0 ? m + kMinutesPerDay : m;
}

// One kind's count in the list, or nothing for 0.
void AppendCount(std::wstring& list, int count, const std::wstring& one, const std::wstring& many,
                 const std::wstring& separator) {
  if (count <= 0) return;
  if (!list.empty()) list += separator;
  list += text::Format((count == 1 ? one : many).c_str(), count);
}

}  // namespace

// Zero stands for "no pause", so callers only compare the result with 0. A stored end equal to now
// is already over, which makes any other result at least one second ahead.
int64_t EffectivePauseEnd(int64_t now, int64_t stored) {
  if (stored <= now) return 0;
  return stored - now > kMaxPauseSeconds ? now + kMaxPauseSeconds : stored;
}

bool InQuietHours(const TQuietHours& quiet, int minuteOfDay) {
  if (!quiet.m_bEnabled) return false;
  const int start = Wrap(quiet.m_nStart), end = Wrap(quiet.m_nEnd), m = Wrap(minuteOfDay);
  if (start == end) return false;
  // The start belongs to the range and the end does not: with 60 to 120, minute 60 holds and
  // minute 120 delivers.
  if (start < end) return start <= m && m < end;
  // For 22:00 to 07:00 (1320 and 420), minute 1380 holds by the first test and 419 by the second,
  // while 420 meets neither.
  return m >= start || m < end;  // across midnight
}

// The order of the tests picks the reason, and the reason later picks the catch-up lead. kAway is
// not among the answers here. Every state other than kAccepts holds, so a new SystemState value
// would hold too.
Hold Decide(int64_t now, int minuteOfDay, int64_t pauseEnd, const TQuietHours& quiet, SystemState state) {
  if (EffectivePauseEnd(now, pauseEnd) != 0) return Hold::kPaused;
  if (InQuietHours(quiet, minuteOfDay)) return Hold::kQuietHours;
  if (state != SystemState::kAccepts) return Hold::kSystemBusy;
  return Hold::kDeliver;
}

int64_t SecondsToMinute(int secondOfDay, int minuteOfDay) {
  const int64_t target = int64_t{Wrap(minuteOfDay)} * 60;
  // The remainder of a negative number is negative in C++, hence the added day: -1 becomes 86399.
  const int64_t s = ((secondOfDay % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
  // At 23:00 (82800) the way to 07:00 (25200) is 86400 - 82800 + 25200 = 28800 seconds. Equal
  // times take this branch too, so the result is never 0.
  return s < target ? target - s : kSecondsPerDay - s + target;
}

int64_t SecondsToNextMorning(int secondOfDay) { return SecondsToMinute(secondOfDay, kMorningMinute); }

int64_t NextLocalMinute(int64_t now, int minuteOfDay, const UtcOffset& offset) {
  const int64_t localNow = now + offset(now);
  // Division truncates toward zero, so times before 1970 need the shift to round down: -1 gives
  // -86400, the midnight before it, and not 0.
  const int64_t dayStart = localNow >= 0 ? localNow / kSecondsPerDay * kSecondsPerDay
                                         : (localNow - kSecondsPerDay + 1) / kSecondsPerDay * kSecondsPerDay;
  int64_t local = dayStart + int64_t{Wrap(minuteOfDay)} * 60;
  // A minute that is being read right now counts as passed and moves to the next day.
  if (local <= localNow) local += kSecondsPerDay;
  // The offset that holds then is the one that counts: guess with today's,
  // then take the one of the guess (twice covers a change in between).
  int64_t utc = local - offset(now);
  utc = local - offset(utc);
  // The second offset can be larger than the first and pull the result back to now or earlier;
  // this keeps it at least one second ahead.
  return std::max(utc, now + 1);
}

int LocalMinuteOf(int64_t utc, const UtcOffset& offset) {
  const int64_t local = utc + offset(utc);
  const int64_t second = ((local % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
  return static_cast<int>(second / 60);
}

// secondOfDay must be the local time of the same instant as now. The ends of quiet hours count
// during a pause as well, so the answer may turn out unchanged when the time is up.
int64_t SecondsToNextChange(int64_t now, int secondOfDay, int64_t pauseEnd, const TQuietHours& quiet, int64_t limit) {
  int64_t next = limit;
  const int64_t pause = EffectivePauseEnd(now, pauseEnd);
  if (pause != 0) next = std::min(next, pause - now);
  // An empty range never holds, so neither of its ends changes anything.
  if (quiet.m_bEnabled && Wrap(quiet.m_nStart) != Wrap(quiet.m_nEnd)) {
    // Both ends are candidates, whichever side of them the clock is on: at 23:00 with 22:00 to
    // 07:00 they give 82800 and 28800, and the nearer end wins.
    next = std::min({next, SecondsToMinute(secondOfDay, quiet.m_nStart), SecondsToMinute(secondOfDay, quiet.m_nEnd)});
  }
  return next;
}

std::wstring ClockText(int minuteOfDay) {
  const int m = Wrap(minuteOfDay);
  return text::Format(L"%02d:%02d", m / 60, m % 60);
}

void CHeldNotifications::Add(const NotifyItem& item, Hold reason) {
  // Must run before anything is stored. An ignored kind may set the reason too, but the list stays
  // empty, so the next call sets it again.
  if (Empty()) m_reason = reason;
  if (item.m_nKind == NOTIFY_ERROR) {
    m_errors.push_back(item);
    return;
  }
  if (item.m_nKind < NOTIFY_MAIL || item.m_nKind > NOTIFY_APPROVAL) return;
  TAccount* account = nullptr;
  for (TAccount& a : m_accounts) {
    if (account_key::SameAccount(a.m_strUser, a.m_strURL, item.m_strAccount, item.m_strURL)) account = &a;
  }
  if (!account) {
    m_accounts.push_back(TAccount{item.m_strAccount, item.m_strURL});
    // Taken only after push_back, because growing the vector can move its elements.
    account = &m_accounts.back();
  }
  // A notification without a positive count still stands for one item.
  const int n = item.m_nCount > 0 ? item.m_nCount : 1;
  switch (item.m_nKind) {
    case NOTIFY_MAIL:
      account->m_nMail += n;
      break;
    case NOTIFY_APPOINTMENT:
      account->m_nAppointment += n;
      break;
    case NOTIFY_ARTICLE:
      account->m_nArticle += n;
      break;
    // The range check above leaves approval for this branch; a new kind numbered inside that range
    // would be counted here unless it gets its own case.
    default:
      account->m_nApproval += n;
      break;
  }
}

void CHeldNotifications::Clear() {
  m_accounts.clear();
  m_errors.clear();
  m_reason = Hold::kDeliver;
}

std::vector<NotifyItem> ComposeCatchUp(const CHeldNotifications& held, const TCatchUpFormats& f, const Fits& fits) {
  const std::wstring& lead = held.Reason() == Hold::kQuietHours   ? f.m_strLeadQuiet
                             : held.Reason() == Hold::kSystemBusy ? f.m_strLeadBusy
                             : held.Reason() == Hold::kAway       ? f.m_strLeadAway
                                                                  : f.m_strLeadPaused;
  std::vector<NotifyItem> items;
  for (const CHeldNotifications::TAccount& a : held.Accounts()) {
    std::vector<std::wstring> kinds;
    // The order of these rows is the order in the text, and so also decides which kinds give way
    // first.
    for (const auto& [count, one, many] :
         {std::tuple(a.m_nMail, &f.m_strMailOne, &f.m_strMailMany),
          std::tuple(a.m_nAppointment, &f.m_strAppointmentOne, &f.m_strAppointmentMany),
          std::tuple(a.m_nArticle, &f.m_strArticleOne, &f.m_strArticleMany),
          std::tuple(a.m_nApproval, &f.m_strApprovalOne, &f.m_strApprovalMany)}) {
      std::wstring part;
      AppendCount(part, count, *one, *many, f.m_strSeparator);
      if (!part.empty()) kinds.push_back(std::move(part));
    }
    if (kinds.empty()) continue;
    // Builds the text with the first kept kinds: of four kinds with kept at 2, two are listed and
    // m_strMore is given the number 2.
    auto compose = [&](size_t kept) {
      std::wstring list;
      for (size_t i = 0; i < kept; ++i) list += (i ? f.m_strSeparator : std::wstring()) + kinds[i];
      if (kept < kinds.size()) {
        list += f.m_strSeparator + text::Format(f.m_strMore.c_str(), static_cast<int>(kinds.size() - kept));
      }
      return text::Format(lead.c_str(), a.m_strUser.c_str(), list.c_str());
    };
    size_t kept = kinds.size();
    // Without a fits test or an m_strMore text the whole list stays, whatever its length.
    if (fits && !f.m_strMore.empty() && !fits(compose(kept))) {
      // "and 1 more kind" would say no less than that kind: at least two give way.
      kept = kinds.size() >= 3 ? kinds.size() - 2 : kinds.size();
      while (kept > 1 && !fits(compose(kept))) --kept;
    }
    NotifyItem item;
    item.m_strText = compose(kept);
    item.m_strAccount = a.m_strUser;
    item.m_strURL = a.m_strURL;
    item.m_nKind = NOTIFY_CATCHUP;
    items.push_back(std::move(item));
  }
  items.insert(items.end(), held.Errors().begin(), held.Errors().end());
  return items;
}

}  // namespace attention
