// The rule for new entries and the history files behind it: each item is
// announced once per kind and account, and the files read back exactly.
#include "core/notified_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "core/text.h"

namespace {

using Mails = std::list<CXmlResult::CMailInfo>;

Mails MakeMails(const std::vector<std::wstring>& ids) {
  Mails mails;
  for (const auto& id : ids) mails.push_back(CXmlResult::CMailInfo{id, L"from", L"subject"});
  return mails;
}

std::vector<int> Flags(const Mails& mails) {
  std::vector<int> flags;
  for (const auto& m : mails) flags.push_back(m.m_bNew);
  return flags;
}

const std::wstring kUser = L"kim@example.com";

TEST(NotifiedHistory, AnnouncesEachMailOnce) {
  TempFolder folder;
  const std::string file = "kim@example.com_mail.txt";
  CNotifiedHistory history(folder.Path(), kUser);
  struct Step {
    const char* what;
    std::string before;  // the file is set to this first unless it is "keep"
    std::vector<std::wstring> ids;
    std::vector<int> flags;
    int newCount;
    std::string after;
  } steps[] = {
      {"first summary, no file", "", {L"318", L"77", L"5"}, {1, 1, 1}, 3, "318\r\n77\r\n5\r\n"},
      // The file is reordered and extended by hand: it must stay as it is.
      {"the same three again",
       "5\r\n318\r\nold\r\n77\r\n",
       {L"318", L"77", L"5"},
       {0, 0, 0},
       0,
       "5\r\n318\r\nold\r\n77\r\n"},
      {"two of them and one new", "keep", {L"77", L"900", L"318"}, {0, 1, 0}, 1, "77\r\n900\r\n318\r\n"},
      {"an empty list touches nothing", "keep", {}, {}, 0, "77\r\n900\r\n318\r\n"},
      {"case matters", "keep", {L"77", L"A1"}, {0, 1}, 1, "77\r\nA1\r\n"},
      {"", "keep", {L"a1"}, {1}, 1, "a1\r\n"},
      {"duplicates are each new and each written", "keep", {L"x", L"x", L"a1"}, {1, 1, 0}, 2, "x\r\nx\r\na1\r\n"},
      {"a last line without its line end", "p\r\nq", {L"p", L"q"}, {0, 0}, 0, "p\r\nq"},
      {"an empty line is an empty identifier", "\r\nz\r\n", {L"", L"z"}, {0, 0}, 0, "\r\nz\r\n"},
      {"only CR before LF ends a line", "r\r\r\ns\rt\r\n", {L"r\r", L"s\rt"}, {0, 0}, 0, "r\r\r\ns\rt\r\n"},
  };
  for (const auto& s : steps) {
    if (std::string(s.before) != "keep") {
      if (s.before.empty())
        std::filesystem::remove(folder.File(file));
      else
        folder.Write(file, s.before);
    }
    Mails mails = MakeMails(s.ids);
    const CNotifiedHistory::TKindResult result = history.CollectMail(mails);
    EXPECT_EQ(result.m_nNew, s.newCount) << s.what;
    EXPECT_EQ(result.m_nTotal, static_cast<int>(s.ids.size())) << s.what;
    EXPECT_EQ(Flags(mails), s.flags) << s.what;
    EXPECT_EQ(folder.Read(file), s.after) << s.what;
  }
}

TEST(NotifiedHistory, KeepsKindsAndAccountsApart) {
  TempFolder folder;
  CNotifiedHistory kim(folder.Path(), kUser);
  CNotifiedHistory lee(folder.Path(), L"lee@example.com");

  std::list<CXmlResult::CMailInfo> mails{{L"12:345", L"", L""}};
  std::list<CXmlResult::CAppointmentInfo> appointments{{L"12:345", L""}};
  std::list<CXmlResult::CBoardArticleInfo> board{{L"12:345", L"Notices", L"Lee"}};
  std::list<CXmlResult::CApprovalInfo> approval{{L"12:345", L"", L""}};
  EXPECT_EQ(kim.CollectMail(mails).m_nNew, 1);
  EXPECT_EQ(kim.CollectAppointments(appointments).m_nNew, 1);
  EXPECT_EQ(kim.CollectBoard(board).m_nNew, 1);
  EXPECT_EQ(kim.CollectApproval(approval).m_nNew, 1);
  for (const char* kind : {"mail", "appointment", "board", "approval"}) {
    EXPECT_EQ(folder.Read(std::string("kim@example.com_") + kind + ".txt"), "12:345\r\n") << kind;
  }
  std::list<CXmlResult::CBoardArticleInfo> again{{L"12:345", L"", L""}};
  EXPECT_EQ(kim.CollectBoard(again).m_nNew, 0);
  EXPECT_EQ(again.front().m_bNew, 0);
  EXPECT_EQ(lee.CollectBoard(again).m_nNew, 1);
  EXPECT_TRUE(folder.Exists("lee@example.com_board.txt"));
}

TEST(NotifiedHistory, AnnouncesAgainWhenTheFileCannotBeWritten) {
  TempFolder folder;
  CNotifiedHistory history(folder.Path() + L"\\missing", kUser);
  for (int check = 0; check < 2; ++check) {
    Mails mails = MakeMails({L"1", L"2"});
    EXPECT_EQ(history.CollectMail(mails).m_nNew, 2);
  }
  CNotifiedHistory noFolder(L"", kUser);
  EXPECT_EQ(noFolder.m_strMailPath, L"");
  Mails mails = MakeMails({L"1"});
  EXPECT_EQ(noFolder.CollectMail(mails).m_nNew, 1);
}

// Every e-mail gets files of its own inside the data folder, announced once;
// e-mails that make a usable file name keep the name they always had.
TEST(NotifiedHistory, FileNamesFromAnyEmailStayInTheDataFolder) {
  struct Case {
    std::wstring user;
    std::wstring stem;  // the file name before "_mail.txt"
  } cases[] = {
      {L"kim@example.com", L"kim@example.com"},
      {L"", L""},
      {L"a..b@example.com", L"a..b@example.com"},
      {L"..", L".."},
      {L"%41 (kim)@example.com", L"%2541 (kim)@example.com"},
      {L"console.kim@example.com", L"console.kim@example.com"},
      {L"\uAE40@example.com", L"\uAE40@example.com"},
      {L"..\\..\\evil", L"..%5C..%5Cevil"},
      {L"../evil", L"..%2Fevil"},
      {L"kim:lee@example.com", L"kim%3Alee@example.com"},
      {L"*?\"<>|", L"%2A%3F%22%3C%3E%7C"},
      {L"C:\\kim", L"C%3A%5Ckim"},
      {L"tab\there", L"tab%09here"},
      {L"nul.kim@example.com", L"%6Eul.kim@example.com"},
      {L"COM1.lee@example.com", L"%43OM1.lee@example.com"},
      {L"aux .x@example.com", L"%61ux .x@example.com"},
  };
  for (const Case& c : cases) {
    const std::string what = text::WideToUtf8(c.user);
    TempFolder folder;
    std::filesystem::create_directories(folder.File("outer/data"));
    const std::wstring data = folder.Path() + L"\\outer\\data";
    CNotifiedHistory history(data, c.user);
    EXPECT_EQ(history.m_strMailPath, data + L"\\" + c.stem + L"_mail.txt") << what;
    EXPECT_EQ(history.m_strApprovalPath, data + L"\\" + c.stem + L"_approval.txt") << what;
    for (int check = 0; check < 2; ++check) {
      Mails mails = MakeMails({L"318"});
      EXPECT_EQ(history.CollectMail(mails).m_nNew, check == 0 ? 1 : 0) << what << ", check " << check;
    }
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.File(""))) {
      const std::u8string relative = std::filesystem::relative(entry.path(), folder.File("")).generic_u8string();
      written.insert(std::string(relative.begin(), relative.end()));
    }
    const std::set<std::string> expected{"outer", "outer/data", "outer/data/" + text::WideToUtf8(c.stem) + "_mail.txt"};
    EXPECT_EQ(written, expected) << what;
  }
}

