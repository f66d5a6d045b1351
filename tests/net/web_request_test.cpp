// The request client through Wine's WinINet against the simulator.
#include "net/web_request.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "common/sim_control.h"
#include "common/temp_folder.h"
#include "common/test_ca.h"
#include "core/credential_cipher.h"
#include "core/text.h"
#include "win32/program_log.h"

namespace {

constexpr wchar_t kSummary[] = L"/External/GetSummary.ashx";
constexpr wchar_t kKey[] = L"/External/GetNotifierKey.ashx?tick=7";
constexpr wchar_t kUpdate[] = L"/veltaro7/NewVersion4DeVoviza.xml?v=230222";
// The deadline plus what a busy machine may add to end the last blocking step.
const ULONGLONG kDeadlineBoundMs = CWebRequest::kRequestDeadlineMs + 4000;

class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sim::Url().empty()) << "run through scripts/with-sim";
    sim::Reset();
  }
};

TEST(WebRequestServer, TrailingSlashesGoOnlyFromBasesLongerThanSevenCharacters) {
  struct Case {
    const wchar_t* given;
    const wchar_t* kept;
  };
  const Case cases[] = {
      {L"http://host.example///", L"http://host.example"},
      {L"https://h/", L"https://h"},
      {L"http://host.example", L"http://host.example"},
      {L"http:///", L"http:"},
      {L"http://", L"http://"},
      {L"h//////", L"h//////"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(CWebRequest(c.given).m_strServer, c.kept) << c.given;
}

TEST_F(WebRequestTest, AddressFollowsTheFourPatterns) {
  const std::wstring credentials = L"kim@veltaro.example|p|w";
  const std::string hex = sim::Narrow(ProgramCipher().EncryptToHex(credentials));
  const std::wstring query = L"checkflag=31&tick=-5";
  const std::wstring empty;
  struct Case {
    const std::wstring* credentials;
    const std::wstring* query;
    std::string target;
  };
  const Case cases[] = {
      {&credentials, &query, "/External/GetSummary.ashx?auth=" + hex + "&checkflag=31&tick=-5"},
      {&credentials, &empty, "/External/GetSummary.ashx?auth=" + hex + "&"},
      {&credentials, nullptr, "/External/GetSummary.ashx?auth=" + hex},
      {nullptr, &query, "/External/GetSummary.ashx?checkflag=31&tick=-5"},
      {nullptr, &empty, "/External/GetSummary.ashx?"},
      {nullptr, nullptr, "/External/GetSummary.ashx"},
  };
  for (const Case& c : cases) {
    CWebRequest request(sim::Url() + L"//");
    std::wstring text;
    ASSERT_TRUE(request.RequestXml(kSummary, c.credentials, c.query, text)) << c.target;
    EXPECT_EQ(sim::Last("summary", "target"), c.target);
    EXPECT_EQ(sim::Last("summary", "auth_plain"), c.credentials ? "kim@veltaro.example|p|w" : "");
    EXPECT_EQ(sim::Last("summary", "user_agent"), "DeVoviza");
    EXPECT_EQ(sim::Last("summary", "header:Pragma"), "no-cache");
  }
  // With an empty base the path is the whole address (the update request).
  sim::SetAnswer("update", 200, "text/xml", "<update/>");
  CWebRequest request(L"");
  std::wstring text;
  const std::wstring date = L"20240131";
  ASSERT_TRUE(request.RequestXml(sim::Url() + kUpdate, nullptr, &date, text));
  EXPECT_EQ(text, L"<update/>");
  EXPECT_EQ(sim::Last("update", "target"), "/veltaro7/NewVersion4DeVoviza.xml?v=230222?20240131");
}

TEST_F(WebRequestTest, SummaryAnswerComesBackAsText) {
  sim::AddAccount("kim@veltaro.example", "secret");
  const std::wstring credentials = L"kim@veltaro.example|secret";
  const std::wstring query = L"checkflag=3&tick=1";
  std::wstring text;
  ASSERT_TRUE(CWebRequest(sim::Url()).RequestXml(kSummary, &credentials, &query, text));
  EXPECT_EQ(text, L"<?xml version=\"1.0\" encoding=\"utf-8\"?><summary><mail></mail></summary>");
}

TEST_F(WebRequestTest, AcceptsOnlyStatus200WithTextXmlAndDecodesUtf8) {
  struct Case {
    int status;
    std::string contentType;
    std::string body;
    bool accepted;
    std::wstring text;
  };
  const std::wstring kEarlier = L"earlier";
  const std::vector<Case> cases = {
      {200, "text/xml; charset=utf-8", "<key>k</key>", true, L"<key>k</key>"},
      {200, "text/xml;charset=UTF-8", "", true, L""},
      {200, "application/xml", "<key>k</key>", false, kEarlier},
      {200, "TEXT/XML", "<key>k</key>", false, kEarlier},
      {200, "text/html", "<html></html>", false, kEarlier},
      {200, "", "<key>k</key>", false, kEarlier},
      {404, "text/xml", "<key>k</key>", false, kEarlier},
      {500, "text/xml", "<key>k</key>", false, kEarlier},
      {200, "text/xml", "\xEF\xBB\xBF<key/>", true, L"\xFEFF<key/>"},
      {200, "text/xml",
       "a\xFF"
       "b",
       true,
       L"a\xFFFD"
       "b"},
      {200, "text/xml", "\xEA\xB9\x80 \xF0\x9F\x98\x80", true, text::Utf8ToWide("\xEA\xB9\x80 \xF0\x9F\x98\x80")},
  };
  for (const Case& c : cases) {
    sim::SetAnswer("key", c.status, c.contentType, c.body);
    std::wstring text = kEarlier;
    EXPECT_EQ(CWebRequest(sim::Url()).RequestXml(kKey, nullptr, nullptr, text), c.accepted)
        << c.status << " " << c.contentType;
    EXPECT_EQ(text, c.text) << c.status << " " << c.contentType;
  }
}

TEST_F(WebRequestTest, ANulByteDropsTheRestOfIts8192BytePiece) {
  struct Case {
    std::string body;
    std::string kept;
  };
  const std::string a(10, 'A'), b(8192 - 11, 'B'), c(100, 'C'), d(8192, 'D');
  const Case cases[] = {
      {std::string("<key>x") + '\0' + "y</key>", "<key>x"},
      {a + '\0' + b + c, a + c},  // only the first piece loses its tail
      {d + a + '\0' + c, d + a},  // a NUL in the second piece
      {std::string(1, '\0') + d, std::string(d.begin() + 8191, d.end())},
  };
  for (const Case& k : cases) {
    sim::SetAnswer("key", 200, "text/xml", k.body);
    std::wstring text;
    ASSERT_TRUE(CWebRequest(sim::Url()).RequestXml(kKey, nullptr, nullptr, text));
    EXPECT_EQ(sim::Narrow(text), k.kept);
  }
}

TEST_F(WebRequestTest, RedirectsAreFollowedAndTheFinalStatusDecides) {
  sim::SetFault("key", "redirect");
  std::wstring text;
  ASSERT_TRUE(CWebRequest(sim::Url()).RequestXml(kKey, nullptr, nullptr, text));
  EXPECT_EQ(text.rfind(L"<?xml version=\"1.0\" encoding=\"utf-8\"?><key>", 0), 0u) << sim::Narrow(text);
  EXPECT_EQ(sim::Last("key", "via_redirect"), "True");

  sim::SetFault("key", "redirect", "\"location\": \"/nowhere\"");
  text = L"earlier";
  EXPECT_FALSE(CWebRequest(sim::Url()).RequestXml(kKey, nullptr, nullptr, text));
  EXPECT_EQ(text, L"earlier");

  // A redirect that points at itself ends, and ends false.
  sim::SetFault("key", "redirect", "\"location\": \"/External/GetNotifierKey.ashx?tick=7\"");
  ULONGLONG started = ::GetTickCount64();
  EXPECT_FALSE(CWebRequest(sim::Url()).RequestXml(kKey, nullptr, nullptr, text));
  EXPECT_LT(::GetTickCount64() - started, kDeadlineBoundMs);
}

TEST_F(WebRequestTest, ACookieFromTheServerIsNeverSentBack) {
  sim::SetFault("key", "cookie");
  std::wstring text;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(CWebRequest(sim::Url()).RequestXml(kKey, nullptr, nullptr, text));
    EXPECT_NE(text.find(L"<key>"), std::wstring::npos);
    EXPECT_EQ(sim::Last("key", "header:Cookie"), "") << "request " << i;
  }
}

TEST_F(WebRequestTest, UnreachableHostFails) {
  std::wstring text = L"earlier";
  EXPECT_FALSE(CWebRequest(sim::DeadUrl()).RequestXml(kKey, nullptr, nullptr, text));
  EXPECT_FALSE(CWebRequest(L"").RequestXml(L"not an address", nullptr, nullptr, text));
  EXPECT_EQ(text, L"earlier");
}

// A server whose packets are dropped never answers the connection attempt;
// the request still ends within the deadline, not after the system's own
// connect retries (over two minutes here).
TEST_F(WebRequestTest, AnAddressThatNeverAnswersFailsWithinTheDeadline) {
  std::string dropping;
  ASSERT_EQ(sim::Control(L"GET", L"dropping", {}, &dropping), 200);
  std::wstring text = L"earlier";
  const ULONGLONG started = ::GetTickCount64();
  EXPECT_FALSE(CWebRequest(text::Utf8ToWide(dropping)).RequestXml(kKey, nullptr, nullptr, text));
  EXPECT_LT(::GetTickCount64() - started, kDeadlineBoundMs);
  EXPECT_EQ(text, L"earlier");
}

// Every fault that is no acceptable answer fails cleanly within the deadline.
// The slow ones run side by side on their own routes and threads, which also
// shows that calls on several threads do not disturb each other.
TEST_F(WebRequestTest, FaultsFailWithinTheDeadline) {
  struct Case {
    const char* route;
    const wchar_t* path;
    const char* mode;
    const char* options;
  };
  const std::vector<std::vector<Case>> rounds = {
      {{"key", kKey, "delay", "\"seconds\": 40"},
       {"summary", kSummary, "stall", "\"seconds\": 60"},
       {"update", kUpdate, "trickle", "\"interval\": 1.0, \"min_bytes\": 200"}},
      {{"key", kKey, "refuse", ""}, {"summary", kSummary, "status", ""}, {"update", kUpdate, "html", ""}},
      {{"key", kKey, "appxml", ""}, {"summary", kSummary, "short", ""}, {"update", kUpdate, "huge", ""}},
      {{"key", kKey, "huge", "\"no_length\": true"}},
  };
  for (const auto& round : rounds) {
    for (const Case& c : round) sim::SetFault(c.route, c.mode, c.options);
    std::vector<std::future<std::pair<bool, ULONGLONG>>> results;
    for (const Case& c : round) {
      results.push_back(std::async(std::launch::async, [&c] {
        std::wstring text = L"earlier";
        ULONGLONG started = ::GetTickCount64();
        bool ok = CWebRequest(sim::Url()).RequestXml(c.path, nullptr, nullptr, text);
        return std::make_pair(ok || text != L"earlier", ::GetTickCount64() - started);
      }));
    }
    for (size_t i = 0; i < round.size(); ++i) {
      auto [changed, elapsed] = results[i].get();
      EXPECT_FALSE(changed) << round[i].mode;
      EXPECT_LT(elapsed, kDeadlineBoundMs) << round[i].mode;
    }
    sim::ClearFaults();
  }
}

// A failed request says why, in the words the connection test shows, and
// the diagnostic log tells each request by its path, never its query.
TEST_F(WebRequestTest, AFailureSaysWhetherTheServerWasSilentUnreachableOrAnsweredOtherwise) {
  using F = CWebRequest::Failure;
  struct Case {
    const char* mode;  // nullptr: no fault
    const char* options;
    bool dead;  // an address where connecting is refused
    F expected;
    unsigned long status;  // the HTTP status told with kBadAnswer
    const char* logged;    // the log line after the path, a pattern
  };
  const Case cases[] = {
      {nullptr, "", false, F::kNone, 0, "status 200, [1-9]\\d* bytes, \\d+ ms"},
      {"status", "", false, F::kBadAnswer, 500, "status 500, \\d+ bytes, \\d+ ms, failed: HTTP status"},
      {"status", "\"status\": 404", false, F::kBadAnswer, 404, "status 404, \\d+ bytes, \\d+ ms, failed: HTTP status"},
      {"html", "", false, F::kBadAnswer, 0, "status 200, \\d+ bytes, \\d+ ms, failed: unreadable answer"},
      {"short", "", false, F::kBadAnswer, 0, "status 200, \\d+ bytes, \\d+ ms, failed: unreadable answer"},
      {nullptr, "", true, F::kUnreachable, 0, "no status, \\d+ ms, failed: unreachable"},
      {"refuse", "", false, F::kUnreachable, 0, "no status, \\d+ ms, failed: unreachable"},
      {"stall", "\"seconds\": 60", false, F::kTimedOut, 0,
       "(status 200, \\d+ bytes|no status), \\d+ ms, failed: timed out"},
  };
  TempFolder logFolder;
  win32::ProgramLog().SetFolder(logFolder.Path());
  win32::ProgramLog().SetEnabled(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode ? std::string(c.mode) + c.options : (c.dead ? "dead address" : "no fault"));
    sim::ClearFaults();
    if (c.mode) sim::SetFault("key", c.mode, c.options);
    CWebRequest request(c.dead ? sim::DeadUrl() : sim::Url());
    request.m_eFailure = F::kCertificate;  // whatever came before
    request.m_nHttpStatus = 302;
    std::wstring text;
    const ULONGLONG started = ::GetTickCount64();
    EXPECT_EQ(request.RequestXml(kKey, nullptr, nullptr, text), c.expected == F::kNone);
    EXPECT_EQ(request.m_eFailure, c.expected);
    EXPECT_EQ(request.m_nHttpStatus, c.status);
    EXPECT_LT(::GetTickCount64() - started, kDeadlineBoundMs);
    const std::string log = logFolder.Read("DeVoviza.log");
    const size_t last = log.rfind('\n', log.size() - 2);
    const std::string line = log.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_TRUE(std::regex_match(line, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "
                                                  "Request /External/GetNotifierKey\\.ashx: " +
                                                  std::string(c.logged) + "\r\n")))
        << line;
    EXPECT_EQ(log.find("tick="), std::string::npos);
  }
  win32::ProgramLog().SetEnabled(false);
  win32::ProgramLog().SetFolder(L"");
  sim::ClearFaults();
}

