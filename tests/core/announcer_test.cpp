// What the user is told and when, as sequences of events and the actions they
// give: a clock the test moves, the real history files in a temporary folder
// and both string tables.
#include "core/announcer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/res_text.h"
#include "common/temp_folder.h"
#include "core/text.h"
#include "res/resource.h"

namespace {

using announcer::CAnnouncer;
using announcer::Command;
using announcer::Do;
using announcer::Icon;
using announcer::TAccount;
using announcer::TActions;
using attention::SystemState;

constexpr int64_t kMonday2pm = 1'800'000'000;  // a second count the test moves; 14:00 local

class CTestWorld : public announcer::CWorld {
 public:
  int64_t Now() const override { return m_nNow; }
  int SecondOfDay() const override { return m_nSecondOfDay; }
  uint64_t TickMs() const override { return m_nTick; }
  account_status::TStamp Stamp() const override {
    return {2026, 12, m_nDay, m_nSecondOfDay / 3600, m_nSecondOfDay / 60 % 60};
  }
  attention::SystemState SystemState() const override { return m_eState; }
  // The offset that makes SecondOfDay the local time of Now, before and
  // after an optional daylight-saving switch.
  int64_t UtcOffsetAt(int64_t utc) const override {
    const int64_t offset =
        ((m_nSecondOfDay - m_nNow) % attention::kSecondsPerDay + attention::kSecondsPerDay) % attention::kSecondsPerDay;
    const int64_t base = offset > 12 * 3600 ? offset - attention::kSecondsPerDay : offset;
    if (m_nSwitchAt == 0) return base;
    const bool nowAfter = m_nNow >= m_nSwitchAt, thenAfter = utc >= m_nSwitchAt;
    return base + (thenAfter ? m_nShift : 0) - (nowAfter ? m_nShift : 0);
  }
  void Advance(int64_t seconds) {
    m_nNow += seconds;
    m_nTick += static_cast<uint64_t>(seconds) * 1000;
    m_nDay += static_cast<int>((m_nSecondOfDay + seconds) / attention::kSecondsPerDay);
    m_nSecondOfDay = static_cast<int>((m_nSecondOfDay + seconds) % attention::kSecondsPerDay);
  }
  int64_t m_nNow = kMonday2pm;
  int m_nDay = 15;
  int m_nSecondOfDay = 14 * 3600;
  uint64_t m_nTick = 1'000'000;
  attention::SystemState m_eState = SystemState::kAccepts;
  bool NetworkOnline() const override { return m_bNetwork; }
  bool m_bNetwork = true;
  int64_t m_nSwitchAt = 0;  // a daylight-saving switch: the clock moves by m_nShift then
  int64_t m_nShift = 0;
};

announcer::TTexts Texts(const std::string& language) {
  auto s = [&](unsigned id) { return restext::String(language, id); };
  announcer::TTexts t;
  t.m_summary = {s(IDS_MAIL_COUNT),    s(IDS_MAIL_ONE),    s(IDS_APPOINTMENT_COUNT), s(IDS_APPOINTMENT_ONE),
                 s(IDS_ARTICLE_COUNT), s(IDS_ARTICLE_ONE), s(IDS_APPROVAL_COUNT),    s(IDS_APPROVAL_ONE)};
  t.m_catchUp = {s(IDS_CATCHUP_PAUSED),
                 s(IDS_CATCHUP_QUIET),
                 s(IDS_CATCHUP_BUSY),
                 s(IDS_CATCHUP_MAIL_ONE),
                 s(IDS_CATCHUP_MAIL_MANY),
                 s(IDS_CATCHUP_APPOINTMENT_ONE),
                 s(IDS_CATCHUP_APPOINTMENT_MANY),
                 s(IDS_CATCHUP_ARTICLE_ONE),
                 s(IDS_CATCHUP_ARTICLE_MANY),
                 s(IDS_CATCHUP_APPROVAL_ONE),
                 s(IDS_CATCHUP_APPROVAL_MANY),
                 s(IDS_CATCHUP_SEPARATOR),
                 s(IDS_CATCHUP_AWAY)};
  t.m_status.m_strNotConnected = s(IDS_STATUS_NOT_CONNECTED);
  t.m_status.m_strAccountNotConnected = s(IDS_STATUS_ACCOUNT_NOT_CONNECTED);
  t.m_status.m_strSeveral = s(IDS_STATUS_SEVERAL);
  t.m_status.m_strChecked = s(IDS_STATUS_CHECKED);
  t.m_status.m_strNotChecked = s(IDS_STATUS_NOT_CHECKED);
  t.m_status.m_strUnreachable = s(IDS_STATUS_UNREACHABLE);
  t.m_status.m_strTimedOut = s(IDS_STATUS_TIMED_OUT);
  t.m_status.m_strHttpStatus = s(IDS_STATUS_HTTP);
  t.m_status.m_strBadAnswer = s(IDS_STATUS_BAD_ANSWER);
  t.m_status.m_strServerError = s(IDS_STATUS_SERVER_ERROR);
  t.m_status.m_strServerErrorText = s(IDS_STATUS_SERVER_ERROR_TEXT);
  t.m_status.m_strNoPassword = s(IDS_STATUS_NO_PASSWORD);
  t.m_status.m_strCertificate = s(IDS_STATUS_CERTIFICATE);
  t.m_status.m_strProxyAuth = s(IDS_STATUS_PROXY_AUTH);
  t.m_status.m_strOffline = s(IDS_STATUS_OFFLINE);
  t.m_strSummary = s(IDS_SUMMARY_TEXT);
  t.m_strAppTitle = s(IDS_APP_TITLE);
  t.m_strCaption = s(IDS_SHEET_CAPTION);
  t.m_strPausedUntil = s(IDS_PAUSED_UNTIL);
  t.m_strQuietUntil = s(IDS_QUIET_UNTIL);
  t.m_strPasswordMissing = s(IDS_PASSWORD_UNREADABLE);
  return t;
}

const account_key::TAccountKey kKim{L"kim@corp.example", L"http://gw.corp.example"};
const account_key::TAccountKey kKimThere{L"kim@corp.example", L"https://gw2.corp.example"};
const account_key::TAccountKey kLee{L"lee@corp.example", L"http://gw.corp.example"};

TAccount InUse(const account_key::TAccountKey& key, bool byAddress = false, bool password = true) {
  return TAccount{key, true, byAddress, password};
}

std::wstring Mails(std::initializer_list<const wchar_t*> ids) {
  std::wstring body = L"<?xml version=\"1.0\"?><summary><mail>";
  for (const wchar_t* id : ids)
    body += L"<e><id>" + std::wstring(id) + L"</id><from>Lee</from><subject>s</subject></e>";
  return body + L"</mail></summary>";
}

const std::wstring kWrongPassword =
    L"<?xml version=\"1.0\"?><summary><error><item><source>Auth</source><message>Wrong password</message></item>"
    L"</error></summary>";

std::vector<Do> Kinds(const TActions& actions) {
  std::vector<Do> kinds;
  for (const auto& a : actions) kinds.push_back(a.m_eDo);
  return kinds;
}

std::vector<std::wstring> Texts(const TActions& actions, Do what) {
  std::vector<std::wstring> texts;
  for (const auto& a : actions) {
    if (a.m_eDo != what) continue;
    texts.push_back(what == Do::kShowPopup || what == Do::kShowBalloon ? a.m_item.m_strText : a.m_strText);
  }
  return texts;
}

int64_t WakeOf(const TActions& actions) {
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    if (it->m_eDo == Do::kWakeIn) return it->m_nValue;
  }
  return -1;
}

