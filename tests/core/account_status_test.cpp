// Account status: the board's runs of failures and recoveries, and the
// tooltip line and Status cells in both languages from the string tables.
#include "core/account_status.h"

#include <gtest/gtest.h>

#include <string>

#include "common/res_text.h"
#include "res/resource.h"

namespace {

using account_status::CellText;
using account_status::CStatusBoard;
using account_status::Failure;
using account_status::TooltipLine;
using account_status::TStamp;
using account_status::TStatusFormats;

// Looks up each status sentence by resource id in the string tables for the given language, so the
// tests check the texts the program ships and not copies of them. "en" and "ko" are the languages
// asked for here.
TStatusFormats Formats(const std::string& language) {
  auto s = [&](unsigned id) { return restext::String(language, id); };
  TStatusFormats f;
  f.m_strNotConnected = s(IDS_STATUS_NOT_CONNECTED);
  f.m_strAccountNotConnected = s(IDS_STATUS_ACCOUNT_NOT_CONNECTED);
  f.m_strSeveral = s(IDS_STATUS_SEVERAL);
  f.m_strChecked = s(IDS_STATUS_CHECKED);
  f.m_strNotChecked = s(IDS_STATUS_NOT_CHECKED);
  f.m_strUnreachable = s(IDS_STATUS_UNREACHABLE);
  f.m_strTimedOut = s(IDS_STATUS_TIMED_OUT);
  f.m_strHttpStatus = s(IDS_STATUS_HTTP);
  f.m_strBadAnswer = s(IDS_STATUS_BAD_ANSWER);
  f.m_strServerError = s(IDS_STATUS_SERVER_ERROR);
  f.m_strServerErrorText = s(IDS_STATUS_SERVER_ERROR_TEXT);
  f.m_strNoPassword = s(IDS_STATUS_NO_PASSWORD);
  f.m_strCertificate = s(IDS_STATUS_CERTIFICATE);
  f.m_strProxyAuth = s(IDS_STATUS_PROXY_AUTH);
  return f;
}

// The fixed "now" handed to TooltipLine and CellText, so no result depends on the real clock. The
// fields run year, month, day, hour, minute. k1032 and k1041 share its day and are shown as a bare
// time; kYesterday differs in the day and is shown with its date.
const TStamp kNow{2026, 12, 15, 10, 45};
const TStamp k1032{2026, 12, 15, 10, 32};
const TStamp k1041{2026, 12, 15, 10, 41};
const TStamp kYesterday{2026, 12, 14, 23, 5};

// The two accounts share a server and differ only in the e-mail, so a board that kept one entry
// per server would mix up their runs.
const account_key::TAccountKey kKim{L"kim@corp.example", L"http://gw.corp.example"};
const account_key::TAccountKey kLee{L"lee@corp.example", L"http://gw.corp.example"};

// One failure of each kind: the tooltip's line and the dialog's cell agree.
struct TKindCase {
  Failure m_eFailure;
  // Zero for kinds that carry no HTTP status. The 500 must appear in the expected sentence, while
  // the 407 of the proxy case must not.
  int m_nHttpStatus;
  // The server's own error text. For kServerError it chooses the sentence: "Invalid user" is
  // quoted after "the server reported:", and an empty text gives the general "the server reported
  // an error."
  std::wstring m_strMessage;
  // The full text of the Status cell. The expected tooltip is cut from it at the first colon
  // followed by a space, so a new case must keep that separator between the time and the reason.
  std::wstring m_strEnglish, m_strKorean;
};

const TKindCase kKinds[] = {
    {Failure::kUnreachable, 0, L"", L"Not connected since 10:32: the address could not be reached.",
     L"10:32부터 연결되지 않음: 주소에 연결할 수 없습니다."},
    {Failure::kTimedOut, 0, L"", L"Not connected since 10:32: the server did not answer.",
     L"10:32부터 연결되지 않음: 서버가 응답하지 않았습니다."},
    {Failure::kHttpStatus, 500, L"", L"Not connected since 10:32: the server answered with error 500.",
     L"10:32부터 연결되지 않음: 서버가 오류 500(으)로 응답했습니다."},
    {Failure::kBadAnswer, 0, L"", L"Not connected since 10:32: the answer could not be read.",
     L"10:32부터 연결되지 않음: 응답을 읽을 수 없습니다."},
    {Failure::kServerError, 0, L"Invalid user", L"Not connected since 10:32: the server reported: Invalid user",
     L"10:32부터 연결되지 않음: 서버가 알린 오류: Invalid user"},
    {Failure::kServerError, 0, L"", L"Not connected since 10:32: the server reported an error.",
     L"10:32부터 연결되지 않음: 서버가 오류를 알렸습니다."},
    {Failure::kNoPassword, 0, L"", L"Not connected since 10:32: the password must be entered again.",
     L"10:32부터 연결되지 않음: 암호를 다시 입력해야 합니다."},
    {Failure::kCertificate, 0, L"", L"Not connected since 10:32: the certificate is not trusted.",
     L"10:32부터 연결되지 않음: 인증서를 신뢰할 수 없습니다."},
    {Failure::kProxyAuth, 407, L"", L"Not connected since 10:32: the proxy server needs a sign-in.",
     L"10:32부터 연결되지 않음: 프록시 서버에 로그인해야 합니다."},
};

TEST(AccountStatus, EveryFailureKindInBothLanguages) {
  const TStatusFormats en = Formats("en"), ko = Formats("ko");
  for (const TKindCase& c : kKinds) {
    // A new board for each kind, so no run of an earlier case can lend its start time. The success
    // at 10:20 comes first to show that "since" is the time of the first failure, 10:32, and not
    // of the last good check.
    CStatusBoard board;
    board.Succeeded(kKim, {2026, 12, 15, 10, 20});
    board.Failed(kKim, c.m_eFailure, k1032, c.m_nHttpStatus, c.m_strMessage);
    // The tooltip names the account before the same time and reason.
    const std::wstring reasonEn = c.m_strEnglish.substr(c.m_strEnglish.find(L": ") + 2);
    // The search stops at the first colon followed by a space. The colon in "10:32" has a digit
    // after it and is passed over, and a later one, as in "the server reported: Invalid user",
    // stays inside the reason. Adding 2 skips the colon and the space.
    const std::wstring reasonKo = c.m_strKorean.substr(c.m_strKorean.find(L": ") + 2);
    EXPECT_EQ(TooltipLine(board, kNow, en), L"kim@corp.example: not connected since 10:32, " + reasonEn);
    EXPECT_EQ(TooltipLine(board, kNow, ko), L"kim@corp.example: 10:32부터 연결되지 않음, " + reasonKo);
    EXPECT_EQ(CellText(board.Find(kKim), kNow, en), c.m_strEnglish);
    EXPECT_EQ(CellText(board.Find(kKim), kNow, ko), c.m_strKorean);
  }
}

// A sequence of outcomes for two accounts and what the user reads after each.
struct TStep {
  const char* m_pszWhat;
  // Null records no outcome, which leaves the board as it was; the first step uses this to read an
  // empty board.
  const account_key::TAccountKey* m_pUser;
  Failure m_eFailure;  // kNone: a success
  TStamp m_when;
  // Empty when no account is failing, as the tooltip then has no status line.
  std::wstring m_strTipEn, m_strTipKo;
  // Kim's cell is checked after every step, also after Lee's, to show that one account's outcome
  // leaves the other's cell alone.
  std::wstring m_strKimEn, m_strKimKo;
};

TEST(AccountStatus, FailuresKeepTheirStartAndRecoveryClearsThem) {
  const TStep steps[] = {
      {"nothing checked yet", nullptr, Failure::kNone, kNow, L"", L"", L"Not checked yet", L"아직 확인하지 않음"},
      {"a success", &kKim, Failure::kNone, k1032, L"", L"", L"Checked 10:32", L"10:32에 확인함"},
      {"the first failure", &kKim, Failure::kTimedOut, k1032,
       L"kim@corp.example: not connected since 10:32, the server did not answer.",
       L"kim@corp.example: 10:32부터 연결되지 않음, 서버가 응답하지 않았습니다.",
       L"Not connected since 10:32: the server did not answer.",
       L"10:32부터 연결되지 않음: 서버가 응답하지 않았습니다."},
      {"a later failure of another kind keeps the start", &kKim, Failure::kUnreachable, k1041,
       L"kim@corp.example: not connected since 10:32, the address could not be reached.",
       L"kim@corp.example: 10:32부터 연결되지 않음, 주소에 연결할 수 없습니다.",
       L"Not connected since 10:32: the address could not be reached.",
       L"10:32부터 연결되지 않음: 주소에 연결할 수 없습니다."},
      {"a second account fails too", &kLee, Failure::kCertificate, k1041, L"2 accounts not connected",
       L"계정 2개가 연결되지 않음", L"Not connected since 10:32: the address could not be reached.",
       L"10:32부터 연결되지 않음: 주소에 연결할 수 없습니다."},
      {"the first recovers: the other one is named", &kKim, Failure::kNone, k1041,
       L"lee@corp.example: not connected since 10:41, the certificate is not trusted.",
       L"lee@corp.example: 10:41부터 연결되지 않음, 인증서를 신뢰할 수 없습니다.", L"Checked 10:41", L"10:41에 확인함"},
      {"the second recovers: nothing to tell", &kLee, Failure::kNone, kNow, L"", L"", L"Checked 10:41",
       L"10:41에 확인함"},
  };
  const TStatusFormats en = Formats("en"), ko = Formats("ko");
  // One board for the whole sequence: each step builds on the ones before it, so the rows can't be
  // reordered or run alone. Kim's failure at 10:41, for instance, reads "since 10:32" only because
  // the timeout at 10:32 came before it.
  CStatusBoard board;
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.m_pszWhat);
    if (step.m_pUser && step.m_eFailure == Failure::kNone) board.Succeeded(*step.m_pUser, step.m_when);
    if (step.m_pUser && step.m_eFailure != Failure::kNone) board.Failed(*step.m_pUser, step.m_eFailure, step.m_when);
    EXPECT_EQ(TooltipLine(board, kNow, en), step.m_strTipEn);
    EXPECT_EQ(TooltipLine(board, kNow, ko), step.m_strTipKo);
    EXPECT_EQ(CellText(board.Find(kKim), kNow, en), step.m_strKimEn);
    EXPECT_EQ(CellText(board.Find(kKim), kNow, ko), step.m_strKimKo);
  }
}

