// The diagnostic log: its lines, the events that may be written (never a
// query), and the writer against real files in a temporary folder, with the
// move to the one old copy at 1 MiB and several threads writing at once.
#include "core/diagnostic_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_folder.h"
#include "core/notify_item.h"

namespace {

using diagnostic_log::CLogWriter;
using diagnostic_log::kRotateBytes;
using diagnostic_log::TLogTime;

const TLogTime kWhen{2026, 12, 5, 9, 7, 3, 45};

TEST(DiagnosticLog, LinesAreStampedUtf8AndOneLineEach) {
  EXPECT_EQ(diagnostic_log::FormatLine(kWhen, L"Settings saved"), "2026-12-05 09:07:03.045 Settings saved\r\n");
  EXPECT_EQ(diagnostic_log::FormatLine(kWhen, L"a\r\nb\tc"), "2026-12-05 09:07:03.045 a  b c\r\n");
  EXPECT_EQ(diagnostic_log::FormatLine(kWhen, L"\uAE40@corp"), "2026-12-05 09:07:03.045 \xEA\xB9\x80@corp\r\n");
}

TEST(DiagnosticLog, RequestsKeepTheirPathButNeverTheQuery) {
  struct Case {
    const wchar_t* url;
    const wchar_t* path;
  } cases[] = {
      {L"http://127.0.0.1:8490/External/GetSummary.ashx?auth=0A1B2C&checkflag=31", L"/External/GetSummary.ashx"},
      {L"https://user:secret@mail.example.com/a/b.ashx#frag", L"/a/b.ashx"},
      {L"http://mail.example.com", L"/"},
      {L"http://mail.example.com?auth=0A1B", L"/"},
      {L"http://h/veltaro7/NewVersion4DeVoviza.xml?v=230222?20261215", L"/veltaro7/NewVersion4DeVoviza.xml"},
      {L"/External/GetNotifierKey.ashx?tick=-5", L"/External/GetNotifierKey.ashx"},
      {L"/x?next=http://other/", L"/x"},
      // Addresses as users type and older versions stored them.
      {L"HTTPS://gw.example.com/External/GetSummary.ashx?auth=1", L"/External/GetSummary.ashx"},
      {L"http://HTTPS://gw.example.com/External/GetSummary.ashx?auth=1", L"/External/GetSummary.ashx"},
      {L"http://HTTPS://gw.example.com", L"/"},
      {L"gw.example.com:8080/External/GetSummary.ashx", L"/External/GetSummary.ashx"},
      {L"gw.example.com", L"/"},
      {L"//gw.example.com/a", L"/a"},
      {L"hTtP://user@gw.example.com:81/Veltaro/x.ashx", L"/Veltaro/x.ashx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.url)));
    const std::wstring path = diagnostic_log::PathWithoutQuery(c.url);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(path.find(L"gw.example"), std::wstring::npos);
  }
  EXPECT_EQ(diagnostic_log::RequestEvent(L"http://h:1/External/GetSummary.ashx?auth=0A1B", 200, 1234, 56, L""),
            L"Request /External/GetSummary.ashx: status 200, 1234 bytes, 56 ms");
  EXPECT_EQ(diagnostic_log::RequestEvent(L"http://h:1/p?auth=0A1B", 500, 80, 7, L"HTTP status"),
            L"Request /p: status 500, 80 bytes, 7 ms, failed: HTTP status");
  EXPECT_EQ(diagnostic_log::RequestEvent(L"http://h:1/p?auth=0A1B", 0, 0, 8000, L"timed out"),
            L"Request /p: no status, 8000 ms, failed: timed out");
}

TEST(DiagnosticLog, FailuresNotificationsAndTheProgramInWords) {
  using account_status::Failure;
  EXPECT_EQ(diagnostic_log::CheckFailedEvent(L"kim@corp.example", Failure::kHttpStatus, 503),
            L"Check failed for kim@corp.example: HTTP status 503");
  EXPECT_EQ(diagnostic_log::CheckFailedEvent(L"kim@corp.example", Failure::kNoPassword, 0),
            L"Check failed for kim@corp.example: password must be entered again");
  // Every kind has a name of its own.
  std::vector<std::wstring> names;
  for (Failure f : {Failure::kUnreachable, Failure::kTimedOut, Failure::kHttpStatus, Failure::kBadAnswer,
                    Failure::kServerError, Failure::kNoPassword, Failure::kCertificate, Failure::kProxyAuth}) {
    const std::wstring name = diagnostic_log::FailureName(f);
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << testing::PrintToString(name);
    names.push_back(name);
  }
  EXPECT_EQ(diagnostic_log::NotificationEvent(L"kim@corp.example", NOTIFY_MAIL, 3),
            L"Notification shown for kim@corp.example: mail, 3");
  EXPECT_EQ(diagnostic_log::NotificationEvent(L"lee@corp.example", NOTIFY_APPROVAL, 1),
            L"Notification shown for lee@corp.example: approval, 1");
  EXPECT_EQ(diagnostic_log::ProgramEvent(true, 115), L"DeVoviza 1.15 started");
  EXPECT_EQ(diagnostic_log::ProgramEvent(false, 203), L"DeVoviza 2.03 ended");
}

TEST(DiagnosticLog, RotationRule) {
  EXPECT_FALSE(diagnostic_log::ShouldRotate(0, kRotateBytes + 10)) << "an empty file takes any line";
  EXPECT_FALSE(diagnostic_log::ShouldRotate(kRotateBytes - 10, 10));
  EXPECT_TRUE(diagnostic_log::ShouldRotate(kRotateBytes - 10, 11));
  EXPECT_TRUE(diagnostic_log::ShouldRotate(kRotateBytes + 5, 1));
}

class LogWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    m_writer.SetFolder(m_folder.Path());
    m_writer.SetEnabled(true);
  }
  TempFolder m_folder;
  CLogWriter m_writer;
};