// The announcer with the program around it, as far as the tests need: the
// pause it stores goes back into its settings, and the shown popups, warnings,
// tips and icons are collected.
class AnnouncerTest : public testing::Test {
 public:  // the steps' lambdas drive it too
  void Begin(std::vector<TAccount> accounts, const std::string& language = "en") {
    m_announcer = std::make_unique<CAnnouncer>(m_world, Texts(language), m_folder.Path());
    m_accounts = std::move(accounts);
    Take(m_announcer->Start(m_settings, m_accounts));
  }
  TActions Take(TActions actions) {
    for (const auto& a : actions) {
      switch (a.m_eDo) {
        case Do::kShowPopup:
        case Do::kShowBalloon:
          m_popups.push_back(a.m_item.m_strText);
          break;
        case Do::kWarn:
          m_warnings.push_back(a.m_strText);
          break;
        case Do::kSetTip:
          m_strTip = a.m_strText;
          break;
        case Do::kSetIcon:
          m_eIcon = a.m_eIcon;
          break;
        case Do::kStorePause:
          m_settings.m_nPauseUntil = a.m_nValue;
          break;
        case Do::kPlaySound:
          ++m_nSounds;
          break;
        case Do::kWakeIn:
          m_nWake = a.m_nValue;
          break;
        default:
          break;
      }
    }
    return actions;
  }
  TActions Answer(const account_key::TAccountKey& key, const std::wstring& answer) {
    TReadSummary read = ReadSummaryAnswer(answer, L"");
    return Take(m_announcer->Answer(key, read));
  }
  // A check of every account with the same answer, as the worker posts it.
  void Check(const std::vector<account_key::TAccountKey>& keys, const std::wstring& answer) {
    Take(m_announcer->CheckBegin());
    for (const auto& key : keys) Answer(key, answer);
    Take(m_announcer->CheckEnd());
  }
  // The timer as the sheet lets it fire: after each wake, up to seconds.
  void RunFor(int64_t seconds) {
    const int64_t end = m_world.Now() + seconds;
    while (m_nWake >= 0 && m_world.Now() + (m_nWake + 999) / 1000 <= end) {
      m_world.Advance((m_nWake + 999) / 1000);
      Take(m_announcer->Timer());
    }
    if (m_world.Now() < end) m_world.Advance(end - m_world.Now());
  }
  TActions User(Command command) { return Take(m_announcer->UserCommand(command)); }

  TempFolder m_folder;
  CTestWorld m_world;
  announcer::TSettings m_settings;
  std::vector<TAccount> m_accounts;
  std::unique_ptr<CAnnouncer> m_announcer;
  std::vector<std::wstring> m_popups, m_warnings;
  std::wstring m_strTip;
  Icon m_eIcon = Icon::kNormal;
  int m_nSounds = 0;
  int64_t m_nWake = -1;
};