// Faults that still are 200 + text/xml reach the caller as text; reading them
// is the XML reader's business.
TEST_F(WebRequestTest, OddButAcceptableAnswersArriveAsText) {
  struct Case {
    const char* mode;
    const wchar_t* tail;
  };
  const Case cases[] = {
      {"badutf8", L"\xFFFD</key>"},
      {"malformed", L"</key></unmatched>"},
  };
  for (const Case& c : cases) {
    sim::SetFault("key", c.mode);
    std::wstring text;
    ASSERT_TRUE(CWebRequest(sim::Url()).RequestXml(kKey, nullptr, nullptr, text)) << c.mode;
    const std::wstring tail = c.tail;
    EXPECT_EQ(text.compare(text.size() - std::min(text.size(), tail.size()), std::wstring::npos, tail), 0)
        << c.mode << ": " << sim::Narrow(text);
  }
  // A NUL after the key: the rest of the (one-piece) answer is gone, the key stays.
  sim::SetFault("key", "nul");
  std::wstring text;
  ASSERT_TRUE(CWebRequest(sim::Url()).RequestXml(kKey, nullptr, nullptr, text));
  EXPECT_NE(text.find(L"<key>FAULTKEY"), std::wstring::npos) << sim::Narrow(text);
  EXPECT_EQ(text.find(L"dropped"), std::wstring::npos);
  EXPECT_EQ(text.find(L"</key>"), std::wstring::npos);
}

