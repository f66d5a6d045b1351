// The hold rule and the catch-up texts: tables of times and settings, and
// held items of several kinds and accounts with the texts of both string
// tables.
#include "core/attention.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using attention::Hold;
using attention::SystemState;
using attention::TQuietHours;

// Clock instants, pauses and waits are counted in seconds, while quiet hours are set in minutes of
// the day, so a factor of 60 stands between the two kinds of number.
constexpr int64_t kHour = 3600;
constexpr int64_t kNow = 1'800'000'000;  // any instant; the rule only compares

// Minutes since midnight, with no range check: Minute(22, 0) is 1320. The wrapping tests rely on
// that, since they add a whole day to the result or negate it.
int Minute(int h, int m) { return h * 60 + m; }

// A pause is tested first, then quiet hours, then the system state. The rows where two causes hold
// at once pin that order, as the reason returned later picks the catch-up wording. Both kinds of
// period exclude their end: a pause ending exactly now delivers, and 07:00 is already outside a
// night that ends at 07:00, while 22:00 is inside it.
TEST(HoldRule, DecidesFromPauseQuietHoursAndSystemState) {
  // Keeps the same times as the night range, so the 23:00 row can deliver only because the flag is
  // off.
  const TQuietHours off{false, Minute(22, 0), Minute(7, 0)};
  // The start, 1320, is greater than the end, 420, which makes the range cross midnight: a minute
  // is inside when it is at or after the start, or before the end.
  const TQuietHours night{true, Minute(22, 0), Minute(7, 0)};
  const TQuietHours day{true, Minute(9, 0), Minute(17, 30)};
  // Equal start and end mean no quiet time at all, not a full day of it.
  const TQuietHours empty{true, Minute(12, 0), Minute(12, 0)};
  struct Case {
    const char* name;
    int64_t pauseEnd;
    int minute;
    TQuietHours quiet;
    SystemState state;
    Hold expected;
  } cases[] = {
      {"nothing set", 0, Minute(12, 0), off, SystemState::kAccepts, Hold::kDeliver},
      {"paused", kNow + kHour, Minute(12, 0), off, SystemState::kAccepts, Hold::kPaused},
      {"pause ended a second ago", kNow - 1, Minute(12, 0), off, SystemState::kAccepts, Hold::kDeliver},
      {"pause ends now", kNow, Minute(12, 0), off, SystemState::kAccepts, Hold::kDeliver},
      {"pause a year ahead still holds", kNow + 365 * 24 * kHour, Minute(12, 0), off, SystemState::kAccepts,
       Hold::kPaused},
      {"quiet hours off at night", 0, Minute(23, 0), off, SystemState::kAccepts, Hold::kDeliver},
      {"across midnight, evening", 0, Minute(23, 30), night, SystemState::kAccepts, Hold::kQuietHours},
      {"across midnight, after midnight", 0, Minute(0, 10), night, SystemState::kAccepts, Hold::kQuietHours},
      {"across midnight, at its start", 0, Minute(22, 0), night, SystemState::kAccepts, Hold::kQuietHours},
      {"across midnight, at its end", 0, Minute(7, 0), night, SystemState::kAccepts, Hold::kDeliver},
      {"across midnight, midday", 0, Minute(12, 0), night, SystemState::kAccepts, Hold::kDeliver},
      {"same-day range, inside", 0, Minute(13, 0), day, SystemState::kAccepts, Hold::kQuietHours},
      {"same-day range, before", 0, Minute(8, 59), day, SystemState::kAccepts, Hold::kDeliver},
      {"same-day range, at its end", 0, Minute(17, 30), day, SystemState::kAccepts, Hold::kDeliver},
      {"start equal to end is empty", 0, Minute(12, 0), empty, SystemState::kAccepts, Hold::kDeliver},
      {"pause over inside quiet hours", kNow - kHour, Minute(23, 0), night, SystemState::kAccepts, Hold::kQuietHours},
      {"pause wins over quiet hours", kNow + kHour, Minute(23, 0), night, SystemState::kAccepts, Hold::kPaused},
      {"full-screen program", 0, Minute(12, 0), off, SystemState::kBusy, Hold::kSystemBusy},
      {"full-screen Direct3D", 0, Minute(12, 0), off, SystemState::kFullScreen3D, Hold::kSystemBusy},
      {"presentation mode", 0, Minute(12, 0), off, SystemState::kPresentation, Hold::kSystemBusy},
      {"system quiet time", 0, Minute(12, 0), off, SystemState::kQuietTime, Hold::kSystemBusy},
      {"quiet hours before system state", 0, Minute(23, 0), night, SystemState::kBusy, Hold::kQuietHours},
  };
  for (const Case& c : cases) {
    // The minute is passed separately from the instant and need not agree with it, so each row can
    // pair any time of day with any pause.
    EXPECT_EQ(attention::Decide(kNow, c.minute, c.pauseEnd, c.quiet, c.state), c.expected) << c.name;
  }
}