// A wrong password all night long: held, the same warning is one warning,
// and it comes once the hold ends.
TEST_F(AnnouncerTest, AQuietNightOfFailingChecksGivesOneWarning) {
  for (const char* language : {"en", "ko"}) {
    SCOPED_TRACE(language);
    m_warnings.clear();
    m_settings.m_quiet = {true, 22 * 60, 7 * 60};
    m_world.m_nSecondOfDay = 22 * 3600 + 60;
    Begin({InUse(kKim)}, language);
    for (int check = 0; check < 50; ++check) {
      Check({kKim}, kWrongPassword);
      RunFor(10 * 60);
    }
    EXPECT_TRUE(m_warnings.empty());
    EXPECT_EQ(m_eIcon, Icon::kFailing);
    m_world.m_nSecondOfDay = 7 * 3600 + 1;
    Take(m_announcer->ClockChanged());
    RunFor(30);
    EXPECT_EQ(m_warnings, std::vector<std::wstring>{L"[kim@corp.example] Wrong password"});
    // While it stands, the next check's same error opens nothing.
    Check({kKim}, kWrongPassword);
    EXPECT_EQ(m_warnings.size(), 1u);
    Take(m_announcer->WarningClosed());
    EXPECT_EQ(m_warnings.size(), 1u);
    m_world.m_nSecondOfDay = 14 * 3600;
  }
}

TEST_F(AnnouncerTest, HeldWarningsOfTwoAccountsComeOneAfterTheOther) {
  m_settings.m_nPauseUntil = kMonday2pm + 3600;
  Begin({InUse(kKim), InUse(kLee)});
  for (int check = 0; check < 3; ++check) Check({kKim, kLee}, kWrongPassword);
  User(Command::kResume);
  const std::vector<std::wstring> expected = {L"[kim@corp.example] Wrong password",
                                              L"[lee@corp.example] Wrong password"};
  ASSERT_EQ(m_warnings, std::vector<std::wstring>{expected[0]});
  EXPECT_TRUE(m_announcer->WarningStands());
  RunFor(60);
  EXPECT_EQ(m_warnings.size(), 1u) << "never two at once";
  Take(m_announcer->WarningClosed());
  EXPECT_EQ(m_warnings, expected);
  Take(m_announcer->WarningClosed());
  EXPECT_EQ(m_warnings, expected);
  EXPECT_FALSE(m_announcer->WarningStands());
}

TEST_F(AnnouncerTest, AStandingWarningDelaysNothingElse) {
  Begin({InUse(kKim), InUse(kLee)});
  Check({kKim}, kWrongPassword);
  ASSERT_EQ(m_warnings.size(), 1u);
  Answer(kLee, Mails({L"1"}));
  Answer(kLee, Mails({L"1", L"2"}));
  RunFor(10);
  EXPECT_EQ(m_popups, (std::vector<std::wstring>{L"[lee@corp.example]\nA new mail has arrived from Lee.",
                                                 L"[lee@corp.example]\nA new mail has arrived from Lee."}));
  EXPECT_TRUE(m_announcer->WarningStands());
}

// Popups keep their pace; a summary the user asks for comes at once, and
// only one of it waits.
TEST_F(AnnouncerTest, PopupsComeFiveSecondsApartAndTheSummaryAtOnce) {
  m_settings.m_bSound = true;
  Begin({InUse(kKim)});
  const TActions first = Answer(kKim, Mails({L"1", L"2"}));
  EXPECT_EQ(WakeOf(first), CAnnouncer::kSoonMs);
  RunFor(1);
  EXPECT_EQ(m_popups.size(), 1u);
  EXPECT_EQ(m_nSounds, 1);
  Answer(kKim, Mails({L"1", L"2", L"3"}));
  EXPECT_EQ(m_nWake, CAnnouncer::kPaceMs);  // 5 s after the first
  User(Command::kNewNotification);
  User(Command::kNewNotification);
  EXPECT_EQ(m_nWake, CAnnouncer::kSoonMs);
  RunFor(11);
  ASSERT_EQ(m_popups.size(), 3u);
  EXPECT_EQ(m_popups[2], L"[kim@corp.example]\nNew approval: 0\nNew mail: 3\nNew appointment: 0\nNew article 0");
  EXPECT_EQ(m_nSounds, 2) << "the summary is silent";
}

TEST_F(AnnouncerTest, OneEmailAtTwoServersIsTwoAccountsAndALateAnswerIsDropped) {
  Begin({InUse(kKim), InUse(kKimThere, true)});
  Answer(kKim, Mails({L"1"}));
  Answer(kKimThere, Mails({L"9", L"8"}));
  for (int round = 0; round < 3; ++round) {
    Answer(kKim, Mails({L"1"}));
    Answer(kKimThere, Mails({L"9", L"8"}));
  }
  RunFor(20);
  EXPECT_EQ(m_popups, (std::vector<std::wstring>{L"[kim@corp.example]\nA new mail has arrived from Lee.",
                                                 L"[kim@corp.example]\n2 mails have arrived."}));
  ASSERT_NE(m_announcer->Board().Find(kKimThere), nullptr);
  EXPECT_EQ(m_announcer->Board().Find(kKimThere)->m_nMailCount, 2);
  EXPECT_EQ(m_announcer->Board().Find(kKim)->m_nMailCount, 1);

  // Removed while its request ran: no file, no count, no popup.
  Take(m_announcer->SettingsChanged(m_settings, {InUse(kKim)}));
  std::filesystem::remove_all(m_folder.File(""));
  std::filesystem::create_directories(m_folder.File(""));
  EXPECT_TRUE(Answer(kKimThere, Mails({L"7"})).empty());
  EXPECT_TRUE(Take(m_announcer->Failure(kKimThere, account_status::Failure::kTimedOut, 0)).empty());
  RunFor(10);
  EXPECT_EQ(m_popups.size(), 2u);
  EXPECT_EQ(m_announcer->Board().Find(kKimThere), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(m_folder.File("")));
}