TEST_F(LogWriterTest, NothingIsWrittenWhileOffOrWithoutAFolder) {
  m_writer.SetEnabled(false);
  EXPECT_FALSE(m_writer.Write(kWhen, L"off"));
  EXPECT_FALSE(m_folder.Exists("DeVoviza.log"));
  m_writer.SetEnabled(true);
  EXPECT_TRUE(m_writer.Write(kWhen, L"on"));
  EXPECT_EQ(m_folder.Read("DeVoviza.log"), "2026-12-05 09:07:03.045 on\r\n");
  m_writer.SetFolder(L"");
  EXPECT_FALSE(m_writer.Write(kWhen, L"nowhere"));
  EXPECT_EQ(m_writer.Path(), L"");
}

TEST_F(LogWriterTest, AtOneMebibyteTheLogMovesToTheOneOldCopy) {
  const std::wstring filler(200, L'x');
  const size_t lineBytes = diagnostic_log::FormatLine(kWhen, filler).size();
  const auto logSize = [this] { return std::filesystem::file_size(m_folder.File("DeVoviza.log")); };
  // Writes filler until a line opens a new file; returns the lines written.
  const auto fillUntilMoved = [&] {
    int lines = 0;
    for (std::uintmax_t last = 0;; ++lines) {
      EXPECT_TRUE(m_writer.Write(kWhen, filler));
      if (logSize() < last || lines > 2 * static_cast<int>(kRotateBytes / lineBytes)) return lines + 1;
      last = logSize();
    }
  };

  ASSERT_TRUE(m_writer.Write(kWhen, L"first of the first file"));
  const int lines = fillUntilMoved();
  ASSERT_TRUE(m_folder.Exists("DeVoviza.log.1"));
  const std::string old = m_folder.Read("DeVoviza.log.1");
  EXPECT_EQ(old.rfind("2026-12-05 09:07:03.045 first of the first file\r\n", 0), 0u);
  EXPECT_LE(old.size(), kRotateBytes);
  EXPECT_GT(old.size(), kRotateBytes - lineBytes) << "moved only when the next line would not fit";
  EXPECT_EQ(m_folder.Read("DeVoviza.log").size(), lineBytes) << "the new file holds the line that moved it";
  EXPECT_EQ(old.size() + lineBytes, diagnostic_log::FormatLine(kWhen, L"first of the first file").size() +
                                        static_cast<size_t>(lines) * lineBytes)
      << "no line lost";

  // The second move replaces the old copy: still one, now of the later lines.
  ASSERT_TRUE(m_writer.Write(kWhen, L"first of the second file"));
  fillUntilMoved();
  const std::string second = m_folder.Read("DeVoviza.log.1");
  EXPECT_EQ(second.find("first of the first file"), std::string::npos);
  EXPECT_NE(second.find("first of the second file"), std::string::npos);
  EXPECT_LE(second.size(), kRotateBytes);
  EXPECT_FALSE(m_folder.Exists("DeVoviza.log.2"));
  EXPECT_EQ(m_folder.Read("DeVoviza.log").size(), lineBytes);
}

// Threads writing across the 1 MiB edge: the move happens once, between two
// whole lines, and every line lands whole in one file or the other, each
// thread's in its order.
TEST_F(LogWriterTest, LinesFromManyThreadsStayWholeAcrossTheMove) {
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 400;
  const auto event = [](int t, int i) {
    wchar_t text[32];
    std::swprintf(text, 32, L"thread %d line %04d", t, i);
    return std::wstring(text);
  };
  const size_t lineBytes = diagnostic_log::FormatLine(kWhen, event(0, 0)).size();
  // An earlier run's log with room for about half of the lines to come.
  std::string earlier(kRotateBytes - kThreads * kLinesEach * lineBytes / 2 - 7, 'x');
  earlier.replace(earlier.size() - 2, 2, "\r\n");
  m_folder.Write("DeVoviza.log", earlier);

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLinesEach; ++i) EXPECT_TRUE(m_writer.Write(kWhen, event(t, i)));
    });
  }
  for (std::thread& thread : threads) thread.join();

  const std::string old = m_folder.Read("DeVoviza.log.1");
  const std::string now = m_folder.Read("DeVoviza.log");
  ASSERT_EQ(old.compare(0, earlier.size(), earlier), 0) << "the earlier log moved whole";
  EXPECT_LE(old.size(), kRotateBytes);
  EXPECT_GT(old.size(), kRotateBytes - lineBytes) << "moved only when the next line would not fit";
  const std::string written = old.substr(earlier.size()) + now;
  ASSERT_EQ(written.size(), kThreads * kLinesEach * lineBytes) << "no line lost or doubled";
  ASSERT_EQ((old.size() - earlier.size()) % lineBytes, 0u) << "the move fell inside a line";
  std::vector<int> next(kThreads, 0);
  for (size_t at = 0; at < written.size(); at += lineBytes) {
    const std::string line = written.substr(at, lineBytes);
    const int t = line[24 + 7] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    ASSERT_EQ(line, diagnostic_log::FormatLine(kWhen, event(t, next[t]))) << "at " << at;
    ++next[t];
  }
}

}  // namespace
