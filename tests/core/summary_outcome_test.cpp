// One summary answer into notifications and counts, through the real reader
// and history files in a temporary folder, with the formats of both string
// tables.
#include "core/summary_outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_folder.h"

namespace {

// The expected texts and the history file name below spell this address out, so it cannot be
// changed here alone.
const std::wstring kUser = L"kim@corp.example";

// Two formats per kind, in the order mail, appointment, article, approval: first the one for
// several items, with a count, then the one for a single item, with its words. The first %s is the
// account in each. The arguments are matched by position, so the order of the placeholders is part
// of the contract.
const TSummaryFormats kEnglish = {
    L"[%s]\n%d mails have arrived.",
    L"[%s]\nA new mail has arrived from %s.",
    L"[%s]\n%d appointments exist.",
    L"[%s]\nNew appointment - '%s'",
    L"[%s]\n%d new articles exist.",
    L"[%s]\n'%s' - There is a new article written by '%s.",
    L"[%s]\n%d new approval documents have arrived.",
    L"[%s]\nFrom '%s' - A new approval document '%s' has arrived.",
};

// Takes the same arguments in the same order as the English table: board before writer, drafter
// before subject. A translation that swapped them would put the words in the wrong places.
const TSummaryFormats kKorean = {
    L"[%s]\n%d개의 새 메일이 도착했습니다.",  L"[%s]\n%s로부터 새 메일이 도착했습니다.",
    L"[%s]\n%d개의 약속이 있습니다.",         L"[%s]\n새 약속 '%s'가 있습니다.",
    L"[%s]\n%d개의 새 글이 있습니다.",        L"[%s]\n'%s'에 '%s'가 작성한 새 글이 있습니다.",
    L"[%s]\n%d개의 새 결재 문서가 있습니다.", L"[%s]\n'%s'가 기안한 새 결재 문서 '%s'가 있습니다.",
};

// Each mail has the subject "s", which is why the details expected further down read "Park - s".
std::wstring Mail(const wchar_t* id, const wchar_t* from) {
  return L"<e><id>" + std::wstring(id) + L"</id><from>" + from + L"</from><subject>s</subject></e>";
}
std::wstring Appointment(const wchar_t* id, const wchar_t* subject) {
  return L"<e><id>" + std::wstring(id) + L"</id><subject>" + subject + L"</subject></e>";
}
// Only bid varies and btid stays 1, so two articles differ by their bid.
std::wstring Article(const wchar_t* bid, const wchar_t* board, const wchar_t* writer) {
  return L"<e><bid>" + std::wstring(bid) + L"</bid><btid>1</btid><bname>" + board + L"</bname><writer>" + writer +
         L"</writer></e>";
}
// Only apdid varies and appid stays 9. The drafter may be empty, which one of the tests below
// uses.
std::wstring Approval(const wchar_t* apdid, const wchar_t* subject, const wchar_t* drafter) {
  return L"<e><apdid>" + std::wstring(apdid) + L"</apdid><appid>9</appid><subject>" + subject + L"</subject><drafter>" +
         drafter + L"</drafter></e>";
}
// The parts are spliced in as markup without escaping, so names and subjects given to these
// helpers must not contain "<" or "&". An empty part gives an empty list, not a missing one.
std::wstring Summary(const std::wstring& mail, const std::wstring& calendar, const std::wstring& board,
                     const std::wstring& approval) {
  return L"<?xml version=\"1.0\"?><summary><mail>" + mail + L"</mail><calendar>" + calendar + L"</calendar><board>" +
         board + L"</board><approval>" + approval + L"</approval></summary>";
}

// Every kind at once: two mails, one of each other kind.
const std::wstring kFirst = Summary(Mail(L"m1", L"Lee") + Mail(L"m2", L"Park"), Appointment(L"a1", L"Budget review"),
                                    Article(L"b1", L"Notices", L"Choi"), Approval(L"p1", L"Travel", L"Jung"));
// The same lists again plus one new mail (listed twice) and two new appointments.
const std::wstring kSecond =
    Summary(Mail(L"m1", L"Lee") + Mail(L"m2", L"Park") + Mail(L"m3", L"Han") + Mail(L"m3", L"Han"),
            Appointment(L"a1", L"Budget review") + Appointment(L"a2", L"Lunch") + Appointment(L"a3", L"Trip"),
            Article(L"b1", L"Notices", L"Choi"), Approval(L"p1", L"Travel", L"Jung"));

// One answer after the other into the same history files; the kinds queued
// and the counts are the same in both languages, the texts are the formats'.
struct TStep {
  const char* m_pszWhat;
  std::wstring m_strAnswer;
  std::vector<int> m_listKinds;  // queued, in order
  std::vector<std::wstring> m_listEnglish, m_listKorean;
  // Counts of what the answer lists, whether new or not, with duplicates included. They are
  // therefore independent of the number of items queued.
  int m_nMail, m_nAppointment, m_nArticle, m_nApproval;
};

// The order matters, as each step finds the history the earlier ones left. In the third, m1 and m2
// are known and m3 comes twice, so one new mail is announced by its sender while the count is 4.
// The appointments a2 and a3 are both new, so the text gives the number 2. The table copies kFirst
// and kSecond when it is built at start-up, so it has to stay below them.
const TStep kSteps[] = {
    {"everything is new",
     kFirst,
     {NOTIFY_MAIL, NOTIFY_APPOINTMENT, NOTIFY_ARTICLE, NOTIFY_APPROVAL},
     {L"[kim@corp.example]\n2 mails have arrived.", L"[kim@corp.example]\nNew appointment - 'Budget review'",
      L"[kim@corp.example]\n'Notices' - There is a new article written by 'Choi.",
      L"[kim@corp.example]\nFrom 'Jung' - A new approval document 'Travel' has arrived."},
     {L"[kim@corp.example]\n2개의 새 메일이 도착했습니다.", L"[kim@corp.example]\n새 약속 'Budget review'가 있습니다.",
      L"[kim@corp.example]\n'Notices'에 'Choi'가 작성한 새 글이 있습니다.",
      L"[kim@corp.example]\n'Jung'가 기안한 새 결재 문서 'Travel'가 있습니다."},
     2,
     1,
     1,
     1},
    {"the same answer announces nothing and counts again", kFirst, {}, {}, {}, 2, 1, 1, 1},
    {"a new mail listed twice is one; two new appointments are counted",
     kSecond,
     {NOTIFY_MAIL, NOTIFY_APPOINTMENT},
     {L"[kim@corp.example]\nA new mail has arrived from Han.", L"[kim@corp.example]\n2 appointments exist."},
     {L"[kim@corp.example]\nHan로부터 새 메일이 도착했습니다.", L"[kim@corp.example]\n2개의 약속이 있습니다."},
     4,
     3,
     1,
     1},
};

TEST(SummaryOutcome, OneTextPerKindInKindOrderInBothLanguages) {
  for (const bool korean : {false, true}) {
    SCOPED_TRACE(korean ? "Korean" : "English");
    // A new folder for each language, or the second round would find everything already recorded
    // and announce nothing.
    TempFolder folder;
    for (const TStep& step : kSteps) {
      SCOPED_TRACE(step.m_pszWhat);
      const TSummaryOutcome outcome =
          ProcessSummaryAnswer(kUser, step.m_strAnswer, folder.Path(), korean ? kKorean : kEnglish);
      ASSERT_TRUE(outcome.m_bParsed);
      EXPECT_FALSE(outcome.m_bError);
      std::vector<int> kinds;
      std::vector<std::wstring> texts;
      for (const NotifyItem& item : outcome.m_items) {
        kinds.push_back(item.m_nKind);
        texts.push_back(item.m_strText);
        EXPECT_EQ(item.m_strAccount, kUser);
      }
      // Compares the order too: the items must come as mail, appointment, article, approval, with
      // kinds that have nothing new left out.
      EXPECT_EQ(kinds, step.m_listKinds);
      EXPECT_EQ(texts, korean ? step.m_listKorean : step.m_listEnglish);
      EXPECT_EQ(outcome.m_nMailCount, step.m_nMail);
      EXPECT_EQ(outcome.m_nAppointmentCount, step.m_nAppointment);
      EXPECT_EQ(outcome.m_nArticleCount, step.m_nArticle);
      EXPECT_EQ(outcome.m_nApprovalCount, step.m_nApproval);
    }
  }
}

// A notification for several items carries the first two in their own words
// (for the popup that names them); one for a single item carries none.
TEST(SummaryOutcome, SeveralNewItemsOfAKindNameTheFirstTwo) {
  TempFolder folder;
  // One mail, two articles and three approvals cover the three cases: no details for a single
  // item, both for two, and only the first two of three. The approval p2 has no drafter, so its
  // detail is the bare subject without a dash.
  const std::wstring threeApprovals =
      Summary(Mail(L"m1", L"Lee"), L"", Article(L"b1", L"Notices", L"Choi") + Article(L"b2", L"Sports", L"Kang"),
              Approval(L"p1", L"Travel", L"Jung") + Approval(L"p2", L"Budget", L"") + Approval(L"p3", L"Lunch", L"Oh"));
  struct Case {
    const char* what;
    std::wstring answer;
    std::vector<std::vector<std::wstring>> details;  // per queued item, in kind order
  } cases[] = {
      {"first", threeApprovals, {{}, {L"Notices - Choi", L"Sports - Kang"}, {L"Travel - Jung", L"Budget"}}},
      {"second: only what is new", kSecond, {{L"Park - s", L"Han - s"}, {L"Budget review", L"Lunch"}}},
  };
  // Both answers use one folder, so the second is measured against the first. Only m1 was
  // recorded, leaving m2 and m3 as new mails. All three appointments are new and a3 is past the
  // limit of two. Article b1 and approval p1 are known and queue nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TSummaryOutcome outcome = ProcessSummaryAnswer(kUser, c.answer, folder.Path(), kEnglish);
    std::vector<std::vector<std::wstring>> details;
    for (const NotifyItem& item : outcome.m_items) details.push_back(item.m_listDetails);
    EXPECT_EQ(details, c.details);
  }
}