// A pause end that has passed comes back as 0, the same value as no pause. One more than a week
// ahead is pulled back to a week from now, so a stored end 30 days ahead holds for at most 7. The
// INT64_MAX row means the stored value must not be added to, or the sum would overflow.
TEST(HoldRule, PauseEndIsCappedAtSevenDaysFromNow) {
  const int64_t week = attention::kMaxPauseSeconds;
  struct Case {
    const char* name;
    int64_t stored;
    int64_t expected;
  } cases[] = {
      {"none", 0, 0},
      {"in the past", kNow - 10, 0},
      {"one hour", kNow + kHour, kNow + kHour},
      {"exactly seven days", kNow + week, kNow + week},
      {"clock set back a month", kNow + 30 * 24 * kHour, kNow + week},
      {"damaged, far ahead", INT64_MAX, kNow + week},
      {"negative", -5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(attention::EffectivePauseEnd(kNow, c.stored), c.expected) << c.name;
}

TEST(HoldRule, OutOfRangeMinutesWrapAroundTheDay) {
  const TQuietHours night{true, Minute(22, 0), Minute(7, 0)};
  EXPECT_TRUE(attention::InQuietHours(night, Minute(23, 0) + attention::kMinutesPerDay));
  // Minute -30 stands for 1410. The % operator keeps the sign in C++, so -30 % 1440 is still -30
  // and a plain remainder would not be enough.
  EXPECT_TRUE(attention::InQuietHours(night, -30));  // 23:30 the day before
  // Here the start of the range is out of range instead: 2760 wraps to 1320, and noon, 720, lies
  // outside 22:00 to 07:00.
  EXPECT_FALSE(attention::InQuietHours({true, Minute(22, 0) + attention::kMinutesPerDay, Minute(7, 0)}, Minute(12, 0)));
}

// Morning is 08:00. At exactly 08:00 the answer is a full day and not 0, so a wait until morning
// always has a length. From 14:30 it is 9.5 hours to midnight plus 8, which gives 17.5 hours.
TEST(HoldRule, NextMorningAndClockText) {
  struct Case {
    int secondOfDay;
    int64_t expected;
  } cases[] = {
      {0, 8 * kHour},
      {7 * 3600 + 59 * 60 + 59, 1},
      {8 * 3600, 24 * kHour},
      {14 * 3600 + 30 * 60, 17 * kHour + 30 * 60},
      {23 * 3600 + 59 * 60 + 59, 8 * kHour + 1},
  };
  for (const Case& c : cases) EXPECT_EQ(attention::SecondsToNextMorning(c.secondOfDay), c.expected) << c.secondOfDay;
  EXPECT_EQ(attention::ClockText(Minute(14, 30)), L"14:30");
  EXPECT_EQ(attention::ClockText(Minute(7, 5)), L"07:05");
  // Minute 1440 wraps to the start of the day and is not shown as 24:00.
  EXPECT_EQ(attention::ClockText(attention::kMinutesPerDay), L"00:00");
}

// When the program must look again: a wake at the answer's next change, never
// one that comes after it or misses a boundary.
TEST(HoldRule, NextChangeIsThePauseEndOrTheNextQuietHoursBoundary) {
  const TQuietHours off{false, Minute(22, 0), Minute(7, 0)};
  const TQuietHours night{true, Minute(22, 0), Minute(7, 0)};
  const TQuietHours day{true, Minute(9, 0), Minute(17, 30)};
  // At 11:59 the start is a minute away, but entering an empty range changes nothing, so the limit
  // is expected and not 60.
  const TQuietHours empty{true, Minute(12, 0), Minute(12, 0)};
  // The start is 2760, which wraps to 1320, and the end is -1020, which wraps to 420. At 21:00 the
  // next change is therefore an hour off.
  const TQuietHours wrapped{true, Minute(22, 0) + attention::kMinutesPerDay, -Minute(17, 0)};  // 22:00 to 07:00
  // The longest wait the caller accepts. The result is the smallest of this, the time to the pause
  // end and the time to the next quiet hours boundary.
  constexpr int64_t kLimit = 600;
  // A boundary of a non-empty daily range is never more than a day off, so with this limit the
  // rows show the boundary itself.
  constexpr int64_t kDay = 24 * kHour;
  // Seconds of the day, unlike Minute. The seconds matter: from 21:59:30 the wait for 22:00 is 30,
  // not 60.
  auto at = [](int h, int m, int s = 0) { return h * 3600 + m * 60 + s; };
  struct Case {
    const char* name;
    int64_t pauseEnd;
    int secondOfDay;
    TQuietHours quiet;
    int64_t limit;
    int64_t expected;
  } cases[] = {
      {"nothing set: the limit", 0, at(12, 0), off, kLimit, kLimit},
      {"nothing set, a day's limit", 0, at(12, 0), off, kDay, kDay},
      {"pause ends in 90 s", kNow + 90, at(12, 0), off, kLimit, 90},
      {"pause ends in an hour: the limit", kNow + kHour, at(12, 0), off, kLimit, kLimit},
      {"pause ends in a second", kNow + 1, at(12, 0), off, kLimit, 1},
      {"pause over", kNow - 5, at(12, 0), off, kLimit, kLimit},
      {"pause far ahead counts from its cap", INT64_MAX, at(12, 0), off, INT64_MAX, attention::kMaxPauseSeconds},
      {"quiet hours off: their times do not count", 0, at(21, 59), off, kLimit, kLimit},
      {"a minute before the night's start", 0, at(21, 59), night, kLimit, 60},
      {"30 s before the start", 0, at(21, 59, 30), night, kLimit, 30},
      {"inside the night, before its end", 0, at(6, 58), night, kLimit, 120},
      {"inside the night, at midnight", 0, at(0, 0), night, kDay, 7 * kHour},
      {"at the night's start: its end next", 0, at(22, 0), night, kDay, 9 * kHour},
      {"at the night's end: its start next", 0, at(7, 0), night, kDay, 15 * kHour},
      {"midday: the night's start", 0, at(12, 0), night, kDay, 10 * kHour},
      {"same-day range, before it", 0, at(8, 0), day, kDay, kHour},
      {"same-day range, inside it", 0, at(17, 0), day, kDay, 30 * 60},
      {"same-day range, after it: tomorrow's start", 0, at(18, 0), day, kDay, 15 * kHour},
      {"empty range never changes", 0, at(11, 59), empty, kDay, kDay},
      {"minutes outside a day wrap", 0, at(21, 0), wrapped, kDay, kHour},
      {"pause before quiet hours", kNow + 60, at(21, 58), night, kDay, 60},
      {"quiet hours begin before the pause ends", kNow + kHour, at(21, 58), night, kDay, 120},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(attention::SecondsToNextChange(kNow, c.secondOfDay, c.pauseEnd, c.quiet, c.limit), c.expected) << c.name;
  }
  // Waking at the answer's change finds it changed, and a second before it does not.
  for (int second = 0; second < attention::kSecondsPerDay; second += 97) {
    // The gaps between the night's boundaries are 9 and 15 hours, so a limit of a day never cuts
    // the wait short and each wait must end on a real boundary.
    const int64_t wait = attention::SecondsToNextChange(kNow, second, 0, night, kDay);
    // The sum can run past midnight and is brought back into the day: from second 79249 (22:00:49)
    // the wait is 32351, the sum 111600, and the remainder 25200 is 07:00. Dropping the seconds
    // loses nothing, because the boundaries fall on whole minutes.
    const auto decide = [&](int64_t s) {
      return attention::Decide(kNow, static_cast<int>((s % attention::kSecondsPerDay) / 60), 0, night,
                               SystemState::kAccepts);
    };
    // Fails if the wait runs past the next boundary; the line after it fails if the wait stops
    // short of one.
    EXPECT_EQ(decide(second), decide(second + wait - 1)) << second;
    EXPECT_NE(decide(second + wait - 1), decide(second + wait)) << second;
  }
}

// -- catch-up --------------------------------------------------------------------

const attention::TCatchUpFormats kEnglish = {
    L"[%s]\nArrived while paused: %s.",
    L"[%s]\nArrived during quiet hours: %s.",
    L"[%s]\nArrived while you were busy: %s.",
    L"%d mail",
    L"%d mails",
    L"%d appointment",
    L"%d appointments",
    L"%d article",
    L"%d articles",
    L"%d approval document",
    L"%d approval documents",
    L", ",
    L"[%s]\nArrived while you were away: %s.",
    L"and %d more kinds",
};

// The fields are filled by position, so both tables must keep the same order. The Korean counts
// read the same for one and for many, yet both slots of each pair need a text.
const attention::TCatchUpFormats kKorean = {
    L"[%s]\n일시 중지 중 도착: %s",
    L"[%s]\n방해 금지 시간 중 도착: %s",
    L"[%s]\n다른 작업 중 도착: %s",
    L"메일 %d개",
    L"메일 %d개",
    L"약속 %d개",
    L"약속 %d개",
    L"새 글 %d개",
    L"새 글 %d개",
    L"결재 문서 %d개",
    L"결재 문서 %d개",
    L", ",
    L"[%s]\n자리를 비운 동안 도착: %s",
    L"그 밖에 %d종류",
};

// The default text is a marker: it must not turn up in a catch-up, which is built from the kind
// and the count. Only errors keep the text they came with.
NotifyItem Item(const wchar_t* user, int kind, int count, const wchar_t* text = L"shown alone") {
  NotifyItem item;
  item.m_strText = text;
  item.m_strAccount = user;
  item.m_nKind = kind;
  item.m_nCount = count;
  return item;
}

// Kim's mails add up to 3 + 1 = 4, and the kinds come in a fixed order: the appointment is named
// before the approvals although it was held later. Lee's article was held for quiet hours, yet its
// popup says "while paused", because the first item held sets the lead for every account.
TEST(CatchUp, OnePopupPerAccountWithTheCountsOfEachKindThenTheErrors) {
  attention::CHeldNotifications held;
  // Two checks of kim's, one of lee's, an error of park's in between.
  held.Add(Item(L"kim@corp.example", NOTIFY_MAIL, 3), Hold::kPaused);
  held.Add(Item(L"kim@corp.example", NOTIFY_APPROVAL, 2), Hold::kPaused);
  held.Add(Item(L"park@corp.example", NOTIFY_ERROR, 1, L"[park@corp.example] Wrong password"), Hold::kPaused);
  held.Add(Item(L"lee@corp.example", NOTIFY_ARTICLE, 1), Hold::kQuietHours);
  held.Add(Item(L"kim@corp.example", NOTIFY_MAIL, 1), Hold::kQuietHours);
  held.Add(Item(L"kim@corp.example", NOTIFY_APPOINTMENT, 1), Hold::kPaused);
  held.Add(Item(L"lee@corp.example", NOTIFY_SUMMARY, 1), Hold::kPaused);  // never held: asked for
  held.Add(Item(L"park@corp.example", NOTIFY_ERROR, 1, L"[park@corp.example] Server busy"), Hold::kPaused);

  struct Case {
    const attention::TCatchUpFormats* formats;
    const wchar_t* kim;
    const wchar_t* lee;
  } cases[] = {
      {&kEnglish, L"[kim@corp.example]\nArrived while paused: 4 mails, 1 appointment, 2 approval documents.",
       L"[lee@corp.example]\nArrived while paused: 1 article."},
      {&kKorean, L"[kim@corp.example]\n일시 중지 중 도착: 메일 4개, 약속 1개, 결재 문서 2개",
       L"[lee@corp.example]\n일시 중지 중 도착: 새 글 1개"},
  };
  for (const Case& c : cases) {
    // Composing leaves the held items in place, so the same set can be written out once with each
    // table.
    const std::vector<NotifyItem> items = attention::ComposeCatchUp(held, *c.formats);
    // Two accounts with counts plus two errors. The assertion ends the test on another size,
    // before the indexing below could go out of bounds.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].m_strText, c.kim);
    EXPECT_EQ(items[0].m_strAccount, L"kim@corp.example");
    EXPECT_EQ(items[0].m_nKind, NOTIFY_CATCHUP);
    EXPECT_EQ(items[1].m_strText, c.lee);
    EXPECT_EQ(items[1].m_nKind, NOTIFY_CATCHUP);
    // Errors are not merged: each as it came, after the counts.
    EXPECT_EQ(items[2].m_strText, L"[park@corp.example] Wrong password");
    EXPECT_EQ(items[2].m_nKind, NOTIFY_ERROR);
    EXPECT_EQ(items[3].m_strText, L"[park@corp.example] Server busy");
  }
}

TEST(CatchUp, TheLeadSaysWhatHeldTheFirstItem) {
  struct Case {
    Hold reason;
    const wchar_t* expected;
  } cases[] = {
      {Hold::kPaused, L"[kim]\nArrived while paused: 1 mail."},
      {Hold::kQuietHours, L"[kim]\nArrived during quiet hours: 1 mail."},
      {Hold::kSystemBusy, L"[kim]\nArrived while you were busy: 1 mail."},
  };
  for (const Case& c : cases) {
    attention::CHeldNotifications held;
    held.Add(Item(L"kim", NOTIFY_MAIL, 1), c.reason);
    const std::vector<NotifyItem> items = attention::ComposeCatchUp(held, kEnglish);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].m_strText, c.expected);
  }
}

