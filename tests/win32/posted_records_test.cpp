// The table of records that travel in a posted lParam: a receiver gets back
// exactly what was posted through it, once, and nothing for a number that
// another process could have made up.
#include "win32/posted_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// These tests post records through a table to a message-only window of the same thread, then read
// the lParam straight from the queue, so no message loop runs. That number is the key: Find looks
// at the record under it, Take removes the record and hands it back. Ownership follows the
// message, leaving the caller when Post succeeds and staying with it when Post fails.
constexpr UINT kMessage = WM_APP + 40;

struct TRecord {
  std::wstring m_strText;
};

// A message-only window of this thread and the lParam of its next kMessage.
class Receiver {
 public:
  Receiver() { m_hWnd = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }
  ~Receiver() { ::DestroyWindow(m_hWnd); }
  HWND Window() const { return m_hWnd; }
  // Doesn't wait: the post came from this thread, so the message is already queued. An empty queue
  // gives -1, not 0, because 0 is what a null record posts.
  LPARAM Next() {
    MSG msg;
    return ::PeekMessageW(&msg, m_hWnd, kMessage, kMessage, PM_REMOVE) ? msg.lParam : -1;
  }

 private:
  HWND m_hWnd = nullptr;
};

TEST(PostedRecords, TheReceiverTakesWhatWasPostedOnce) {
  win32::CPostedRecords<TRecord> table;
  Receiver receiver;
  auto record = std::make_unique<TRecord>(TRecord{L"answer"});
  // Kept for comparison only, and read before Post, which leaves the pointer null on success.
  const TRecord* sent = record.get();
  ASSERT_TRUE(table.Post(receiver.Window(), kMessage, 0, record));
  EXPECT_EQ(record, nullptr) << "the message carries it now";
  const LPARAM lParam = receiver.Next();
  EXPECT_EQ(table.Find(lParam), sent);
  std::unique_ptr<TRecord> taken = table.Take(lParam);
  ASSERT_EQ(taken.get(), sent);
  EXPECT_EQ(taken->m_strText, L"answer");
  EXPECT_EQ(table.Take(lParam), nullptr) << "a second message with the same number";
  EXPECT_EQ(table.Find(lParam), nullptr);
}

TEST(PostedRecords, NumbersItNeverPostedAreIgnored) {
  win32::CPostedRecords<TRecord> table;
  win32::CPostedRecords<TRecord> other;
  Receiver receiver;
  auto posted = std::make_unique<TRecord>();
  const LPARAM postedByOther = reinterpret_cast<LPARAM>(posted.get());
  ASSERT_TRUE(other.Post(receiver.Window(), kMessage, 0, posted));
  TRecord onTheStack;
  auto notPosted = std::make_unique<TRecord>();
  // The last three are addresses of real TRecord objects, so a check for readable memory would
  // accept them. They are refused only if the table compares the number with its own records in
  // flight.
  const LPARAM forged[] = {0,
                           1,
                           0x7FFF0000,
                           static_cast<LPARAM>(0xDEADBEEFDEADBEEFull),
                           -1,
                           reinterpret_cast<LPARAM>(&onTheStack),
                           reinterpret_cast<LPARAM>(notPosted.get()),
                           postedByOther};
  for (LPARAM lParam : forged) {
    SCOPED_TRACE(lParam);
    EXPECT_EQ(table.Find(lParam), nullptr);
    EXPECT_EQ(table.Take(lParam), nullptr);
  }
  // The refusals above left the other table's record in flight; taking it here also frees it.
  EXPECT_NE(other.Take(postedByOther), nullptr);
}

TEST(PostedRecords, AFailedPostLeavesTheRecordWithTheCaller) {
  win32::CPostedRecords<TRecord> table;
  auto record = std::make_unique<TRecord>(TRecord{L"kept"});
  const LPARAM address = reinterpret_cast<LPARAM>(record.get());
  HWND gone = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ::DestroyWindow(gone);
  // The window is already destroyed, so its handle names nothing and the message can't be queued.
  EXPECT_FALSE(table.Post(gone, kMessage, 0, record));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_strText, L"kept");
  EXPECT_EQ(table.Take(address), nullptr) << "not in flight";
}

TEST(PostedRecords, NoRecordPostsZero) {
  win32::CPostedRecords<TRecord> table;
  Receiver receiver;
  std::unique_ptr<TRecord> none;
  ASSERT_TRUE(table.Post(receiver.Window(), kMessage, 7, none));
  // Since Next gives -1 for an empty queue, 0 shows that the message did arrive.
  EXPECT_EQ(receiver.Next(), 0);
}

}  // namespace