TEST(AccountStatus, AnotherDayShowsItsDate) {
  CStatusBoard board;
  // From 23:05 to 10:45 is less than twelve hours, yet the date is expected: the calendar day
  // decides, not the time elapsed.
  board.Failed(kKim, Failure::kTimedOut, kYesterday);
  EXPECT_EQ(TooltipLine(board, kNow, Formats("en")),
            L"kim@corp.example: not connected since 2026-12-14 23:05, the server did not answer.");
  // The success has the same stamp as the failure and still ends the run, so the cell changes to
  // the "checked" sentence, which follows the same date rule.
  board.Succeeded(kKim, kYesterday);
  EXPECT_EQ(CellText(board.Find(kKim), kNow, Formats("ko")), L"2026-12-14 23:05에 확인함");
}

TEST(AccountStatus, AccountsNoLongerCheckedAreForgotten) {
  CStatusBoard board;
  board.Failed(kKim, Failure::kTimedOut, k1032);
  board.Failed(kLee, Failure::kTimedOut, k1032);
  // Kim's entry goes together with its failure, so the count falls from 2 to 1 while Lee's run
  // goes on untouched.
  board.KeepOnly({kLee});
  EXPECT_EQ(board.Find(kKim), nullptr);
  EXPECT_EQ(board.FailingCount(), 1);
  // A failure that comes back after it was forgotten starts a new run.
  board.Failed(kKim, Failure::kBadAnswer, k1041);
  EXPECT_EQ(CellText(board.Find(kKim), kNow, Formats("en")),
            L"Not connected since 10:41: the answer could not be read.");
}