// The answer holds both an error and a mail. The error ends the processing before the lists are
// counted or recorded, since a recorded mail would never be announced later.
TEST(SummaryOutcome, AnErrorItemWinsOverTheListsAndTouchesNoHistory) {
  TempFolder folder;
  const std::wstring answer =
      L"<summary><error><item><source>Auth</source><message>Wrong password</message></item></error><mail>" +
      Mail(L"m1", L"Lee") + L"</mail></summary>";
  const TSummaryOutcome error = ProcessSummaryAnswer(kUser, answer, folder.Path(), kEnglish);
  EXPECT_TRUE(error.m_bParsed);
  EXPECT_TRUE(error.m_bError);
  // The text is the account and the server's message; the source element does not appear in it.
  EXPECT_EQ(error.m_strErrorText, L"[kim@corp.example] Wrong password");
  EXPECT_TRUE(error.m_items.empty());
  EXPECT_EQ(error.m_nMailCount, 0);
  EXPECT_FALSE(folder.Exists("kim@corp.example_mail.txt"));
  // The answer itself is kept, as every answer is.
  EXPECT_TRUE(folder.Exists("Summary.xml"));

  // The mail was never recorded: the next good answer still announces it.
  const TSummaryOutcome next =
      ProcessSummaryAnswer(kUser, Summary(Mail(L"m1", L"Lee"), L"", L"", L""), folder.Path(), kEnglish);
  // This is the same m1 that came along with the error. Had its id been stored then, the list
  // would be empty here.
  ASSERT_EQ(next.m_items.size(), 1u);
  EXPECT_EQ(next.m_items[0].m_strText, L"[kim@corp.example]\nA new mail has arrived from Lee.");
}

