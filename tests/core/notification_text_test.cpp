// Notification and tooltip texts in both languages, from the formats of the
// program's string tables.
#include "core/notification_text.h"

#include <gtest/gtest.h>

#include "core/text.h"

using namespace notify_text;

namespace {

struct Formats {
  const wchar_t* mailCount;
  const wchar_t* mailOne;
  const wchar_t* appointmentCount;
  const wchar_t* appointmentOne;
  const wchar_t* articleCount;
  const wchar_t* articleOne;
  const wchar_t* approvalCount;
  const wchar_t* approvalOne;
  const wchar_t* summary;
  const wchar_t* title;
};

const Formats kEnglish = {
    L"[%s]\n%d mails have arrived.",
    L"[%s]\nA new mail has arrived from %s.",
    L"[%s]\n%d appointments exist.",
    L"[%s]\nNew appointment - '%s'",
    L"[%s]\n%d new articles exist.",
    L"[%s]\n'%s' - There is a new article written by '%s.",
    L"[%s]\n%d new approval documents have arrived.",
    L"[%s]\nFrom '%s' - A new approval document '%s' has arrived.",
    L"[%s]\nNew approval: %d\nNew mail: %d\nNew appointment: %d\nNew article %d",
    L"Veltaro7 Notifier",
};

const Formats kKorean = {
    L"[%s]\n%d개의 새 메일이 도착했습니다.",
    L"[%s]\n%s로부터 새 메일이 도착했습니다.",
    L"[%s]\n%d개의 약속이 있습니다.",
    L"[%s]\n새 약속 '%s'가 있습니다.",
    L"[%s]\n%d개의 새 글이 있습니다.",
    L"[%s]\n'%s'에 '%s'가 작성한 새 글이 있습니다.",
    L"[%s]\n%d개의 새 결재 문서가 있습니다.",
    L"[%s]\n'%s'가 기안한 새 결재 문서 '%s'가 있습니다.",
    L"[%s]\n새 결재 %d개\n새 메일 %d 개\n새 약속 %d 개\n새 글 %d 개",
    L"벨타로7 알리미",
};

const std::wstring kUser = L"kim@corp.example";

struct KindCase {
  const char* name;
  const Formats* formats;
  int kind;  // 1 mail, 2 appointment, 3 article, 4 approval
  int newCount;
  const wchar_t* field1;
  const wchar_t* field2;
  const wchar_t* expected;
};

const KindCase kKindCases[] = {
    {"en mail, one", &kEnglish, 1, 1, L"Lee <lee@corp.example>", L"",
     L"[kim@corp.example]\nA new mail has arrived from Lee <lee@corp.example>."},
    {"en mail, three", &kEnglish, 1, 3, L"", L"", L"[kim@corp.example]\n3 mails have arrived."},
    {"en appointment, one", &kEnglish, 2, 1, L"Budget review", L"",
     L"[kim@corp.example]\nNew appointment - 'Budget review'"},
    {"en appointment, two", &kEnglish, 2, 2, L"", L"", L"[kim@corp.example]\n2 appointments exist."},
    {"en article, one: board, then writer", &kEnglish, 3, 1, L"Notices", L"Park",
     L"[kim@corp.example]\n'Notices' - There is a new article written by 'Park."},
    {"en article, twelve", &kEnglish, 3, 12, L"", L"", L"[kim@corp.example]\n12 new articles exist."},
    {"en approval, one: drafter, then subject", &kEnglish, 4, 1, L"Choi", L"Travel expenses",
     L"[kim@corp.example]\nFrom 'Choi' - A new approval document 'Travel expenses' has arrived."},
    {"en approval, two", &kEnglish, 4, 2, L"", L"", L"[kim@corp.example]\n2 new approval documents have arrived."},
    {"ko mail, one", &kKorean, 1, 1, L"이영희", L"", L"[kim@corp.example]\n이영희로부터 새 메일이 도착했습니다."},
    {"ko mail, three", &kKorean, 1, 3, L"", L"", L"[kim@corp.example]\n3개의 새 메일이 도착했습니다."},
    {"ko appointment, one", &kKorean, 2, 1, L"주간 회의", L"", L"[kim@corp.example]\n새 약속 '주간 회의'가 있습니다."},
    {"ko appointment, two", &kKorean, 2, 2, L"", L"", L"[kim@corp.example]\n2개의 약속이 있습니다."},
    {"ko article, one", &kKorean, 3, 1, L"공지사항", L"박철수",
     L"[kim@corp.example]\n'공지사항'에 '박철수'가 작성한 새 글이 있습니다."},
    {"ko article, five", &kKorean, 3, 5, L"", L"", L"[kim@corp.example]\n5개의 새 글이 있습니다."},
    {"ko approval, one", &kKorean, 4, 1, L"최민수", L"출장비 정산",
     L"[kim@corp.example]\n'최민수'가 기안한 새 결재 문서 '출장비 정산'가 있습니다."},
    {"ko approval, two", &kKorean, 4, 2, L"", L"", L"[kim@corp.example]\n2개의 새 결재 문서가 있습니다."},
};

TEST(NotificationText, OneNewItemNamesItTwoOrMoreGiveTheirNumber) {
  for (const auto& c : kKindCases) {
    const Formats& f = *c.formats;
    const wchar_t* count[] = {f.mailCount, f.appointmentCount, f.articleCount, f.approvalCount};
    const wchar_t* one[] = {f.mailOne, f.appointmentOne, f.articleOne, f.approvalOne};
    EXPECT_EQ(Compose(c.newCount, kUser, count[c.kind - 1], one[c.kind - 1], c.field1, c.field2), c.expected) << c.name;
  }
}

TEST(NotificationText, FieldsAreShownAsTheyAreNeverReadAsFormats) {
  // Server texts with printf directives must come out literally.
  EXPECT_EQ(Compose(1, L"a%sb@x", kEnglish.mailCount, kEnglish.mailOne, L"100% %d %s %n"),
            L"[a%sb@x]\nA new mail has arrived from 100% %d %s %n.");
  EXPECT_EQ(Compose(1, kUser, kEnglish.articleCount, kEnglish.articleOne, L"%s", L"%s"),
            L"[kim@corp.example]\n'%s' - There is a new article written by '%s.");
  // Characters beyond the basic plane survive (surrogate pairs on Windows).
  EXPECT_EQ(Compose(1, kUser, kEnglish.mailCount, kEnglish.mailOne, L"\U0001F600"),
            L"[kim@corp.example]\nA new mail has arrived from \U0001F600.");
}

TEST(NotificationText, SummaryListsApprovalMailAppointmentArticleInThatOrder) {
  const Counts counts{/*mail*/ 3, /*appointment*/ 0, /*article*/ 12, /*approval*/ 1};
  EXPECT_EQ(Summary(kEnglish.summary, kUser, counts),
            L"[kim@corp.example]\nNew approval: 1\nNew mail: 3\nNew appointment: 0\nNew article 12");
  EXPECT_EQ(Summary(kKorean.summary, kUser, counts),
            L"[kim@corp.example]\n새 결재 1개\n새 메일 3 개\n새 약속 0 개\n새 글 12 개");
}

TEST(NotificationText, TooltipIsTheTitleUnlessSomeCountIsPositive) {
  struct Case {
    Counts counts;
    bool title;
  } cases[] = {
      {{0, 0, 0, 0}, true},  {{-1, 0, -5, 0}, true}, {{1, 0, 0, 0}, false},
      {{0, 1, 0, 0}, false}, {{0, 0, 1, 0}, false},  {{0, 0, 0, 1}, false},
  };
  for (const Formats* f : {&kEnglish, &kKorean}) {
    for (const auto& c : cases) {
      const std::wstring tip = Tooltip(f->summary, f->title, kUser, c.counts);
      EXPECT_EQ(tip, c.title ? std::wstring(f->title) : Summary(f->summary, kUser, c.counts))
          << c.counts.mail << c.counts.appointment << c.counts.article << c.counts.approval;
    }
  }
}

TEST(NotificationText, ErrorTextNamesTheAccount) {
  EXPECT_EQ(ErrorText(kUser, L"Invalid password."), L"[kim@corp.example] Invalid password.");
  EXPECT_EQ(ErrorText(kUser, L"50% %s"), L"[kim@corp.example] 50% %s");
}

}  // namespace
