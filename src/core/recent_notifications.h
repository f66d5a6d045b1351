// The notifications of the last days, each item in its own words, so that
// what a popup told in a few seconds can be found again: newest last in
// memory, bounded, kept in a file of the data folder across restarts.
//
// File format (UTF-8, lines ended by LF): the first line is
// "DeVoviza recent notifications 1"; every further line is one item of seven
// fields separated by tabs: the time (seconds since 1970, UTC), the kind
// (NOTIFY_MAIL .. NOTIFY_APPROVAL), 1 when it was held for a catch-up and 0
// otherwise, the account's e-mail, the account's address, and the item's two
// words (mail: sender and subject; appointment: subject; article: board and
// writer; approval: subject and drafter). In the texts a backslash, a tab and
// a line feed are written "\\", "\t" and "\n". No password, key or signed-on
// address is ever part of it. A last line without its line feed (a write cut
// short) is left out; any other line that does not read so makes the file
// damaged. No Win32 header here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/account_key.h"

struct TRecentItem {
  int64_t m_nTime = 0;
  int m_nKind = 0;
  bool m_bHeld = false;  // held by a pause, quiet hours, a busy state or a locked screen, until the catch-up
  std::wstring m_strUser;
  std::wstring m_strURL;
  std::wstring m_strWord1, m_strWord2;
};

class CRecentNotifications {
 public:
  // The bound: the newest kMaxItems items whose file takes at most kMaxBytes.
  static constexpr size_t kMaxItems = 1000;
  static constexpr size_t kMaxBytes = 1024 * 1024;

  void Add(TRecentItem item);
  // The account's held items are held no longer (its catch-up was shown).
  void Delivered(const account_key::TAccountKey& account);
  // Removes every item of accounts not in the list.
  void KeepAccounts(const std::vector<account_key::TAccountKey>& accounts);
  void Clear() { m_listItems.clear(); }
  const std::vector<TRecentItem>& Items() const { return m_listItems; }

  // The items whose account or words contain every word of the query
  // (spaces part the words; ASCII letters match in either case), newest
  // first. An empty query finds every item.
  std::vector<const TRecentItem*> Find(std::wstring_view query) const;

  std::string Serialize() const;
  // Replaces the items by those of the bytes; false (and no item) when they are damaged.
  bool Deserialize(std::string_view bytes);

  // Loads the file; a missing one is an empty list. A damaged one gives an
  // empty list, is moved aside to "<path>.damaged" once (an older damaged
  // copy is kept) and false is returned, so that the caller can tell the log.
  bool Load(const std::wstring& path);
  // Writes "<path>.new" and puts it in place of the file, so that a crash
  // mid-write leaves the old file whole (or, between the two steps, the new
  // one, which Load reads). False when it could not be written.
  bool Save(const std::wstring& path) const;

 private:
  void Bound();
  std::vector<TRecentItem> m_listItems;
};