// -- HTTPS -------------------------------------------------------------------
// The simulator serves the same routes over TLS on one port per certificate
// kind (good, expired, wrongname, selfsigned, untrusted), all for "localhost";
// only "good" chains to the test authority this suite trusts in its prefix.

std::wstring TlsUrl(const char* kind) {
  std::string url;
  if (sim::Control(L"GET", L"tls/url?kind=" + text::Utf8ToWide(kind), {}, &url) != 200) return L"";
  return text::Utf8ToWide(url);
}

// How many connections the listener of a kind took since the last reset.
int TlsConnections(const char* kind) {
  std::string count;
  sim::Control(L"GET", L"tls/connections?kind=" + text::Utf8ToWide(kind), {}, &count);
  return std::atoi(count.c_str());
}

// The log of requests that arrived since the last reset, as the simulator writes it.
std::string RequestLog() {
  std::string log;
  sim::Control(L"GET", L"log", {}, &log);
  return log;
}

class WebRequestTlsTest : public WebRequestTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(sim::Control(L"GET", L"tls/ca.der", {}, &s_strCaDer), 200) << "run through scripts/with-sim --tls";
    ASSERT_TRUE(testca::Trust(s_strCaDer));
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(testca::Distrust(s_strCaDer));
    EXPECT_FALSE(testca::IsTrusted(s_strCaDer)) << "the test authority stays trusted in the prefix";
  }
  static inline std::string s_strCaDer;
};