// What holds, in every order of its causes; what arrived meanwhile comes as
// one catch-up per account, with one sound.
TEST_F(AnnouncerTest, PauseResumeBusyQuietHoursAndTheIconInEveryOrder) {
  struct Step {
    const char* what;
    std::function<void(AnnouncerTest&)> event;
    Icon icon;
    bool held;
  };
  auto mail = [](const wchar_t* id) { return [id](AnnouncerTest& t) { t.Answer(kKim, Mails({L"0", id})); }; };
  const std::vector<Step> steps = {
      {"paused", [](AnnouncerTest& t) { t.User(Command::kPauseHour); }, Icon::kPaused, true},
      {"a mail while paused", mail(L"1"), Icon::kPaused, true},
      {"the system gets busy too", [](AnnouncerTest& t) { t.m_world.m_eState = SystemState::kBusy; }, Icon::kPaused,
       true},
      {"resumed while busy", [](AnnouncerTest& t) { t.User(Command::kResume); }, Icon::kNormal, true},
      {"the icon lost", [](AnnouncerTest& t) { t.Take(t.m_announcer->TrayIcon(false)); }, Icon::kNormal, true},
      {"a mail while busy", mail(L"2"), Icon::kNormal, true},
      {"quiet hours begin",
       [](AnnouncerTest& t) {
         t.m_settings.m_quiet = {true, 13 * 60, 15 * 60};
         t.Take(t.m_announcer->SettingsChanged(t.m_settings, t.m_accounts));
       },
       Icon::kPaused, true},
      {"the system accepts again", [](AnnouncerTest& t) { t.m_world.m_eState = SystemState::kAccepts; }, Icon::kPaused,
       true},
      {"the icon back", [](AnnouncerTest& t) { t.Take(t.m_announcer->TrayIcon(true)); }, Icon::kPaused, true},
      {"quiet hours end", [](AnnouncerTest& t) { t.m_world.Advance(3600 + 60); }, Icon::kNormal, false},
  };
  Begin({InUse(kKim)});
  Answer(kKim, Mails({L"0"}));
  RunFor(10);
  ASSERT_EQ(m_popups.size(), 1u);
  m_popups.clear();
  const int soundsBefore = m_nSounds;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.event(*this);
    Take(m_announcer->ClockChanged());
    RunFor(6);
    EXPECT_EQ(m_eIcon, step.icon);
    EXPECT_EQ(m_popups.empty(), step.held);
  }
  EXPECT_EQ(m_popups, std::vector<std::wstring>{L"[kim@corp.example]\nArrived while paused: 2 mails."});
  EXPECT_EQ(m_nSounds, soundsBefore);  // sound is off in these settings
}

TEST_F(AnnouncerTest, TheTooltipLeadsWithFailuresThenTheHoldAndTheIconFollows) {
  for (const char* language : {"en", "ko"}) {
    SCOPED_TRACE(language);
    m_settings = {};
    Begin({InUse(kKim), InUse(kLee)}, language);
    const std::wstring title = restext::String(language, IDS_SHEET_CAPTION);
    EXPECT_EQ(m_strTip, title);
    EXPECT_EQ(m_eIcon, Icon::kNormal);
    Answer(kLee, Mails({L"1"}));
    const std::wstring leeTip =
        text::Format(restext::String(language, IDS_SUMMARY_TEXT).c_str(), L"lee@corp.example", 0, 1, 0, 0);
    EXPECT_EQ(m_strTip, leeTip);
    User(Command::kPauseHour);
    EXPECT_EQ(m_eIcon, Icon::kPaused);
    EXPECT_EQ(m_strTip, text::Format(restext::String(language, IDS_PAUSED_UNTIL).c_str(), L"15:00") + L"\n" + leeTip);
    Take(m_announcer->Failure(kKim, account_status::Failure::kTimedOut, 0));
    EXPECT_EQ(m_eIcon, Icon::kFailing) << "a failure is told before the pause";
    const std::wstring failing =
        text::Format(restext::String(language, IDS_STATUS_ACCOUNT_NOT_CONNECTED).c_str(), L"kim@corp.example", L"14:00",
                     restext::String(language, IDS_STATUS_TIMED_OUT).c_str());
    // Whole lines: the failure, the pause, then as much of lee's counts as fits.
    const std::wstring paused = text::Format(restext::String(language, IDS_PAUSED_UNTIL).c_str(), L"15:00") + L"\n";
    const std::wstring lead = failing + L"\n" + paused;
    ASSERT_EQ(m_strTip.substr(0, lead.size()), lead);
    EXPECT_LE(m_strTip.size(), 127u);
    const std::wstring counts = m_strTip.substr(lead.size());
    EXPECT_TRUE(leeTip.starts_with(counts) && (counts.size() == leeTip.size() || leeTip[counts.size()] == L'\n'))
        << "whole lines of the counts: " << testing::PrintToString(counts);
    Answer(kKim, Mails({L"1"}));
    EXPECT_EQ(m_eIcon, Icon::kPaused);
    User(Command::kResume);
    EXPECT_EQ(m_eIcon, Icon::kNormal);
    EXPECT_EQ(m_strTip,
              text::Format(restext::String(language, IDS_SUMMARY_TEXT).c_str(), L"kim@corp.example", 0, 1, 0, 0));
  }
}

