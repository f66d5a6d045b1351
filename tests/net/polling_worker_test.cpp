// The polling schedule and its check threads against the simulator, with the
// test's thread as the sheet's. Only the first check, check-now and stop are
// driven here; the minute schedule is proven on the pure function
// (poll_schedule_test.cpp).
#include "net/polling_worker.h"

#include <gtest/gtest.h>
#include <process.h>

#include <list>
#include <vector>

#include "common/accounts.h"
#include "common/sim_control.h"
#include "common/wait.h"
#include "settings/notifier_config.h"
#include "win32/handles.h"
#include "win32/messages.h"
#include "worker_support.h"

namespace {

using testutil::Account;
using workers_test::MessageSink;

constexpr char kUser[] = "kim@veltaro.test";
constexpr char kPassword[] = "s3cret|pw";
constexpr wchar_t kUserW[] = L"kim@veltaro.test";
constexpr wchar_t kPasswordW[] = L"s3cret|pw";
// Checking on, mail, board, and a bit no control owns: all of it travels.
constexpr int kCheckFlag = 1 | 2 | 8 | 64;

// Bounds for what the schedule does on its own: its first wait is 3 s, the
// sleep after a check's requests 3 s. The bounds leave room for a slow machine but
// stay far below the 57-second wait that a missed wake-up would show.
constexpr DWORD kSoon = 8000;
constexpr DWORD kStopBound = 5000;
constexpr UINT_PTR kPollTimer = 17;

class PollingWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sim::Url().empty()) << "run with the simulator (DEVOVIZA_SIM_URL)";
    sim::Reset();
    sim::AddAccount(kUser, kPassword);
    sim::AddAccount("idle@veltaro.test", "idle");
    m_pConfig = GetConfig();
    m_pConfig->m_bCheckEnabled = 1;
    m_pConfig->m_nCheckInterval = 10;
    m_pConfig->m_nCheckFlag = kCheckFlag;
    m_stop.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_quit.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    ASSERT_TRUE(m_stop && m_quit && m_sink.Window());
    m_sink.m_onMessage = [this](const MSG& msg) {
      if (msg.message == WM_TIMER && msg.wParam == kPollTimer) m_schedule.OnTimer();
      if (msg.message == WM_CHECK_END) m_schedule.OnCheckEnd();
    };
  }

  void TearDown() override {
    EXPECT_TRUE(m_schedule.Stop(35000));
    DestroyConfig();
  }

  void SetAccounts(std::list<TLoginConfig> logins) { m_pConfig->ReplaceLogins(logins); }

  void Start() {
    m_schedule.Start({m_sink.Window(), m_stop.get(), m_quit.get()}, kPollTimer);
    m_nStartMs = ::GetTickCount64();
  }

  // Stops the schedule and says whether a running check ended within the bound.
  bool StopWithin(DWORD ms) { return m_schedule.Stop(ms); }

  CNotifierConfig* m_pConfig = nullptr;
  MessageSink m_sink;
  win32::UniqueHandle m_stop;
  win32::UniqueHandle m_quit;  // another process's request that the program end
  CPollingSchedule m_schedule;
  ULONGLONG m_nStartMs = 0;
};

TEST_F(PollingWorker, NoAccountInUseBeginsAndEndsThreeSecondsApart) {
  SetAccounts({Account(sim::Url(), L"idle@veltaro.test", L"idle", 0)});
  Start();
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_BEGIN, kSoon));
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kSoon));
  EXPECT_EQ(m_sink.Sequence(), "BEGIN END");
  const ULONGLONG begin = m_sink.m_received[0].m_nAtMs, end = m_sink.m_received[1].m_nAtMs;
  EXPECT_GE(begin - m_nStartMs, 2900u) << "the first check waits its 3 s";
  EXPECT_GE(end - begin, 2900u);
  EXPECT_LT(end - begin, 6000u);
  EXPECT_TRUE(sim::Log("summary").empty()) << "an account not in use is never asked";
  EXPECT_TRUE(StopWithin(kStopBound));
}

