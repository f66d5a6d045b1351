// The new-version thread against the simulator serving the update document at
// the build's update address.
#include "net/version_check.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "common/sim_control.h"
#include "settings/notifier_config.h"
#include "win32/handles.h"
#include "win32/messages.h"
#include "worker_support.h"

namespace {

using workers_test::MessageSink;

// The 3-second delay plus the request client's 25-second deadline, with room.
constexpr DWORD kThreadBound = 35000;
// A run that waits out the 3-second delay takes at least this long, one that
// skips it far less however busy the machine.
constexpr ULONGLONG kDelayRan = 2900;

// Today's local date from the C runtime's clock and strftime, not from the
// system calls and formatting the thread uses.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  char date[16] = {};
  std::strftime(date, sizeof date, "%Y%m%d", std::localtime(&now));
  return date;
}

class VersionCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sim::Url().empty()) << "run with the simulator (DEVOVIZA_SIM_URL)";
    sim::Reset();
    GetConfig()->m_bCheckNewVersion = 1;
  }
  void TearDown() override { DestroyConfig(); }

  // Runs the thread to its end; returns how long it ran.
  ULONGLONG Run(TUpdateParam& param) {
    win32::UniqueHandle thread(StartVersionThread(&param));
    EXPECT_TRUE(thread);
    if (!thread) return 0;
    const ULONGLONG start = ::GetTickCount64();
    ::ResumeThread(thread.get());
    EXPECT_EQ(::WaitForSingleObject(thread.get(), kThreadBound), WAIT_OBJECT_0);
    DWORD code = 1;
    ::GetExitCodeThread(thread.get(), &code);
    EXPECT_EQ(code, 0u);
    const ULONGLONG ran = ::GetTickCount64() - start;
    m_sink.PumpFor(100);
    return ran;
  }

  MessageSink m_sink;
};

TEST_F(VersionCheck, AnnouncesOnlyANewerReleaseWithWhatItRead) {
  struct Case {
    const char* name;
    const char* update;  // JSON of the update document; nullptr: none (404)
    const char* fault;   // fault mode of the update route, or nullptr
    bool posted;
    int version;
    std::wstring message;
    std::wstring download;
  } cases[] = {
      {"newer",
       R"({"version": "116", "message": "Version 1.16 is out.", "download": "https://dl.orvex.test/setup.exe"})",
       nullptr, true, 116, L"Version 1.16 is out.", L"https://dl.orvex.test/setup.exe"},
      {"equal is not newer", R"({"version": "115", "message": "Current.", "download": "http://dl.orvex.test/"})",
       nullptr, false, 115, L"Current.", L"http://dl.orvex.test/"},
      {"older", R"({"version": "90", "message": "Old.", "download": "http://dl.orvex.test/"})", nullptr, false, 90,
       L"Old.", L"http://dl.orvex.test/"},
      {"newer without a download", R"({"version": "116", "message": "\ubca8\ud0c0\ub85c 1.16"})", nullptr, true, 116,
       L"\uBCA8\uD0C0\uB85C 1.16", L""},
      {"an HTML page", R"({"version": "200", "message": "m"})", "html", false, 0, L"", L""},
      {"status 404", nullptr, nullptr, false, 0, L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    if (c.update) {
      ASSERT_EQ(sim::Control(L"POST", L"update", c.update), 200);
    }
    if (c.fault) {
      sim::SetFault("update", c.fault);
    }
    m_sink.Clear();
    TUpdateParam param{m_sink.Window()};
    const ULONGLONG ran = Run(param);
    EXPECT_GE(ran, kDelayRan) << "asks about 3 seconds after it starts";
    EXPECT_EQ(m_sink.Sequence(), c.posted ? "NEWVERSION" : "");
    if (const auto* received = m_sink.Last(WM_NEW_VERSION); c.posted && received) {
      ASSERT_TRUE(received->m_pNewVersion) << "the announcement travels with the message";
      EXPECT_EQ(received->m_pNewVersion->m_nVersion, c.version);
      EXPECT_EQ(received->m_pNewVersion->m_strMessage, c.message);
      EXPECT_EQ(received->m_pNewVersion->m_strDownload, c.download);
    }
    EXPECT_EQ(sim::Log("update").size(), 1u) << "one request, no retry";
  }
}

TEST_F(VersionCheck, AsksTheUpdateAddressWithTodaysDate) {
  ASSERT_EQ(sim::Control(L"POST", L"update", R"({"version": "115"})"), 200);
  const std::string before = Today();
  TUpdateParam param{m_sink.Window()};
  Run(param);
  const std::string after = Today();
  const auto log = sim::Log("update");
  ASSERT_EQ(log.size(), 1u);
  // The update address keeps its own query; the date follows a second "?".
  const std::string sent = log[0].m_strTarget;
  const std::string fixed = "/veltaro7/NewVersion4DeVoviza.xml?v=230222?";
  ASSERT_EQ(sent.substr(0, fixed.size()), fixed);
  const std::string date = sent.substr(fixed.size());
  EXPECT_TRUE(date == before || date == after) << sent << " on " << before;
}

TEST_F(VersionCheck, SwitchedOffSendsNothing) {
  ASSERT_EQ(sim::Control(L"POST", L"update", R"({"version": "116", "message": "m"})"), 200);
  GetConfig()->m_bCheckNewVersion = 0;
  TUpdateParam param{m_sink.Window()};
  EXPECT_LT(Run(param), kDelayRan) << "ends without the delay";
  EXPECT_EQ(m_sink.Sequence(), "");
  EXPECT_TRUE(sim::Log().empty());
}

TEST_F(VersionCheck, StopDuringTheDelayEndsWithoutARequest) {
  ASSERT_EQ(sim::Control(L"POST", L"update", R"({"version": "116", "message": "m"})"), 200);
  win32::UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  TUpdateParam param{m_sink.Window()};
  param.m_hStopEvent = stop.get();
  win32::UniqueHandle thread(StartVersionThread(&param));
  ASSERT_TRUE(thread);
  const ULONGLONG start = ::GetTickCount64();
  ::ResumeThread(thread.get());
  ::Sleep(300);
  ::SetEvent(stop.get());
  ASSERT_EQ(::WaitForSingleObject(thread.get(), kThreadBound), WAIT_OBJECT_0);
  EXPECT_LT(::GetTickCount64() - start, kDelayRan) << "the rest of the 3-second delay is not waited out";
  m_sink.PumpFor(100);
  EXPECT_EQ(m_sink.Sequence(), "");
  EXPECT_TRUE(sim::Log("update").empty());
}

}  // namespace