// The tooltip's "since" of a failing account is a time today and a date and
// time from midnight on: the announcer wakes for that, with nothing else to do.
TEST_F(AnnouncerTest, AtMidnightAFailingAccountsTimeGainsItsDate) {
  // A quarter of an hour before: more than the longest wait, which alone
  // would wake at 23:55 and next at 00:05.
  m_world.m_nSecondOfDay = 23 * 3600 + 45 * 60;
  Begin({InUse(kKim)});
  Take(m_announcer->Failure(kKim, account_status::Failure::kTimedOut, 0));
  const std::wstring before = m_strTip;
  EXPECT_NE(before.find(L"23:45"), std::wstring::npos) << before;
  EXPECT_EQ(before.find(L"2026-12-15"), std::wstring::npos) << before;
  RunFor(15 * 60);
  EXPECT_NE(m_strTip.find(L"2026-12-15 23:45"), std::wstring::npos) << m_strTip;
}

TEST_F(AnnouncerTest, AMissingPasswordIsToldOnceAndAskedForWhenItIsBack) {
  Begin({InUse(kKim, false, false), TAccount{kLee, false, false, false}});
  Take(m_announcer->CheckBegin());
  Take(m_announcer->CheckBegin());
  ASSERT_EQ(m_warnings.size(), 1u) << "an account switched off is not told";
  EXPECT_NE(m_warnings[0].find(L"kim@corp.example"), std::wstring::npos);
  Take(m_announcer->WarningClosed());
  Take(m_announcer->CheckBegin());
  EXPECT_EQ(m_warnings.size(), 1u);
  const std::vector<Do> saved = Kinds(Take(m_announcer->SettingsChanged(m_settings, {InUse(kKim)})));
  EXPECT_EQ(std::count(saved.begin(), saved.end(), Do::kCheckNow), 1);
  // Lost again later: told again.
  Take(m_announcer->SettingsChanged(m_settings, {InUse(kKim, false, false)}));
  Take(m_announcer->CheckBegin());
  EXPECT_EQ(m_warnings.size(), 2u);
}

TEST_F(AnnouncerTest, TheCheckTurnsTheIconOnlyWhileNothingHolds) {
  Begin({InUse(kKim)});
  EXPECT_EQ(Kinds(Take(m_announcer->CheckBegin())).front(), Do::kAnimate);
  Take(m_announcer->CheckEnd());
  User(Command::kPauseHour);
  const std::vector<Do> held = Kinds(Take(m_announcer->CheckBegin()));
  EXPECT_EQ(std::count(held.begin(), held.end(), Do::kAnimate), 0);
  // A pause chosen while it turns stops it.
  User(Command::kResume);
  Take(m_announcer->CheckBegin());
  const std::vector<Do> paused = Kinds(User(Command::kPauseUntilMorning));
  EXPECT_EQ(std::count(paused.begin(), paused.end(), Do::kStopAnimation), 1);
  EXPECT_EQ(m_settings.m_nPauseUntil, kMonday2pm + 18 * 3600);
}

TEST_F(AnnouncerTest, BalloonsNeedTheIconAndAnExpiredPauseIsCleared) {
  m_settings.m_bBalloons = true;
  m_settings.m_nPauseUntil = kMonday2pm - 10;
  Begin({InUse(kKim)});
  EXPECT_EQ(m_settings.m_nPauseUntil, 0);
  Answer(kKim, Mails({L"1"}));
  TActions shown = Take(m_announcer->Timer());
  EXPECT_EQ(Texts(shown, Do::kShowBalloon).size(), 1u);
  Take(m_announcer->TrayIcon(false));
  Answer(kKim, Mails({L"1", L"2"}));
  m_world.Advance(5);
  shown = Take(m_announcer->Timer());
  EXPECT_EQ(Texts(shown, Do::kShowPopup).size(), 1u);
  EXPECT_TRUE(Texts(shown, Do::kShowBalloon).empty());
}

TEST_F(AnnouncerTest, WithTwoAccountsNewNotificationOpensTheDialog) {
  Begin({InUse(kKim), InUse(kLee)});
  EXPECT_EQ(Kinds(User(Command::kNewNotification)).front(), Do::kOpenSummaryDialog);
  Begin({});
  EXPECT_EQ(Kinds(User(Command::kNewNotification)).front(), Do::kOpenSummaryDialog);
}