TEST(CatchUp, NothingHeldGivesNothingAndClearStartsAfresh) {
  attention::CHeldNotifications held;
  EXPECT_TRUE(held.Empty());
  EXPECT_TRUE(attention::ComposeCatchUp(held, kEnglish).empty());
  held.Add(Item(L"kim", NOTIFY_SUMMARY, 1), Hold::kPaused);
  // A summary leaves nothing to show, even when it is all that was added.
  EXPECT_TRUE(attention::ComposeCatchUp(held, kEnglish).empty());
  held.Add(Item(L"kim", NOTIFY_MAIL, 2), Hold::kPaused);
  // Clearing must forget the reason as well as the counts: the lead expected below is the one for
  // quiet hours, although the items before were held by a pause.
  held.Clear();
  EXPECT_TRUE(held.Empty());
  held.Add(Item(L"kim", NOTIFY_ARTICLE, 2), Hold::kQuietHours);
  const std::vector<NotifyItem> items = attention::ComposeCatchUp(held, kEnglish);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].m_strText, L"[kim]\nArrived during quiet hours: 2 articles.");
}

// A catch-up too long for the popup names as many kinds as fit and sums up
// the rest; one that fits, or any without a measure, names them all.
TEST(CatchUp, KindsThatDoNotFitAreSummedUp) {
  attention::CHeldNotifications held;
  for (int kind : {NOTIFY_MAIL, NOTIFY_APPOINTMENT, NOTIFY_ARTICLE, NOTIFY_APPROVAL}) {
    held.Add(Item(L"kim", kind, 7), Hold::kQuietHours);
  }
  struct Case {
    const attention::TCatchUpFormats* formats;
    // Compared with the length of the whole text, account line and lead included. With room for
    // 80, two kinds and the closing phrase take 76 characters and fit, while three would take 88
    // and all four 92. With room for 10 nothing fits, and one kind is still named.
    size_t room;  // characters the fake popup holds
    std::wstring expected;
  } cases[] = {
      {&kEnglish, 1000,
       L"[kim]\nArrived during quiet hours: 7 mails, 7 appointments, 7 articles, 7 approval documents."},
      {&kEnglish, 80, L"[kim]\nArrived during quiet hours: 7 mails, 7 appointments, and 2 more kinds."},
      {&kEnglish, 10, L"[kim]\nArrived during quiet hours: 7 mails, and 3 more kinds."},
      {&kKorean, 45, L"[kim]\n방해 금지 시간 중 도착: 메일 7개, 약속 7개, 그 밖에 2종류"},
  };
  for (const Case& c : cases) {
    // Stands in for measuring the real popup, and is asked about complete candidate texts, not
    // single parts.
    const auto fits = [&](const std::wstring& text) { return text.size() <= c.room; };
    const std::vector<NotifyItem> items = attention::ComposeCatchUp(held, *c.formats, fits);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].m_strText, c.expected) << c.room;
  }
  // Without the third argument no length is too long, so the text equals that of the roomy first
  // row.
  EXPECT_EQ(attention::ComposeCatchUp(held, kEnglish)[0].m_strText, cases[0].expected);
}

}  // namespace
