// The sheet's handling of one summary answer, through the real readers, the
// real history files in a temporary folder and the real string table.
#include <gtest/gtest.h>

#include <string>

#include "common/temp_folder.h"
#include "core/sign_on_address.h"
#include "ui/main_sheet.h"

namespace {

// Feeds summary answers to ProcessSummaryAnswer and checks the queued items, the list counts and
// the error text, then the return path for each kind. The history in the temporary folder is what
// links one answer to the next: the steps of the first test share a folder and depend on their
// order, while the second test starts with its own.
const std::wstring kUser = L"kim@example.com";

// Sender and subject are the same in each entry, so only the id can make a mail new. Ids go in
// unescaped and must not contain markup.
std::wstring Mails(std::initializer_list<const wchar_t*> ids) {
  std::wstring body = L"<mail>";
  for (const wchar_t* id : ids)
    body += L"<e><id>" + std::wstring(id) + L"</id><from>Lee</from><subject>s</subject></e>";
  return body + L"</mail>";
}

std::wstring Summary(const std::wstring& inner) { return L"<?xml version=\"1.0\"?><summary>" + inner + L"</summary>"; }

TEST(SheetSummary, AnnouncesWhatIsNewOncePerKindAndCountsTheLists) {
  TempFolder folder;
  struct Step {
    const char* what;
    std::wstring answer;
    std::vector<int> kinds;  // kinds queued, in order
    std::wstring firstText;
    int mails, appointments;
  } steps[] = {
      {"first answer: three mails and one appointment are new",
       Summary(Mails({L"1", L"2", L"3"}) + L"<calendar><e><id>7</id><subject>Review</subject></e></calendar>"),
       {1, 2},
       L"[kim@example.com]\n3 mails have arrived.",
       3,
       1},
      {"the same answer again announces nothing but counts again",
       Summary(Mails({L"1", L"2", L"3"}) + L"<calendar><e><id>7</id><subject>Review</subject></e></calendar>"),
       {},
       L"",
       3,
       1},
      {"one new mail names its sender",
       Summary(Mails({L"1", L"2", L"3", L"4"})),
       {1},
       L"[kim@example.com]\nA new mail has arrived from Lee.",
       4,
       0},
      {"the same new item listed twice is one new item",
       Summary(Mails({L"9", L"9", L"4"})),
       {1},
       L"[kim@example.com]\nA new mail has arrived from Lee.",
       3,
       0},
  };
  // The third step adds only id 4 to the known 1, 2 and 3, hence the text for a single mail. In
  // the fourth, 4 is known and 9 is new once although listed twice, yet the mail count is 3,
  // because it counts entries and not new items.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    TSummaryOutcome outcome = ProcessSummaryAnswer(kUser, step.answer, folder.Path(), LoadSummaryFormats());
    ASSERT_TRUE(outcome.m_bParsed);
    EXPECT_FALSE(outcome.m_bError);
    std::vector<int> kinds;
    for (const NotifyItem& item : outcome.m_items) {
      kinds.push_back(item.m_nKind);
      EXPECT_EQ(item.m_strAccount, kUser);
    }
    EXPECT_EQ(kinds, step.kinds);
    // The second step queues nothing, and front() on an empty vector is undefined.
    if (!outcome.m_items.empty()) {
      EXPECT_EQ(outcome.m_items.front().m_strText, step.firstText);
    }
    EXPECT_EQ(outcome.m_nMailCount, step.mails);
    EXPECT_EQ(outcome.m_nAppointmentCount, step.appointments);
  }
}

TEST(SheetSummary, ErrorsAndUnreadableAnswersQueueNothing) {
  TempFolder folder;
  TSummaryOutcome error = ProcessSummaryAnswer(
      kUser, L"<summary><error><item><source>Auth</source><message>Wrong password</message></item></error></summary>",
      folder.Path(), LoadSummaryFormats());
  EXPECT_TRUE(error.m_bError);
  // The text is built from the account and the message; the source, "Auth", does not appear in it.
  EXPECT_EQ(error.m_strErrorText, L"[kim@example.com] Wrong password");
  EXPECT_TRUE(error.m_items.empty());

  // The elements are never closed. Such an answer is not reported as an error, which is kept for
  // errors the server states itself.
  TSummaryOutcome broken = ProcessSummaryAnswer(kUser, L"<summary><mail>", folder.Path(), LoadSummaryFormats());
  EXPECT_TRUE(broken.m_items.empty());
  EXPECT_FALSE(broken.m_bError);
}

TEST(SheetSummary, ReturnPathFollowsTheKind) {
  EXPECT_STREQ(ReturnPathForKind(NOTIFY_MAIL), L"~%2fMail%2fDefault.aspx");
  EXPECT_STREQ(ReturnPathForKind(NOTIFY_APPOINTMENT), L"~%2fCalendar%2fDefault.aspx");
  EXPECT_STREQ(ReturnPathForKind(NOTIFY_ARTICLE), L"~%2fBoard%2fDefault.aspx");
  EXPECT_STREQ(ReturnPathForKind(NOTIFY_APPROVAL),
               L"~%2fApproval%2fDefault.aspx?type=3d2074a6-c591-40bd-b8d5-f92072936dac");
  EXPECT_STREQ(ReturnPathForKind(NOTIFY_SUMMARY), L"~%2fDefault.aspx");
}

}  // namespace