// The system is asked what it is doing only when nothing the user chose
// holds; a pause that lies too far ahead (a clock set back) counts and is
// stored as seven days; the timer wakes for the next change, at most after
// ten minutes.
TEST_F(AnnouncerTest, WhatHoldsAndWhenItIsLookedAtAgain) {
  struct CCountingWorld : CTestWorld {
    attention::SystemState SystemState() const override {
      ++m_nQueries;
      return m_eState;
    }
    mutable int m_nQueries = 0;
  } world;
  world.m_eState = SystemState::kBusy;
  CAnnouncer quiet(world, Texts("en"), m_folder.Path());
  announcer::TSettings settings;
  settings.m_quiet = {true, 13 * 60, 14 * 60 + 30};
  TActions actions = quiet.Start(settings, {InUse(kKim)});
  EXPECT_EQ(quiet.Hold(), attention::Hold::kQuietHours);
  EXPECT_EQ(world.m_nQueries, 0);
  EXPECT_EQ(WakeOf(actions), CAnnouncer::kLongestWaitMs);
  TReadSummary read = ReadSummaryAnswer(Mails({L"a1", L"a2"}), L"");
  quiet.Answer(kKim, read);
  // Quiet hours over while the system is busy: still held, and the lead
  // keeps what held the first item.
  world.Advance(30 * 60);
  actions = quiet.ClockChanged();
  EXPECT_EQ(quiet.Hold(), attention::Hold::kSystemBusy);
  EXPECT_EQ(WakeOf(actions), CAnnouncer::kBusyPollMs);
  world.m_eState = SystemState::kAccepts;
  actions = quiet.Timer();
  EXPECT_EQ(Texts(actions, Do::kShowPopup),
            std::vector<std::wstring>{L"[kim@corp.example]\nArrived during quiet hours: 2 mails."});

  m_settings.m_nPauseUntil = kMonday2pm + 40 * attention::kSecondsPerDay;
  Begin({InUse(kKim)});
  EXPECT_EQ(m_settings.m_nPauseUntil, kMonday2pm + attention::kMaxPauseSeconds);
  EXPECT_EQ(m_announcer->PauseEndText(), L"14:00");
  User(Command::kPauseHour);
  EXPECT_EQ(m_settings.m_nPauseUntil, kMonday2pm + 3600);
  EXPECT_EQ(m_nWake, CAnnouncer::kLongestWaitMs);
  m_world.Advance(3599);
  Take(m_announcer->ClockChanged());
  EXPECT_EQ(m_nWake, 1000);
  EXPECT_TRUE(m_announcer->IsPaused());
  m_world.Advance(1);
  Take(m_announcer->Timer());
  EXPECT_FALSE(m_announcer->IsPaused());
  EXPECT_EQ(m_settings.m_nPauseUntil, 0) << "a pause that ended is cleared from the settings";
}