TEST_F(WebRequestTlsTest, AnswersOverHttpsThroughTheTrustedAuthority) {
  sim::AddAccount("kim@veltaro.example", "secret");
  const std::wstring credentials = L"kim@veltaro.example|secret";
  const std::wstring query = L"checkflag=3&tick=1";
  std::wstring text;
  ASSERT_TRUE(CWebRequest(TlsUrl("good") + L"/").RequestXml(kSummary, &credentials, &query, text));
  EXPECT_EQ(text, L"<?xml version=\"1.0\" encoding=\"utf-8\"?><summary><mail></mail></summary>");
  EXPECT_EQ(sim::Last("summary", "scheme"), "https");
  EXPECT_EQ(sim::Last("summary", "auth_plain"), "kim@veltaro.example|secret");
}

// A certificate that cannot be trusted fails the request as a refused
// connection does, before anything of the request, credentials included,
// reaches the server. No flag of the client lets it through.
TEST_F(WebRequestTlsTest, UntrustworthyCertificatesFailBeforeTheRequestIsSent) {
  const std::wstring credentials = L"kim@veltaro.example|secret";
  const std::wstring query = L"checkflag=31&tick=1";
  for (const char* kind : {"expired", "wrongname", "selfsigned", "untrusted"}) {
    sim::Reset();
    std::wstring text = L"earlier";
    EXPECT_FALSE(CWebRequest(TlsUrl(kind)).RequestXml(kSummary, &credentials, &query, text)) << kind;
    EXPECT_EQ(text, L"earlier") << kind;
    EXPECT_GE(TlsConnections(kind), 1) << kind << ": the client never came";
    EXPECT_EQ(RequestLog(), "{\"log\": []}") << kind;
  }
}

