// The polling worker on real threads and events against the simulator. Only
// its first check, check-now and stop are driven here; the minute schedule is
// proven on the pure function (poll_schedule_test.cpp).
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

// Bounds for what the worker does on its own: its first wait is 3 s, the sleep
// after a check's requests 3 s. The bounds leave room for a slow machine but
// stay far below the 57-second wait that a missed wake-up would show.
constexpr DWORD kSoon = 8000;
constexpr DWORD kStopBound = 5000;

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
    m_stop.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    m_checkNow.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    m_quit.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    ASSERT_TRUE(m_stop && m_checkNow && m_quit && m_sink.Window());
  }

  void TearDown() override {
    if (m_thread) {
      ::SetEvent(m_stop.get());
      EXPECT_EQ(::WaitForSingleObject(m_thread.get(), 35000), WAIT_OBJECT_0);
    }
    DestroyConfig();
  }

  void SetAccounts(std::list<TLoginConfig> logins) { m_pConfig->ReplaceLogins(logins); }

  void Start() {
    const TPollingParam param{m_sink.Window(), m_stop.get(), m_checkNow.get(), m_quit.get()};
    m_thread.reset(StartPollingThread(&param));
    ASSERT_TRUE(m_thread);
    m_nStartMs = ::GetTickCount64();
    ASSERT_NE(::ResumeThread(m_thread.get()), static_cast<DWORD>(-1));
  }

  // Stops the worker and says whether it ended within the bound with 0.
  bool StopWithin(DWORD ms) {
    ::SetEvent(m_stop.get());
    if (::WaitForSingleObject(m_thread.get(), ms) != WAIT_OBJECT_0) return false;
    DWORD code = 1;
    ::GetExitCodeThread(m_thread.get(), &code);
    m_thread.reset();
    return code == 0;
  }

  CNotifierConfig* m_pConfig = nullptr;
  MessageSink m_sink;
  win32::UniqueHandle m_stop;
  win32::UniqueHandle m_checkNow;
  win32::UniqueHandle m_quit;  // another process's request that the program end
  win32::UniqueHandle m_thread;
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
  ::SetEvent(m_checkNow.get());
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
    ::SetEvent(m_checkNow.get());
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
  ::SetEvent(m_checkNow.get());
  Start();
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kSoon));
  ::SetEvent(m_checkNow.get());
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
  for (int i = 0; i < 3; ++i) ::SetEvent(m_checkNow.get());
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kSoon));
  // Follows the check at once, not after the wait.
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_BEGIN, kSoon));
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kSoon));
  m_sink.PumpFor(3500);
  EXPECT_EQ(m_sink.Sequence(), "BEGIN SUMMARY END BEGIN SUMMARY END");

  // Now in the 57-second wait: a request starts a check at once.
  ::SetEvent(m_checkNow.get());
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_BEGIN, kSoon));
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kSoon));

  const auto log = sim::Log("summary");
  ASSERT_EQ(log.size(), 3u);
  for (const auto& r : log) EXPECT_EQ(r.m_strUser, kUser) << "the account not in use is never asked";
  EXPECT_TRUE(StopWithin(kStopBound));
}

TEST_F(PollingWorker, StopAndCheckNowTogetherEndWithoutACheck) {
  SetAccounts({Account(sim::Url(), kUserW, kPasswordW, 1)});
  // Both set before the thread's first wait.
  const TPollingParam param{m_sink.Window(), m_stop.get(), m_checkNow.get()};
  ::SetEvent(m_checkNow.get());
  ::SetEvent(m_stop.get());
  win32::UniqueHandle thread(StartPollingThread(&param));
  ASSERT_TRUE(thread);
  ASSERT_NE(::ResumeThread(thread.get()), static_cast<DWORD>(-1));
  ASSERT_EQ(::WaitForSingleObject(thread.get(), kStopBound), WAIT_OBJECT_0);
  DWORD code = 1;
  ::GetExitCodeThread(thread.get(), &code);
  EXPECT_EQ(code, 0u);
  m_sink.PumpFor(200);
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
  ::SetEvent(m_checkNow.get());
  Start();
  ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_BEGIN, kSoon));
  testutil::WaitUntil([] { return !sim::Log("summary").empty(); }, kSoon);
  ASSERT_EQ(sim::Log("summary").size(), 1u) << "the first request is under way";

  const ULONGLONG stopAt = ::GetTickCount64();
  ::SetEvent(m_stop.get());
  // The sheet gives up after 30 seconds; the worker must be gone by then.
  ASSERT_EQ(::WaitForSingleObject(m_thread.get(), 30000), WAIT_OBJECT_0)
      << "still running " << ::GetTickCount64() - stopAt << " ms after the stop";
  DWORD code = 1;
  ::GetExitCodeThread(m_thread.get(), &code);
  EXPECT_EQ(code, 0u);
  m_thread.reset();
  m_sink.PumpFor(200);
  EXPECT_EQ(m_sink.Sequence(), "BEGIN END") << "nothing after the stop but the end of the check";
  EXPECT_EQ(sim::Log("summary").size(), 1u) << "no request after the stop";
}

TEST_F(PollingWorker, AnotherProcesssRequestToEndReachesTheSheetAtOnceAndEndsTheWorker) {
  struct Case {
    const char* when;
    bool stalledRequest;  // else while waiting for the next check
    const char* sequence;
  };
  const Case cases[] = {
      {"waiting", false, "BEGIN SUMMARY END QUIT"},
      {"inside a stalled request", true, "BEGIN QUIT END"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    sim::Reset();
    sim::AddAccount(kUser, kPassword);
    m_sink.Clear();
    SetAccounts({Account(sim::Url(), kUserW, kPasswordW, 1)});
    if (c.stalledRequest) sim::SetFault("summary", "stall", "\"seconds\": 60");
    ::SetEvent(m_checkNow.get());
    Start();
    ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_BEGIN, kSoon));
    if (c.stalledRequest) {
      testutil::WaitUntil([] { return !sim::Log("summary").empty(); }, kSoon);
      ASSERT_EQ(sim::Log("summary").size(), 1u) << "the request is under way";
    } else {
      ASSERT_TRUE(m_sink.WaitFor(WM_CHECK_END, kSoon));
    }
    const ULONGLONG setAt = ::GetTickCount64();
    ::SetEvent(m_quit.get());
    ASSERT_TRUE(m_sink.WaitFor(WM_INSTANCE_EVENT, kStopBound));
    // Not after the request's 25 seconds (the tests' deadline is shorter, but
    // still far above this): the wait for the answer was given up.
    EXPECT_LT(m_sink.Last(WM_INSTANCE_EVENT)->m_nAtMs - setAt, 2000u);
    ASSERT_EQ(::WaitForSingleObject(m_thread.get(), kStopBound), WAIT_OBJECT_0) << "the worker ends by itself";
    DWORD code = 1;
    ::GetExitCodeThread(m_thread.get(), &code);
    EXPECT_EQ(code, 0u);
    m_thread.reset();
    m_sink.PumpFor(200);
    EXPECT_EQ(m_sink.Sequence(), c.sequence);
    EXPECT_EQ(sim::Log("summary").size(), 1u);
    sim::ClearFaults();
  }
}

}  // namespace