TEST(AccountStatus, OneEmailAtTwoServersIsTwoAccounts) {
  // The e-mail differs from kKim's only in case, so it is the server address that makes this a
  // second account.
  const account_key::TAccountKey kimThere{L"KIM@corp.example", L"https://gw2.corp.example"};
  CStatusBoard board;
  board.Failed(kKim, Failure::kTimedOut, k1032);
  board.Succeeded(kimThere, k1041);
  EXPECT_EQ(board.FailingCount(), 1);
  // An ASSERT, since the next line dereferences the pointer; a null ends the test here instead of
  // crashing the run.
  ASSERT_NE(board.Find(kKim), nullptr);
  EXPECT_EQ(board.Find(kKim)->m_eFailure, Failure::kTimedOut);
  EXPECT_EQ(CellText(board.Find(kimThere), kNow, Formats("en")), L"Checked 10:41");
  // The same account, however its e-mail and address are written.
  EXPECT_EQ(board.Find({L"kim@CORP.example", L"HTTP://GW.corp.example:80/"}), board.Find(kKim));
  // The kept key has kKim's e-mail but another server, so kKim must go: accounts are matched by
  // the whole key.
  board.KeepOnly({kimThere});
  EXPECT_EQ(board.Find(kKim), nullptr);
  EXPECT_NE(board.Find(kimThere), nullptr);
}

}  // namespace