// Only a structural error counts as not parsed. An answer that is cut short or has another root is
// parsed and simply yields no items, and none of the four cases is reported as a server error.
TEST(SummaryOutcome, UnreadableOrEmptyAnswersQueueNothing) {
  TempFolder folder;
  const struct {
    const wchar_t* m_pszAnswer;
    bool m_bParsed;
  } cases[] = {
      {L"</summary>", false},      // an end tag without its start: not XML to us
      {L"<summary><mail>", true},  // cut short: what arrived is read, and holds nothing
      {L"<answer>none</answer>", true},
      {L"<summary></summary>", true},
  };
  for (const auto& c : cases) {
    const TSummaryOutcome outcome = ProcessSummaryAnswer(kUser, c.m_pszAnswer, folder.Path(), kEnglish);
    EXPECT_EQ(outcome.m_bParsed, c.m_bParsed) << testing::PrintToString(std::wstring(c.m_pszAnswer));
    EXPECT_FALSE(outcome.m_bError);
    EXPECT_TRUE(outcome.m_items.empty());
    EXPECT_EQ(outcome.m_nMailCount + outcome.m_nAppointmentCount + outcome.m_nArticleCount + outcome.m_nApprovalCount,
              0);
  }
}

// The empty path means there is no place for history, so the second round cannot know the mail
// from the first and announces it again.
TEST(SummaryOutcome, WithoutADataFolderEveryAnswerIsNewAgain) {
  for (int round = 0; round < 2; ++round) {
    const TSummaryOutcome outcome =
        ProcessSummaryAnswer(kUser, Summary(Mail(L"m1", L"Lee"), L"", L"", L""), L"", kEnglish);
    ASSERT_EQ(outcome.m_items.size(), 1u) << round;
    EXPECT_EQ(outcome.m_items[0].m_strText, L"[kim@corp.example]\nA new mail has arrived from Lee.");
    EXPECT_EQ(outcome.m_nMailCount, 1);
  }
}

}  // namespace