// Once on HTTPS, a redirect to plain HTTP ends the request: the answer, a
// summary or a one-time key, would travel in the clear. HTTP to HTTPS is fine.
TEST_F(WebRequestTlsTest, RedirectsNeverLeaveHttps) {
  const std::wstring https = TlsUrl("good");
  const std::string keyTail = "/External/GetNotifierKey.ashx?tick=7";
  const std::string plainKey = sim::Narrow(sim::Url()) + "/_sim/redirected" + keyTail;
  const std::string secureKey = sim::Narrow(https) + "/_sim/redirected" + keyTail;
  struct Case {
    const char* what;
    std::wstring start;
    std::string location;
    bool accepted;
    std::string lastArrived;  // the target of the last request that reached the server
  };
  const Case cases[] = {
      {"https to http", https, plainKey, false, keyTail},
      {"http to https", sim::Url(), secureKey, true, "/_sim/redirected" + keyTail},
      {"http to https, then to http", sim::Url(), sim::Narrow(https) + "/_sim/bounce?to=" + plainKey, false,
       "/_sim/bounce?to=" + plainKey},
      {"https to a path on the same server", https, "/_sim/redirected" + keyTail, true, "/_sim/redirected" + keyTail},
  };
  for (const Case& c : cases) {
    sim::Reset();
    sim::SetFault("key", "redirect", "\"location\": \"" + c.location + "\"");
    std::wstring text = L"earlier";
    EXPECT_EQ(CWebRequest(c.start).RequestXml(kKey, nullptr, nullptr, text), c.accepted) << c.what;
    EXPECT_EQ(text.rfind(L"<?xml", 0) == 0, c.accepted) << c.what << ": " << sim::Narrow(text);
    EXPECT_EQ(sim::Last("", "target"), c.lastArrived) << c.what;
  }
}

}  // namespace