// "Until tomorrow morning" ends at 08:00 on the clock, also when the clock
// springs forward or falls back in between.
TEST(PauseEnd, MorningIsEightOnTheClockAcrossDaylightSaving) {
  constexpr int64_t kHour = 3600;
  // A local day starting at utc 0 in winter (+1 h), summer (+2 h) from the
  // switch on.
  struct Case {
    const char* what;
    int64_t now;       // utc
    int64_t switchAt;  // utc of the switch; 0: none
    int64_t before, after;
    int64_t end;  // utc expected
  } cases[] = {
      {"no switch", 22 * kHour, 0, kHour, kHour, 24 * kHour + 7 * kHour},
      {"springs forward at night", 22 * kHour, 25 * kHour, kHour, 2 * kHour, 24 * kHour + 6 * kHour},
      {"falls back at night", 22 * kHour, 25 * kHour, 2 * kHour, kHour, 24 * kHour + 7 * kHour},
      {"after eight: the next day's", 9 * kHour, 0, 0, 0, 24 * kHour + 8 * kHour},
      {"just before eight", 8 * kHour - 60, 0, 0, 0, 8 * kHour},
      {"exactly at eight: tomorrow", 8 * kHour, 0, 0, 0, 32 * kHour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const attention::UtcOffset offset = [&](int64_t utc) {
      return c.switchAt != 0 && utc >= c.switchAt ? c.after : c.before;
    };
    const int64_t end = attention::NextLocalMinute(c.now, attention::kMorningMinute, offset);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(attention::LocalMinuteOf(end, offset), attention::kMorningMinute);
  }
}

TEST_F(AnnouncerTest, ThePauseMenuShowsTheTrueEndOnADaylightSavingNight) {
  m_world.m_nSecondOfDay = 22 * 3600;
  m_world.m_nSwitchAt = m_world.m_nNow + 4 * 3600;  // 02:00 local
  m_world.m_nShift = 3600;                          // springs forward
  Begin({InUse(kKim)});
  User(Command::kPauseUntilMorning);
  EXPECT_EQ(m_settings.m_nPauseUntil, m_world.m_nNow + 9 * 3600) << "08:00 comes an hour early";
  EXPECT_EQ(m_announcer->PauseEndText(), L"08:00");
}

// Woken from sleep: a check soon, the failures of the first minute kept
// back, and a check cut by the sleep dropped without a word.
TEST_F(AnnouncerTest, AfterAWakeACheckComesSoonAndTheFirstMinutesFailuresWait) {
  Begin({InUse(kKim)});
  Take(m_announcer->CheckBegin());
  Take(m_announcer->Suspend());
  m_world.Advance(3 * 3600);
  std::vector<Do> resumed = Kinds(Take(m_announcer->Resume()));
  EXPECT_LE(m_nWake, CAnnouncer::kResumeSettleMs);
  const TActions cut = Take(m_announcer->Failure(kKim, account_status::Failure::kTimedOut, 0));
  EXPECT_TRUE(cut.empty()) << "the request of the check the sleep cut";
  Take(m_announcer->CheckEnd());
  m_world.Advance(2);
  resumed = Kinds(Take(m_announcer->Timer()));
  EXPECT_EQ(std::count(resumed.begin(), resumed.end(), Do::kCheckNow), 1);

  // The server is not reachable yet, then answers with an error: neither is
  // told within the minute, and a check is tried again meanwhile.
  Take(m_announcer->CheckBegin());
  Take(m_announcer->Failure(kKim, account_status::Failure::kUnreachable, 0));
  Answer(kKim, kWrongPassword);
  Take(m_announcer->CheckEnd());
  EXPECT_EQ(m_eIcon, Icon::kNormal);
  EXPECT_TRUE(m_warnings.empty());
  EXPECT_LE(m_nWake, CAnnouncer::kGraceRetryMs);
  m_world.Advance(5);
  resumed = Kinds(Take(m_announcer->Timer()));
  EXPECT_EQ(std::count(resumed.begin(), resumed.end(), Do::kCheckNow), 1) << "tried again";
  // Still failing past the minute: told then, once.
  RunFor(60);
  EXPECT_EQ(m_eIcon, Icon::kFailing);
  EXPECT_EQ(m_warnings, std::vector<std::wstring>{L"[kim@corp.example] Wrong password"});

  // Another wake whose first failure is followed by success: nothing told.
  Take(m_announcer->WarningClosed());
  Answer(kKim, Mails({L"1"}));
  Take(m_announcer->Suspend());
  Take(m_announcer->Resume());
  Take(m_announcer->Failure(kKim, account_status::Failure::kUnreachable, 0));
  Answer(kKim, Mails({L"1"}));
  RunFor(90);
  EXPECT_EQ(m_eIcon, Icon::kNormal);
  EXPECT_EQ(m_warnings.size(), 1u);
}

// A proxy that wants a sign-in is no network still coming after a wake: told
// at once, and not asked again before the interval (each ask is a failed
// sign-in at the proxy).
TEST_F(AnnouncerTest, AProxySignInAfterAWakeIsToldAtOnceAndNotRetriedSoon) {
  Begin({InUse(kKim)});
  Take(m_announcer->Suspend());
  m_world.Advance(3600);
  Take(m_announcer->Resume());
  m_world.Advance(2);
  Take(m_announcer->Timer());
  Take(m_announcer->CheckBegin());
  Take(m_announcer->Failure(kKim, account_status::Failure::kProxyAuth, 407));
  Take(m_announcer->CheckEnd());
  EXPECT_EQ(m_eIcon, Icon::kFailing);
  EXPECT_NE(m_strTip.find(L"the proxy server needs a sign-in."), std::wstring::npos) << m_strTip;
  int checks = 0;
  const int64_t end = m_world.Now() + 120;
  while (m_nWake >= 0 && m_world.Now() + (m_nWake + 999) / 1000 <= end) {
    m_world.Advance((m_nWake + 999) / 1000);
    const std::vector<Do> done = Kinds(Take(m_announcer->Timer()));
    checks += static_cast<int>(std::count(done.begin(), done.end(), Do::kCheckNow));
  }
  EXPECT_EQ(checks, 0);
  EXPECT_TRUE(m_warnings.empty()) << "a status, not a box";
}

TEST_F(AnnouncerTest, ALockedScreenHoldsLikeAPauseAndTheUnlockBringsOneCatchUp) {
  for (const char* language : {"en", "ko"}) {
    SCOPED_TRACE(language);
    m_popups.clear();
    Begin({InUse(kKim)}, language);
    Answer(kKim, Mails({L"1"}));
    RunFor(6);
    m_popups.clear();
    Take(m_announcer->SessionLocked(true));
    Answer(kKim, Mails({L"1", L"2"}));
    Answer(kKim, Mails({L"1", L"2", L"3"}));
    RunFor(30);
    EXPECT_TRUE(m_popups.empty());
    EXPECT_EQ(m_eIcon, Icon::kNormal) << "nobody to see a look of its own";
    Take(m_announcer->SessionLocked(false));
    RunFor(6);
    const std::wstring expected =
        text::Format(restext::String(language, IDS_CATCHUP_AWAY).c_str(), L"kim@corp.example",
                     text::Format(restext::String(language, IDS_CATCHUP_MAIL_MANY).c_str(), 2).c_str());
    EXPECT_EQ(m_popups, std::vector<std::wstring>{expected});
    std::filesystem::remove_all(m_folder.File(""));
    std::filesystem::create_directories(m_folder.File(""));
  }
}

TEST_F(AnnouncerTest, OfflineIsToldAsSuchAndItsReturnBringsACheck) {
  for (const char* language : {"en", "ko"}) {
    SCOPED_TRACE(language);
    m_warnings.clear();
    Begin({InUse(kKim)}, language);
    Take(m_announcer->NetworkChanged(false));
    EXPECT_EQ(m_strTip.substr(0, m_strTip.find(L'\n')), restext::String(language, IDS_STATUS_OFFLINE));
    EXPECT_EQ(m_eIcon, Icon::kFailing);
    EXPECT_TRUE(m_announcer->Board().Offline());
    EXPECT_TRUE(Take(m_announcer->Failure(kKim, account_status::Failure::kUnreachable, 0)).empty());
    EXPECT_EQ(m_announcer->Board().FailingCount(), 0);
    // The network is looked at while it is away; its return brings a check.
    m_world.m_bNetwork = false;
    EXPECT_LE(m_nWake, CAnnouncer::kOfflinePollMs);
    m_world.Advance(5);
    EXPECT_EQ(Kinds(Take(m_announcer->Timer())).front(), Do::kWakeIn);
    m_world.m_bNetwork = true;
    m_world.Advance(5);
    const std::vector<Do> back = Kinds(Take(m_announcer->Timer()));
    EXPECT_EQ(std::count(back.begin(), back.end(), Do::kCheckNow), 1);
    EXPECT_EQ(m_eIcon, Icon::kNormal);
    EXPECT_EQ(m_strTip, restext::String(language, IDS_SHEET_CAPTION));
    EXPECT_TRUE(m_warnings.empty());
  }
}

// What was told stays findable in its own words, held items marked until
// their catch-up, across a restart; a removed account's rows go.
TEST_F(AnnouncerTest, EveryNewItemIsKeptInItsOwnWords) {
  Begin({InUse(kKim), InUse(kLee)});
  Answer(kKim, Mails({L"1", L"2"}));
  User(Command::kPauseHour);
  Answer(kLee, Mails({L"7"}));
  auto items = m_announcer->Recent().Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].m_strUser, L"kim@corp.example");
  EXPECT_EQ(items[0].m_nKind, NOTIFY_MAIL);
  EXPECT_EQ(items[0].m_strWord1, L"Lee");
  EXPECT_EQ(items[0].m_strWord2, L"s");
  EXPECT_FALSE(items[1].m_bHeld);
  EXPECT_TRUE(items[2].m_bHeld);
  User(Command::kResume);
  EXPECT_FALSE(m_announcer->Recent().Items()[2].m_bHeld) << "its catch-up came";

  // The next start reads them back; a removed account's go.
  Begin({InUse(kKim)});
  items = m_announcer->Recent().Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].m_strUser, L"kim@corp.example");
  Begin({InUse(kKim)});
  EXPECT_EQ(m_announcer->Recent().Items().size(), 2u);
}

