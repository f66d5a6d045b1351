// The recent notifications: their file read back exactly, cut or damaged,
// the bound, and the search.
#include "core/recent_notifications.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "core/notify_item.h"

namespace {

// All items share one server address, so a test that needs two accounts tells them apart by user
// alone. An item is not held unless the caller says so.
TRecentItem Item(int64_t time, int kind, const std::wstring& user, const std::wstring& word1,
                 const std::wstring& word2 = L"", bool held = false) {
  TRecentItem item;
  item.m_nTime = time;
  item.m_nKind = kind;
  item.m_bHeld = held;
  item.m_strUser = user;
  item.m_strURL = L"http://gw.corp.example";
  item.m_strWord1 = word1;
  item.m_strWord2 = word2;
  return item;
}

// Compares each field that Item sets. A field added to TRecentItem has to be added here too, or
// the round-trip tests would not notice its loss.
bool Same(const TRecentItem& a, const TRecentItem& b) {
  return a.m_nTime == b.m_nTime && a.m_nKind == b.m_nKind && a.m_bHeld == b.m_bHeld && a.m_strUser == b.m_strUser &&
         a.m_strURL == b.m_strURL && a.m_strWord1 == b.m_strWord1 && a.m_strWord2 == b.m_strWord2;
}

// Words of every shape the answers can carry.
std::vector<TRecentItem> Sample() {
  // Oldest first, with one item per kind, so the search test can name an item by its kind. The
  // tab, line break and backslash collide with the file's own separators and escape sign; the last
  // item holds a character outside the 16-bit range.
  return {
      Item(1'800'000'000, NOTIFY_MAIL, L"kim@corp.example", L"Lee Minho", L"Lunch\tat 12\nor 1"),
      Item(1'800'000'060, NOTIFY_APPOINTMENT, L"kim@corp.example", L"\uC608\uC0B0 \uD68C\uC758 (budget)"),
      Item(1'800'000'120, NOTIFY_ARTICLE, L"lee@corp.example", L"Notices\\", L"Choi", true),
      Item(1'800'000'180, NOTIFY_APPROVAL, L"lee@corp.example", L"Travel \U0001F600", L""),
  };
}

TEST(RecentNotifications, TheFileReadsBackExactly) {
  CRecentNotifications recent;
  for (TRecentItem& item : Sample()) recent.Add(item);
  CRecentNotifications read;
  ASSERT_TRUE(read.Deserialize(recent.Serialize()));
  // Stops the test on a short list, since the loop below indexes it by the sample's size.
  ASSERT_EQ(read.Items().size(), Sample().size());
  for (size_t i = 0; i < Sample().size(); ++i) EXPECT_TRUE(Same(read.Items()[i], Sample()[i])) << i;
}

// Cut at any byte, the file gives the items whose lines are whole, or none.
TEST(RecentNotifications, AFileCutAtEveryByteLoadsWhatItCan) {
  CRecentNotifications recent;
  for (TRecentItem& item : Sample()) recent.Add(item);
  const std::string bytes = recent.Serialize();
  // The bound is inclusive: cut 0 is the empty file and the last cut is the whole one.
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    CRecentNotifications read;
    const bool ok = read.Deserialize(std::string_view(bytes).substr(0, cut));
    // Counts the line breaks left in the cut text. The header owns one of them, so the whole
    // sample has 5 for its 4 items. This holds only because the line break inside a word is
    // written escaped.
    const size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.begin() + cut, '\n'));
    // A refusal is allowed only before the header's line break. The other way round, accepting a
    // cut header would make lines - 1 wrap to a huge number and fail the size check below.
    if (!ok) {
      EXPECT_EQ(lines, 0u) << "cut at " << cut << ": only a cut header is damaged";
      EXPECT_TRUE(read.Items().empty());
      continue;
    }
    ASSERT_EQ(read.Items().size(), lines - 1) << "cut at " << cut;
    for (size_t i = 0; i < read.Items().size(); ++i) EXPECT_TRUE(Same(read.Items()[i], Sample()[i]));
  }
}

TEST(RecentNotifications, ADamagedFileStartsEmptyAndIsKeptAsideOnce) {
  // A good line has seven fields parted by tabs: time, kind, held flag, user, address and two
  // words. Each entry after the first keeps the header and breaks one rule of that line.
  const char* damaged[] = {
      "something else\n",
      "DeVoviza recent notifications 1\n1800000000\t1\t0\tkim\n",                      // too few fields
      "DeVoviza recent notifications 1\nsoon\t1\t0\tkim\thttp://gw\ta\tb\n",           // no number
      "DeVoviza recent notifications 1\n1800000000\t9\t0\tkim\thttp://gw\ta\tb\n",     // no such kind
      "DeVoviza recent notifications 1\n1800000000\t1\t0\tkim\thttp://gw\ta\\x\tb\n",  // no such escape
      "DeVoviza recent notifications 1\n1800000000\t1\t0\tkim\thttp://gw\ta\tb\tc\n",  // too many
  };
  for (const char* bytes : damaged) {
    SCOPED_TRACE(bytes);
    TempFolder folder;
    folder.Write("recent.txt", bytes);
    // With this name already taken, the first Load must leave the older copy as it is.
    folder.Write("recent.txt.damaged", "an older one");
    CRecentNotifications recent;
    // Something is in the list beforehand, so the empty list after Load shows that a failed read
    // also clears what was in memory.
    recent.Add(Item(1, NOTIFY_MAIL, L"x@y", L"before"));
    EXPECT_FALSE(recent.Load(folder.Path() + L"\\recent.txt"));
    EXPECT_TRUE(recent.Items().empty());
    EXPECT_EQ(folder.Read("recent.txt.damaged"), "an older one");

    // Once the name is free, the second Load can move the file there. That works only if the first
    // Load left recent.txt in its place.
    std::filesystem::remove(folder.File("recent.txt.damaged"));
    EXPECT_FALSE(recent.Load(folder.Path() + L"\\recent.txt"));
    EXPECT_EQ(folder.Read("recent.txt.damaged"), bytes);
    EXPECT_FALSE(folder.Exists("recent.txt"));
    // The next start finds no file: an empty list, no complaint.
    EXPECT_TRUE(recent.Load(folder.Path() + L"\\recent.txt"));
  }
}

// Save goes through a second name, recent.txt.new, which is gone once it succeeds. Load must also
// cope with finding only that second name.
TEST(RecentNotifications, SavedByReplacingAndReadAfterAStopBetweenTheSteps) {
  TempFolder folder;
  const std::wstring path = folder.Path() + L"\\recent.txt";
  CRecentNotifications recent;
  for (TRecentItem& item : Sample()) recent.Add(item);
  ASSERT_TRUE(recent.Save(path));
  EXPECT_FALSE(folder.Exists("recent.txt.new"));
  CRecentNotifications read;
  ASSERT_TRUE(read.Load(path));
  EXPECT_EQ(read.Items().size(), Sample().size());
  // Stopped after the old file went and before the new one took its place.
  std::filesystem::rename(folder.File("recent.txt"), folder.File("recent.txt.new"));
  // Only recent.txt.new exists at this point, so all four items have to come from it.
  ASSERT_TRUE(read.Load(path));
  EXPECT_EQ(read.Items().size(), Sample().size());
}

TEST(RecentNotifications, TheNewestThousandWithinAMebibyteStay) {
  CRecentNotifications recent;
  // The times and words count from 0 to 1499. Dropping the oldest 500 leaves 500 to 1499, which is
  // the bound of 1000 items.
  for (int i = 0; i < 1500; ++i) recent.Add(Item(i, NOTIFY_MAIL, L"kim@corp.example", std::to_wstring(i)));
  ASSERT_EQ(recent.Items().size(), CRecentNotifications::kMaxItems);
  EXPECT_EQ(recent.Items().front().m_strWord1, L"500");
  EXPECT_EQ(recent.Items().back().m_strWord1, L"1499");

  // Each of these items takes a little over 3000 bytes, so 400 of them exceed the byte bound long
  // before the item bound matters.
  const std::wstring big(3000, L'x');
  for (int i = 0; i < 400; ++i) recent.Add(Item(i, NOTIFY_MAIL, L"kim@corp.example", big, std::to_wstring(i)));
  EXPECT_LE(recent.Serialize().size(), CRecentNotifications::kMaxBytes);
  // The lower limit shows that no more is dropped than needed: the room left over must be less
  // than about one big item.
  EXPECT_GT(recent.Serialize().size(), CRecentNotifications::kMaxBytes - 4000);
  EXPECT_EQ(recent.Items().back().m_strWord2, L"399");
}

TEST(RecentNotifications, SearchFindsEveryWordNewestFirst) {
  CRecentNotifications recent;
  for (TRecentItem& item : Sample()) recent.Add(item);
  struct Case {
    const wchar_t* query;
    std::vector<int> kinds;  // of the items found, in order
  } cases[] = {
      {L"", {NOTIFY_APPROVAL, NOTIFY_ARTICLE, NOTIFY_APPOINTMENT, NOTIFY_MAIL}},
      {L"LEE", {NOTIFY_APPROVAL, NOTIFY_ARTICLE, NOTIFY_MAIL}},  // an account, and a sender
      {L"lee minho", {NOTIFY_MAIL}},
      {L"  kim   lunch ", {NOTIFY_MAIL}},
      {L"\uD68C\uC758", {NOTIFY_APPOINTMENT}},
      {L"BUDGET", {NOTIFY_APPOINTMENT}},
      {L"notices choi", {NOTIFY_ARTICLE}},
      {L"nobody", {}},
  };
  // The words of a query may match in different fields: "kim lunch" finds the account in one and
  // the mail's second text in another. Case and extra spaces do not count, and an empty query
  // finds everything.
  for (const Case& c : cases) {
    std::vector<int> kinds;
    for (const TRecentItem* item : recent.Find(c.query)) kinds.push_back(item->m_nKind);
    EXPECT_EQ(kinds, c.kinds) << testing::PrintToString(std::wstring(c.query));
  }
}

TEST(RecentNotifications, HeldItemsAreDeliveredAndRemovedAccountsGo) {
  CRecentNotifications recent;
  recent.Add(Item(1, NOTIFY_MAIL, L"kim@corp.example", L"a", L"", true));
  recent.Add(Item(2, NOTIFY_MAIL, L"lee@corp.example", L"b", L"", true));
  // The account is written with other letter case and a trailing slash, and still has to match the
  // first item. The second item belongs to another user and stays held.
  recent.Delivered({L"KIM@corp.example", L"HTTP://gw.corp.example/"});
  EXPECT_FALSE(recent.Items()[0].m_bHeld);
  EXPECT_TRUE(recent.Items()[1].m_bHeld);
  recent.KeepAccounts({{L"lee@corp.example", L"http://gw.corp.example"}});
  ASSERT_EQ(recent.Items().size(), 1u);
  EXPECT_EQ(recent.Items()[0].m_strUser, L"lee@corp.example");
}

}  // namespace