namespace {

// The first entry wraps the joined parts, the second replaces it when all counts are zero, and the
// third goes between parts. Then each kind has a pair, for a count of one and for more.
const TTestFormats kEnglishTest = {
    L"Connected. %s.",
    L"Connected. Nothing new.",
    L", ",
    L"%d new mail",
    L"%d new mails",
    L"%d new appointment",
    L"%d new appointments",
    L"%d new article",
    L"%d new articles",
    L"%d new approval document",
    L"%d new approval documents",
};

// The Korean wording is the same for one and for several, but both entries of a pair must be
// filled, because the count decides which one is used.
const TTestFormats kKoreanTest = {
    L"연결되었습니다. %s.",
    L"연결되었습니다. 새 항목이 없습니다.",
    L", ",
    L"새 메일 %d개",
    L"새 메일 %d개",
    L"새 약속 %d개",
    L"새 약속 %d개",
    L"새 글 %d개",
    L"새 글 %d개",
    L"새 결재 문서 %d개",
    L"새 결재 문서 %d개",
};

// A connection test counts the lists of the answer (duplicates included: it is
// what the server lists); it has no folder to store anything in.
TEST(SummaryOutcome, AConnectionTestCountsWithoutStoringAnything) {
  struct Case {
    const char* what;
    std::wstring answer;
    std::wstring english, korean;
  };
  // A kind with a count of zero is left out along with its separator, as "only approvals" shows.
  // The first case counts 4 mails because m3 is listed twice.
  const Case cases[] = {
      {"every kind", kSecond, L"Connected. 4 new mails, 3 new appointments, 1 new article, 1 new approval document.",
       L"연결되었습니다. 새 메일 4개, 새 약속 3개, 새 글 1개, 새 결재 문서 1개."},
      {"one mail and one appointment", Summary(Mail(L"m1", L"Lee"), Appointment(L"a1", L"x"), L"", L""),
       L"Connected. 1 new mail, 1 new appointment.", L"연결되었습니다. 새 메일 1개, 새 약속 1개."},
      {"only approvals", Summary(L"", L"", L"", Approval(L"p1", L"a", L"b") + Approval(L"p2", L"c", L"d")),
       L"Connected. 2 new approval documents.", L"연결되었습니다. 새 결재 문서 2개."},
      {"nothing", Summary(L"", L"", L"", L""), L"Connected. Nothing new.", L"연결되었습니다. 새 항목이 없습니다."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TSummaryOutcome outcome = CountSummaryAnswer(kUser, c.answer);
    ASSERT_TRUE(outcome.m_bParsed);
    EXPECT_FALSE(outcome.m_bError);
    // Counting queues no notifications, even though the same answers would give some through
    // ProcessSummaryAnswer.
    EXPECT_TRUE(outcome.m_items.empty());
    // One outcome is put into words twice, so the language comes from the formats alone and not
    // from the counting.
    EXPECT_EQ(ConnectedText(outcome, kEnglishTest), c.english);
    EXPECT_EQ(ConnectedText(outcome, kKoreanTest), c.korean);
  }

  const TSummaryOutcome error = CountSummaryAnswer(
      kUser,
      L"<summary><error><item><source>GetSummary</source><message>The e-mail address or the password is "
      L"incorrect.</message></item></error></summary>");
  EXPECT_TRUE(error.m_bError);
  // Here the server's message stands by itself, without the account in brackets that
  // m_strErrorText carries.
  EXPECT_EQ(error.m_strMessage, L"The e-mail address or the password is incorrect.");
  // An end tag without its start is refused here just as it is by ProcessSummaryAnswer.
  EXPECT_FALSE(CountSummaryAnswer(kUser, L"</summary>").m_bParsed);
}

}  // namespace