// A muted account is checked, counted and listed, and never shown or heard,
// not even in a catch-up; an account's own kinds decide what it announces,
// also when a server sends other kinds unasked.
TEST_F(AnnouncerTest, RulesPerAccountMuteOrNarrowWhatIsAnnounced) {
  m_settings.m_bSound = true;
  TAccount muted = InUse(kKim);
  muted.m_bMute = true;
  TAccount mailOnly = InUse(kLee);
  mailOnly.m_nKinds = 1 << NOTIFY_MAIL;
  Begin({muted, mailOnly});
  const std::wstring mailAndAppointment =
      L"<?xml version=\"1.0\"?><summary><mail><e><id>1</id><from>A</from><subject>s</subject></e>"
      L"<e><id>2</id><from>B</from><subject>t</subject></e></mail>"
      L"<calendar><e><id>3</id><subject>Meeting</subject></e></calendar></summary>";
  Check({kKim, kLee}, mailAndAppointment);
  RunFor(30);
  ASSERT_EQ(m_popups.size(), 1u);
  EXPECT_NE(m_popups[0].find(L"lee@corp.example"), std::wstring::npos);
  EXPECT_NE(m_popups[0].find(L"2 mails"), std::wstring::npos);
  EXPECT_EQ(m_nSounds, 1);
  const account_status::TAccountStatus* kim = m_announcer->Board().Find(kKim);
  ASSERT_NE(kim, nullptr);
  EXPECT_EQ(kim->m_nMailCount, 2);
  EXPECT_EQ(kim->m_nAppointmentCount, 1);
  int kimListed = 0, leeListed = 0;
  for (const TRecentItem& item : m_announcer->Recent().Items()) {
    if (item.m_strUser == kKim.m_strUser) {
      ++kimListed;
      EXPECT_FALSE(item.m_bHeld);
    } else {
      ++leeListed;
      EXPECT_EQ(item.m_nKind, NOTIFY_MAIL);
    }
  }
  EXPECT_EQ(kimListed, 3);
  EXPECT_EQ(leeListed, 2);

  User(Command::kPauseHour);
  Check({kKim}, Mails({L"1", L"2", L"9"}));
  User(Command::kResume);
  RunFor(30);
  EXPECT_EQ(m_popups.size(), 1u) << "no catch-up for a muted account";
  EXPECT_EQ(m_nSounds, 1);
}

// A timer that fires for something else (the check after a wake) shows no
// popup before the last one has had its 5 s.
TEST_F(AnnouncerTest, PopupsKeepTheirPaceWhenTheTimerWakesForSomethingElse) {
  Begin({InUse(kKim)});
  Answer(kKim,
         L"<?xml version=\"1.0\"?><summary><mail><e><id>1</id><from>A</from><subject>s</subject></e></mail>"
         L"<calendar><e><id>2</id><subject>B</subject></e></calendar></summary>");
  RunFor(1);
  ASSERT_EQ(m_popups.size(), 1u);
  Take(m_announcer->Suspend());
  Take(m_announcer->Resume());
  m_world.Advance(2);
  Take(m_announcer->Timer());
  EXPECT_EQ(m_popups.size(), 1u) << "2 s after the first";
  RunFor(4);
  EXPECT_EQ(m_popups.size(), 2u);
}

}  // namespace