TEST_F(PollingWorker, CheckingOffPostsNothingEvenOnCheckNow) {
  m_pConfig->m_bCheckEnabled = 0;
  SetAccounts({Account(sim::Url(), kUserW, kPasswordW, 1)});
  Start();
  m_schedule.CheckNow();
  // Past the first 3-second wait and a check-now: either would have begun a check.
  m_sink.PumpFor(4000);
  EXPECT_EQ(m_sink.Sequence(), "");
  EXPECT_TRUE(sim::Log("summary").empty());
  EXPECT_TRUE(StopWithin(kStopBound));
}

TEST_F(PollingWorker, UnreachableAccountIsSkippedAndTheNextOneAnswers) {
  SetAccounts({Account(sim::DeadUrl(), L"gone@veltaro.test", L"x", 1),
               Account(sim::Url(), L"idle@veltaro.test", L"idle", 0), Account(sim::Url(), kUserW, kPasswordW, 1)});
  Start();
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kSoon + 25000));
  EXPECT_EQ(m_sink.Sequence(), "BEGIN FAILED SUMMARY END");
  // A server on this machine needs no network: the check says it reaches one.
  ASSERT_NE(m_sink.Last(WM_NETWORK_STATE), nullptr);
  EXPECT_EQ(m_sink.Last(WM_NETWORK_STATE)->m_nWParam, 1u);
  const auto* failed = m_sink.Last(WM_CHECK_FAILED);
  ASSERT_TRUE(failed && failed->m_pFailure);
  EXPECT_EQ(failed->m_pFailure->m_strUser, L"gone@veltaro.test");
  EXPECT_EQ(failed->m_pFailure->m_eFailure, account_status::Failure::kUnreachable);
  const auto* summary = m_sink.Last(WM_SUMMARY_RESULT);
  ASSERT_TRUE(summary && summary->m_pAnswer);
  EXPECT_EQ(summary->m_pAnswer->m_strUser, kUserW);
  EXPECT_NE(summary->m_pAnswer->m_strAnswer.find(L"<summary>"), std::wstring::npos) << "the whole answer text";
  EXPECT_EQ(summary->m_pAnswer->m_strAnswer.find(L"<error>"), std::wstring::npos) << "credentials accepted";
  // The worker has read the answer already, as the sheet would read the text.
  ASSERT_TRUE(summary->m_pAnswer->m_pRead);
  EXPECT_TRUE(summary->m_pAnswer->m_pRead->m_bParsed);
  const TReadSummary own = ReadSummaryAnswer(summary->m_pAnswer->m_strAnswer, L"");
  const CXmlResult& read = summary->m_pAnswer->m_pRead->m_result;
  auto ids = [](const auto& list) {
    std::vector<std::wstring> out;
    for (const auto& entry : list) out.push_back(entry.m_strId);
    return out;
  };
  EXPECT_EQ(ids(read.m_listMail), ids(own.m_result.m_listMail));
  EXPECT_EQ(ids(read.m_listAppointment), ids(own.m_result.m_listAppointment));
  EXPECT_EQ(ids(read.m_listBoard), ids(own.m_result.m_listBoard));
  EXPECT_EQ(ids(read.m_listApproval), ids(own.m_result.m_listApproval));

  const auto log = sim::Log("summary");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].m_strAuthPlain, std::string(kUser) + "|" + kPassword);
  EXPECT_EQ(log[0].m_strCheckFlag, std::to_string(kCheckFlag));
  EXPECT_EQ(log[0].m_strTarget.rfind("/External/GetSummary.ashx?auth=", 0), 0u) << log[0].m_strTarget;
  const std::string tail = "&checkflag=" + std::to_string(kCheckFlag) + "&tick=" + log[0].m_strTick;
  EXPECT_EQ(log[0].m_strTarget.substr(log[0].m_strTarget.size() - tail.size()), tail);
  // The tick is the signed tick count of the moment of the request.
  const int tick = std::stoi(log[0].m_strTick);
  EXPECT_LE(static_cast<DWORD>(tick) - static_cast<DWORD>(m_nStartMs), 60000u);
}