TEST(NotifiedHistory, StoresEveryIdentifierSoThatItReadsBackExactly) {
  const std::list<std::wstring> ids{
      L"",
      L"plain",
      L"caf\u00e9",
      L"\u00ff",
      L"\uAC00\uB098",
      L"\tAC00",
      L"\t",
      text::FromUtf16(u"\U0001F600"),
      L"a\nb",
      L"a\r",
      L"\r",
      L"x\ry",
      L"\u00ff\u0100",
      L"mid\tdle",
      L"\u0000z",
  };
  std::list<std::wstring> back;
  CNotifiedHistory::Deserialize(CNotifiedHistory::Serialize(ids), back);
  EXPECT_EQ(back, ids);

  TempFolder folder;
  const std::wstring path = folder.Path() + L"\\ids.txt";
  CNotifiedHistory::SaveList(path, ids);
  std::list<std::wstring> loaded{L"kept"};
  CNotifiedHistory::LoadList(path, loaded);
  loaded.pop_front();
  EXPECT_EQ(loaded, ids);
}

TEST(NotifiedHistory, WritesCharactersUpToFFAsSingleBytes) {
  struct Case {
    std::wstring id;
    std::string line;
  } cases[] = {
      {L"318", "318\r\n"},
      {L"12:345", "12:345\r\n"},
      {L"caf\u00e9 \u00ff", "caf\xE9 \xFF\r\n"},
      {L"mid\tdle", "mid\tdle\r\n"},
      {L"", "\r\n"},
      // What one byte per character cannot carry: a tab, then UTF-16 code units in hex.
      {L"\uAC00"
       L"1",
       "\tAC000031\r\n"},
      {text::FromUtf16(u"\U0001F600"), "\tD83DDE00\r\n"},
      {L"a\nb", "\t0061000A0062\r\n"},
      {L"\tx", "\t00090078\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(CNotifiedHistory::Serialize({c.id}), c.line) << c.line;
}

TEST(NotifiedHistory, WideIdentifiersAreNotAnnouncedAgain) {
  TempFolder folder;
  CNotifiedHistory history(folder.Path(), L"\uAE40@example.com");
  // A Latin-1 identifier spelling the stored form of a wide one stays apart from it.
  const std::vector<std::wstring> ids{L"\uBCA8\uD0C0\uB85C-7", L"\tBCA8D0C0B85C002D0037", L"caf\u00e9"};
  Mails first = MakeMails(ids);
  EXPECT_EQ(history.CollectMail(first).m_nNew, 3);
  Mails second = MakeMails(ids);
  EXPECT_EQ(history.CollectMail(second).m_nNew, 0);
  // Each replaces the file by itself alone, and the other is then new again.
  CNotifiedHistory other(folder.Path(), L"other");
  for (int round = 0; round < 2; ++round) {
    for (const std::wstring& id : {ids[0], ids[1]}) {
      Mails one = MakeMails({id});
      EXPECT_EQ(other.CollectMail(one).m_nNew, 1) << round;
    }
  }
}

// One e-mail at two servers: each account's files, so neither finds the
// other's identifiers new at every check.
TEST(NotifiedHistory, OneEmailAtTwoServersIsAnnouncedOnceEach) {
  TempFolder folder;
  CNotifiedHistory here(folder.Path(), kUser);
  CNotifiedHistory there(folder.Path(), kUser, L"HTTPS://GW2.example.com:8443/");
  EXPECT_NE(here.m_strMailPath, there.m_strMailPath);
  struct Round {
    std::vector<std::wstring> hereIds, thereIds;
    int hereNew, thereNew;
  } rounds[] = {
      {{L"1", L"2"}, {L"900"}, 2, 1},
      {{L"1", L"2"}, {L"900"}, 0, 0},
      {{L"1", L"2"}, {L"900"}, 0, 0},
      {{L"3", L"1", L"2"}, {L"900"}, 1, 0},
  };
  for (const Round& r : rounds) {
    Mails hereMails = MakeMails(r.hereIds), thereMails = MakeMails(r.thereIds);
    EXPECT_EQ(here.CollectMail(hereMails).m_nNew, r.hereNew);
    EXPECT_EQ(there.CollectMail(thereMails).m_nNew, r.thereNew);
  }
  EXPECT_EQ(folder.Read("kim@example.com_mail.txt"), "3\r\n1\r\n2\r\n");
  EXPECT_EQ(folder.Read("kim@example.com%~https%3A%2F%2Fgw2.example.com%3A8443_mail.txt"), "900\r\n");
}

// Every account's stem is its own: no two e-mails, and no e-mail and an
// e-mail with an address, give the same name.
TEST(NotifiedHistory, StemsMapOneToOneToAccounts) {
  struct Case {
    std::wstring user, address, stem;
  } cases[] = {
      {L"a/b@x", L"", L"a%2Fb@x"},
      {L"a%2Fb@x", L"", L"a%252Fb@x"},
      {L"a@x", L"http://gw", L"a@x%~http%3A%2F%2Fgw"},
      {L"a@x%~http%3A%2F%2Fgw", L"", L"a@x%25~http%253A%252F%252Fgw"},
      {L"a@x", L"gw:80/", L"a@x%~http%3A%2F%2Fgw"},
      {L"a@x", L"https://gw", L"a@x%~https%3A%2F%2Fgw"},
      {L"a@x", L"http://gw/p%20q", L"a@x%~http%3A%2F%2Fgw%2Fp%2520q"},
  };
  std::set<std::wstring> stems;
  for (const Case& c : cases) {
    EXPECT_EQ(CNotifiedHistory::FileStem(c.user, c.address), c.stem) << text::WideToUtf8(c.user);
    stems.insert(CNotifiedHistory::FileStem(c.user, c.address));
  }
  EXPECT_EQ(stems.size(), std::size(cases) - 1);  // "gw:80/" is "http://gw"
}

// An e-mail with "%" had files under the unescaped name: they still count,
// and give way to the new name once it is written.
TEST(NotifiedHistory, NamesOlderVersionsWroteStillLoad) {
  TempFolder folder;
  folder.Write("50%off@x_mail.txt", "m1\r\n");
  folder.Write("plain@x_mail.txt", "p1\r\n");
  CNotifiedHistory percent(folder.Path(), L"50%off@x");
  CNotifiedHistory plain(folder.Path(), L"plain@x");
  Mails known = MakeMails({L"m1"});
  EXPECT_EQ(percent.CollectMail(known).m_nNew, 0);
  EXPECT_TRUE(folder.Exists("50%off@x_mail.txt"));
  Mails more = MakeMails({L"m1", L"m2"});
  EXPECT_EQ(percent.CollectMail(more).m_nNew, 1);
  EXPECT_EQ(folder.Read("50%25off@x_mail.txt"), "m1\r\nm2\r\n");
  EXPECT_FALSE(folder.Exists("50%off@x_mail.txt"));
  Mails again = MakeMails({L"m1", L"m2"});
  EXPECT_EQ(percent.CollectMail(again).m_nNew, 0);
  Mails plainMails = MakeMails({L"p1"});
  EXPECT_EQ(plain.CollectMail(plainMails).m_nNew, 0);
  EXPECT_EQ(plain.m_strLegacyMailPath, L"");
}

}  // namespace
