// Notification and tooltip texts in both languages, composed from the formats
// of the program's own string tables (src/res) and compared with literal texts.
#include "core/notification_text.h"

#include <gtest/gtest.h>

#include "common/res_text.h"
#include "core/text.h"
#include "res/resource.h"

using namespace notify_text;

namespace {

// One language's formats, read from the program's string table.
struct Formats {
  std::wstring mailCount, mailOne, appointmentCount, appointmentOne, articleCount, articleOne, approvalCount,
      approvalOne, summary, title;
};

Formats Load(const std::string& language) {
  auto text = [&](unsigned id) { return restext::String(language, id); };
  return {text(IDS_MAIL_COUNT),    text(IDS_MAIL_ONE),    text(IDS_APPOINTMENT_COUNT), text(IDS_APPOINTMENT_ONE),
          text(IDS_ARTICLE_COUNT), text(IDS_ARTICLE_ONE), text(IDS_APPROVAL_COUNT),    text(IDS_APPROVAL_ONE),
          text(IDS_SUMMARY_TEXT),  text(IDS_APP_TITLE)};
}

// Read once, on first use: a missing file fails the test that needs it.
const Formats& FormatsOf(const std::string& language) {
  static const Formats english = Load("en");
  static const Formats korean = Load("ko");
  return language == "ko" ? korean : english;
}

const std::wstring kUser = L"kim@corp.example";

struct KindCase {
  const char* name;
  const char* language;
  int kind;  // 1 mail, 2 appointment, 3 article, 4 approval
  int newCount;
  const wchar_t* field1;
  const wchar_t* field2;
  const wchar_t* expected;
};

const KindCase kKindCases[] = {
    {"en mail, one", "en", 1, 1, L"Lee <lee@corp.example>", L"",
     L"[kim@corp.example]\nA new mail has arrived from Lee <lee@corp.example>."},
    {"en mail, three", "en", 1, 3, L"", L"", L"[kim@corp.example]\n3 mails have arrived."},
    {"en appointment, one", "en", 2, 1, L"Budget review", L"",
     L"[kim@corp.example]\nNew appointment - 'Budget review'"},
    {"en appointment, two", "en", 2, 2, L"", L"", L"[kim@corp.example]\n2 appointments exist."},
    {"en article, one: board, then writer", "en", 3, 1, L"Notices", L"Park",
     L"[kim@corp.example]\n'Notices' - There is a new article written by 'Park."},
    {"en article, twelve", "en", 3, 12, L"", L"", L"[kim@corp.example]\n12 new articles exist."},
    {"en approval, one: drafter, then subject", "en", 4, 1, L"Choi", L"Travel expenses",
     L"[kim@corp.example]\nFrom 'Choi' - A new approval document 'Travel expenses' has arrived."},
    {"en approval, two", "en", 4, 2, L"", L"", L"[kim@corp.example]\n2 new approval documents have arrived."},
    {"ko mail, one", "ko", 1, 1, L"이영희", L"", L"[kim@corp.example]\n이영희로부터 새 메일이 도착했습니다."},
    {"ko mail, three", "ko", 1, 3, L"", L"", L"[kim@corp.example]\n3개의 새 메일이 도착했습니다."},
    {"ko appointment, one", "ko", 2, 1, L"주간 회의", L"", L"[kim@corp.example]\n새 약속 '주간 회의'가 있습니다."},
    {"ko appointment, two", "ko", 2, 2, L"", L"", L"[kim@corp.example]\n2개의 약속이 있습니다."},
    {"ko article, one", "ko", 3, 1, L"공지사항", L"박철수",
     L"[kim@corp.example]\n'공지사항'에 '박철수'가 작성한 새 글이 있습니다."},
    {"ko article, five", "ko", 3, 5, L"", L"", L"[kim@corp.example]\n5개의 새 글이 있습니다."},
    {"ko approval, one", "ko", 4, 1, L"최민수", L"출장비 정산",
     L"[kim@corp.example]\n'최민수'가 기안한 새 결재 문서 '출장비 정산'가 있습니다."},
    {"ko approval, two", "ko", 4, 2, L"", L"", L"[kim@corp.example]\n2개의 새 결재 문서가 있습니다."},
};

TEST(NotificationText, OneNewItemNamesItTwoOrMoreGiveTheirNumber) {
  for (const auto& c : kKindCases) {
    const Formats& f = FormatsOf(c.language);
    const std::wstring* count[] = {&f.mailCount, &f.appointmentCount, &f.articleCount, &f.approvalCount};
    const std::wstring* one[] = {&f.mailOne, &f.appointmentOne, &f.articleOne, &f.approvalOne};
    EXPECT_EQ(Compose(c.newCount, kUser, *count[c.kind - 1], *one[c.kind - 1], c.field1, c.field2), c.expected)
        << c.name;
  }
}

TEST(NotificationText, FieldsAreShownAsTheyAreNeverReadAsFormats) {
  // Server texts with printf directives must come out literally.
  EXPECT_EQ(Compose(1, L"a%sb@x", FormatsOf("en").mailCount, FormatsOf("en").mailOne, L"100% %d %s %n"),
            L"[a%sb@x]\nA new mail has arrived from 100% %d %s %n.");
  EXPECT_EQ(Compose(1, kUser, FormatsOf("en").articleCount, FormatsOf("en").articleOne, L"%s", L"%s"),
            L"[kim@corp.example]\n'%s' - There is a new article written by '%s.");
  // Characters beyond the basic plane survive (surrogate pairs on Windows).
  EXPECT_EQ(Compose(1, kUser, FormatsOf("en").mailCount, FormatsOf("en").mailOne, L"\U0001F600"),
            L"[kim@corp.example]\nA new mail has arrived from \U0001F600.");
}

TEST(NotificationText, SummaryListsApprovalMailAppointmentArticleInThatOrder) {
  const Counts counts{/*mail*/ 3, /*appointment*/ 0, /*article*/ 12, /*approval*/ 1};
  EXPECT_EQ(Summary(FormatsOf("en").summary, kUser, counts),
            L"[kim@corp.example]\nNew approval: 1\nNew mail: 3\nNew appointment: 0\nNew article 12");
  EXPECT_EQ(Summary(FormatsOf("ko").summary, kUser, counts),
            L"[kim@corp.example]\n새 결재 1개\n새 메일 3 개\n새 약속 0 개\n새 글 12 개");
}

TEST(NotificationText, TooltipIsTheTitleUnlessSomeCountIsPositive) {
  struct Case {
    Counts counts;  // mail, appointment, article, approval
    const wchar_t* english;
    const wchar_t* korean;
  } cases[] = {
      {{0, 0, 0, 0}, L"Veltaro7 Notifier", L"벨타로7 알리미"},
      {{-1, 0, -5, 0}, L"Veltaro7 Notifier", L"벨타로7 알리미"},
      {{1, 0, 0, 0},
       L"[kim@corp.example]\nNew approval: 0\nNew mail: 1\nNew appointment: 0\nNew article 0",
       L"[kim@corp.example]\n새 결재 0개\n새 메일 1 개\n새 약속 0 개\n새 글 0 개"},
      {{0, 1, 0, 0},
       L"[kim@corp.example]\nNew approval: 0\nNew mail: 0\nNew appointment: 1\nNew article 0",
       L"[kim@corp.example]\n새 결재 0개\n새 메일 0 개\n새 약속 1 개\n새 글 0 개"},
      {{0, 0, 1, 0},
       L"[kim@corp.example]\nNew approval: 0\nNew mail: 0\nNew appointment: 0\nNew article 1",
       L"[kim@corp.example]\n새 결재 0개\n새 메일 0 개\n새 약속 0 개\n새 글 1 개"},
      {{0, 0, 0, 1},
       L"[kim@corp.example]\nNew approval: 1\nNew mail: 0\nNew appointment: 0\nNew article 0",
       L"[kim@corp.example]\n새 결재 1개\n새 메일 0 개\n새 약속 0 개\n새 글 0 개"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.counts.mail << c.counts.appointment << c.counts.article << c.counts.approval);
    const Formats& en = FormatsOf("en");
    const Formats& ko = FormatsOf("ko");
    EXPECT_EQ(Tooltip(en.summary, en.title, kUser, c.counts), c.english);
    EXPECT_EQ(Tooltip(ko.summary, ko.title, kUser, c.counts), c.korean);
  }
}

TEST(NotificationText, ErrorTextNamesTheAccount) {
  EXPECT_EQ(ErrorText(kUser, L"Invalid password."), L"[kim@corp.example] Invalid password.");
  EXPECT_EQ(ErrorText(kUser, L"50% %s"), L"[kim@corp.example] 50% %s");
}

// The tooltip in whole lines within the shell's 127 characters: lines go
// from the end; only a first line too long alone is cut, after a word.
TEST(NotificationText, TheTooltipKeepsWholeLines) {
  const std::wstring failing = L"kim@corp.example: not connected since 10:32, the server did not answer.";
  const std::wstring counts = L"[kim@corp.example]\nNew approval: 0\nNew mail: 12\nNew appointment: 3\nNew article 0";
  struct Case {
    std::wstring tip;
    size_t limit;
    std::wstring expected;
  } cases[] = {
      {counts, 127, counts},
      {failing + L"\n" + counts, 127, failing + L"\n[kim@corp.example]\nNew approval: 0\nNew mail: 12"},
      {failing + L"\n" + counts, 71, failing},
      {failing + L"\n" + counts, 60, failing.substr(0, 59) + L"\x2026"},  // "... the server did" after a word
      {L"abcdefghij\nk", 5, L"abcd\x2026"},                               // one word: cut where it must
      {L"\uD55C\uAD6D\uC5B4 \uD55C\uAD6D\uC5B4 \uD55C\uAD6D\uC5B4", 8, L"\uD55C\uAD6D\uC5B4 \uD55C\uAD6D\uC5B4\x2026"},
  };
  for (const Case& c : cases) {
    const std::wstring cut = notify_text::WholeLines(c.tip, c.limit);
    EXPECT_EQ(cut, c.expected) << c.limit;
    EXPECT_LE(cut.size(), c.limit);
  }
}

}  // namespace