// Each of the server's faults reaches the sheet as the reason the user reads.
TEST_F(PollingWorker, AFailedRequestTellsTheAccountAndWhy) {
  using account_status::Failure;
  struct Case {
    const char* mode;
    const char* options;
    Failure expected;
    int status;
  };
  const Case cases[] = {
      {"status", "", Failure::kHttpStatus, 500},
      {"status", "\"status\": 503", Failure::kHttpStatus, 503},
      {"html", "", Failure::kBadAnswer, 0},
      {"refuse", "", Failure::kUnreachable, 0},
      {"stall", "\"seconds\": 60", Failure::kTimedOut, 0},
  };
  SetAccounts({Account(sim::Url(), kUserW, kPasswordW, 1)});
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + c.options);
    sim::ClearFaults();
    sim::SetFault("summary", c.mode, c.options);
    m_sink.Clear();
    m_schedule.CheckNow();
    ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kSoon + 25000));
    EXPECT_EQ(m_sink.Sequence(), "BEGIN FAILED END");
    const auto* failed = m_sink.Last(WM_CHECK_FAILED);
    ASSERT_TRUE(failed && failed->m_pFailure);
    EXPECT_EQ(failed->m_pFailure->m_strUser, kUserW);
    EXPECT_EQ(failed->m_pFailure->m_eFailure, c.expected);
    EXPECT_EQ(failed->m_pFailure->m_nHttpStatus, c.status);
  }
  sim::ClearFaults();
  EXPECT_TRUE(StopWithin(kStopBound));
}

TEST_F(PollingWorker, AccountWithoutAPasswordIsNeverAsked) {
  // "user|" at every check could lock the account on a real server.
  SetAccounts({Account(sim::Url(), L"idle@veltaro.test", L"", 1), Account(sim::Url(), kUserW, kPasswordW, 1)});
  // Asked before the start: the first check comes at once, not after 3 s.
  m_schedule.CheckNow();
  Start();
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_BEGIN, kSoon));
  EXPECT_LT(m_sink.Last(WM_CHECK_BEGIN)->m_nAtMs - m_nStartMs, 2000u);
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kSoon));
  m_schedule.CheckNow();
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kSoon));
  EXPECT_EQ(m_sink.Sequence(), "BEGIN FAILED SUMMARY END BEGIN FAILED SUMMARY END");
  for (const auto& r : m_sink.m_received) {
    if (!r.m_pFailure) continue;
    EXPECT_EQ(r.m_pFailure->m_strUser, L"idle@veltaro.test");
    EXPECT_EQ(r.m_pFailure->m_eFailure, account_status::Failure::kNoPassword);
  }
  const auto log = sim::Log("summary");
  ASSERT_EQ(log.size(), 2u);
  for (const auto& r : log) EXPECT_EQ(r.m_strUser, kUser);
}

TEST_F(PollingWorker, CheckNowDuringACheckRunsOneMoreAndDuringAWaitStartsAtOnce) {
  SetAccounts({Account(sim::Url(), L"idle@veltaro.test", L"idle", 0), Account(sim::Url(), kUserW, kPasswordW, 1)});
  Start();
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_BEGIN, kSoon));
  // Three requests while the check runs count as one further check.
  for (int i = 0; i < 3; ++i) m_schedule.CheckNow();
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kSoon));
  // Follows the check at once, not after the wait.
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_BEGIN, kSoon));
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kSoon));
  m_sink.PumpFor(3500);
  EXPECT_EQ(m_sink.Sequence(), "BEGIN SUMMARY END BEGIN SUMMARY END");

  // Now in the 57-second wait: a request starts a check at once.
  EXPECT_FALSE(m_schedule.IsChecking());
  m_schedule.CheckNow();
  EXPECT_TRUE(m_schedule.IsChecking());
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_BEGIN, kSoon));
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kSoon));

  const auto log = sim::Log("summary");
  ASSERT_EQ(log.size(), 3u);
  for (const auto& r : log) EXPECT_EQ(r.m_strUser, kUser) << "the account not in use is never asked";
  EXPECT_TRUE(StopWithin(kStopBound));
}

TEST_F(PollingWorker, AfterTheStopNeitherCheckNowNorTheTimerBeginsACheck) {
  SetAccounts({Account(sim::Url(), kUserW, kPasswordW, 1)});
  Start();
  EXPECT_TRUE(StopWithin(kStopBound));
  m_schedule.CheckNow();
  EXPECT_FALSE(m_schedule.IsChecking());
  // Past the first wait's 3 s.
  m_sink.PumpFor(4000);
  EXPECT_EQ(m_sink.Sequence(), "");
  EXPECT_TRUE(sim::Log("summary").empty());
}

TEST_F(PollingWorker, StopDuringTheChecksPauseEndsAtOnce) {
  // The program is ending: the 3 seconds before the end message are not waited out.
  SetAccounts({Account(sim::Url(), L"idle@veltaro.test", L"idle", 0)});
  Start();
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_BEGIN, kSoon));
  const ULONGLONG begun = ::GetTickCount64();
  EXPECT_TRUE(StopWithin(kStopBound));
  // Ended well before the 3-second pause, begun before the message came, would have.
  EXPECT_LT(::GetTickCount64() - begun, 2500u);
  m_sink.PumpFor(200);
  EXPECT_EQ(m_sink.Sequence(), "BEGIN END");
}

TEST_F(PollingWorker, StopDuringAStalledRequestEndsWithinOneRequestAndTheSleep) {
  // The server sends its headers and then nothing for a minute.
  sim::SetFault("summary", "stall", "\"seconds\": 60");
  SetAccounts({Account(sim::Url(), kUserW, kPasswordW, 1), Account(sim::Url(), L"idle@veltaro.test", L"idle", 1)});
  Start();
  m_schedule.CheckNow();
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_BEGIN, kSoon));
  testutil::WaitUntil([] { return !sim::Log("summary").empty(); }, kSoon);
  ASSERT_EQ(sim::Log("summary").size(), 1u) << "the first request is under way";

  const ULONGLONG stopAt = ::GetTickCount64();
  // The sheet gives up after 30 seconds; the check must be gone by then.
  ASSERT_TRUE(StopWithin(30000)) << "still running " << ::GetTickCount64() - stopAt << " ms after the stop";
  m_sink.PumpFor(200);
  EXPECT_EQ(m_sink.Sequence(), "BEGIN END") << "nothing after the stop but the end of the check";
  EXPECT_EQ(sim::Log("summary").size(), 1u) << "no request after the stop";
}

// Between checks the sheet's own loop waits for another process's request to
// end; during a check the check does, also inside a request.
TEST_F(PollingWorker, AnotherProcesssRequestToEndDuringACheckReachesTheSheetAtOnceAndEndsTheCheck) {
  struct Case {
    const char* when;
    bool stalledRequest;  // else between checks
    const char* sequence;
  };
  const Case cases[] = {
      {"between checks", false, "BEGIN SUMMARY END"},
      {"inside a stalled request", true, "BEGIN QUIT END"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    sim::Reset();
    sim::AddAccount(kUser, kPassword);
    m_sink.Clear();
    SetAccounts({Account(sim::Url(), kUserW, kPasswordW, 1)});
    if (c.stalledRequest) sim::SetFault("summary", "stall", "\"seconds\": 60");
    m_schedule.CheckNow();
    ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_BEGIN, kSoon));
    if (c.stalledRequest) {
      testutil::WaitUntil([] { return !sim::Log("summary").empty(); }, kSoon);
      ASSERT_EQ(sim::Log("summary").size(), 1u) << "the request is under way";
    } else {
      ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kSoon));
    }
    const ULONGLONG setAt = ::GetTickCount64();
    ::SetEvent(m_quit.get());
    if (c.stalledRequest) {
      ASSERT_TRUE(m_sink.WaitFor(WM_INSTANCE_EVENT, kStopBound));
      // Not after the request's 25 seconds (the tests' deadline is shorter,
      // but still far above this): the wait for the answer was given up.
      EXPECT_LT(m_sink.Last(WM_INSTANCE_EVENT)->m_nAtMs - setAt, 2000u);
      ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kStopBound)) << "the check ends by itself";
      EXPECT_FALSE(m_schedule.IsChecking());
    } else {
      m_sink.PumpFor(1000);
      EXPECT_EQ(::WaitForSingleObject(m_quit.get(), 0), WAIT_OBJECT_0) << "left set for the sheet's loop";
    }
    m_sink.PumpFor(200);
    EXPECT_EQ(m_sink.Sequence(), c.sequence);
    EXPECT_EQ(sim::Log("summary").size(), 1u);
    sim::ClearFaults();
  }
}

}  // namespace
