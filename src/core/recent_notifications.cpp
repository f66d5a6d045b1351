// The recent notifications and their file; see recent_notifications.h.
#include "core/recent_notifications.h"

#include <algorithm>
#include <charconv>

#include "core/file_io.h"
#include "core/notify_item.h"
#include "core/text.h"

namespace {

// Keeps a bounded list of notifications, oldest first, and turns it into tab-separated text and
// back. Save writes what Serialize builds with Line; Load hands the file's bytes to Deserialize,
// which reads them through ReadLine and Unescape. Escaping keeps raw tabs and line feeds out of
// the texts, so the reader can split on those two characters alone. Add and Deserialize end with
// Bound, so both limits hold after either of them.
constexpr std::string_view kHeader = "DeVoviza recent notifications 1\n";
constexpr size_t kFields = 7;

// Works on the UTF-8 bytes: the bytes of a non-ASCII character are all 0x80 or above, so none of
// them can be taken for a backslash, tab or line feed.
void AppendEscaped(std::string& out, const std::wstring& field) {
  for (char c : text::WideToUtf8(field)) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
}

// Reverses AppendEscaped. An escape that AppendEscaped does not write makes the field invalid, and
// out is then left as it was.
bool Unescape(std::string_view field, std::wstring& out) {
  std::string bytes;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      bytes.push_back(field[i]);
      continue;
    }
    // Steps onto the character after the backslash; a field that ends in a lone backslash fails
    // here instead of being read past its end.
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\':
        bytes.push_back('\\');
        break;
      case 't':
        bytes.push_back('\t');
        break;
      case 'n':
        bytes.push_back('\n');
        break;
      default:
        return false;
    }
  }
  out = text::Utf8ToWide(bytes);
  return true;
}

template <typename Number>
bool ReadNumber(std::string_view field, Number& out) {
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), out);
  // The number must fill the whole field: "12x" stops before the x and is refused, and a value too
  // large for the type is refused through error.
  return error == std::errc() && end == field.data() + field.size() && !field.empty();
}

// Bound measures items with this same function, so the size it counts is the size Serialize
// writes.
std::string Line(const TRecentItem& item) {
  std::string line =
      std::to_string(item.m_nTime) + "\t" + std::to_string(item.m_nKind) + "\t" + (item.m_bHeld ? "1" : "0") + "\t";
  AppendEscaped(line, item.m_strUser);
  line += "\t";
  AppendEscaped(line, item.m_strURL);
  line += "\t";
  AppendEscaped(line, item.m_strWord1);
  line += "\t";
  AppendEscaped(line, item.m_strWord2);
  return line + "\n";
}

bool ReadLine(std::string_view line, TRecentItem& item) {
  std::string_view fields[kFields];
  size_t count = 0;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    // Checked before storing, so an eighth field fails instead of being written past the array.
    // Seven fields mean exactly six tabs, and empty fields count.
    if (count == kFields) return false;
    fields[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (count != kFields) return false;
  int held = 0;
  if (!ReadNumber(fields[0], item.m_nTime) || !ReadNumber(fields[1], item.m_nKind) || !ReadNumber(fields[2], held)) {
    return false;
  }
  if (item.m_nKind < NOTIFY_MAIL || item.m_nKind > NOTIFY_APPROVAL || (held != 0 && held != 1)) return false;
  item.m_bHeld = held == 1;
  // On failure item may be partly filled; Deserialize drops it in that case.
  return Unescape(fields[3], item.m_strUser) && Unescape(fields[4], item.m_strURL) &&
         Unescape(fields[5], item.m_strWord1) && Unescape(fields[6], item.m_strWord2);
}

wchar_t Fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool Contains(std::wstring_view text, std::wstring_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [](wchar_t a, wchar_t b) { return Fold(a) == Fold(b); }) != text.end();
}

}  // namespace

void CRecentNotifications::Add(TRecentItem item) {
  m_listItems.push_back(std::move(item));
  Bound();
}

void CRecentNotifications::Delivered(const account_key::TAccountKey& account) {
  for (TRecentItem& item : m_listItems) {
    if (account_key::SameAccount(item.m_strUser, item.m_strURL, account.m_strUser, account.m_strURL)) {
      item.m_bHeld = false;
    }
  }
}

void CRecentNotifications::KeepAccounts(const std::vector<account_key::TAccountKey>& accounts) {
  std::erase_if(m_listItems, [&](const TRecentItem& item) {
    return std::none_of(accounts.begin(), accounts.end(), [&](const account_key::TAccountKey& account) {
      return account_key::SameAccount(item.m_strUser, item.m_strURL, account.m_strUser, account.m_strURL);
    });
  });
}

// The pointers lead into the item list, so they hold only until the list is next changed.
std::vector<const TRecentItem*> CRecentNotifications::Find(std::wstring_view query) const {
  std::vector<std::wstring_view> words;
  for (size_t start = 0; start < query.size();) {
    const size_t space = query.find(L' ', start);
    const size_t end = space == std::wstring_view::npos ? query.size() : space;
    // Leading or doubled spaces give empty pieces, which are skipped: "a  b" yields "a" and "b".
    if (end > start) words.push_back(query.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const TRecentItem*> found;
  for (auto it = m_listItems.rbegin(); it != m_listItems.rend(); ++it) {
    // The words may match in different fields, one in the account and another in the subject; the
    // account's address is not searched.
    const bool all = std::all_of(words.begin(), words.end(), [&](std::wstring_view word) {
      return Contains(it->m_strUser, word) || Contains(it->m_strWord1, word) || Contains(it->m_strWord2, word);
    });
    if (all) found.push_back(&*it);
  }
  return found;
}

std::string CRecentNotifications::Serialize() const {
  std::string out(kHeader);
  for (const TRecentItem& item : m_listItems) out += Line(item);
  return out;
}

bool CRecentNotifications::Deserialize(std::string_view bytes) {
  // Cleared before any check, so each failing return leaves an empty list.
  m_listItems.clear();
  if (!bytes.starts_with(kHeader)) return false;
  bytes.remove_prefix(kHeader.size());
  // Gathered aside and moved in at the end: a damaged line after good ones must not leave half a
  // list behind.
  std::vector<TRecentItem> items;
  for (;;) {
    const size_t end = bytes.find('\n');
    // A last line cut short by a crash is the only one that may go.
    if (end == std::string_view::npos) break;
    TRecentItem item;
    if (!ReadLine(bytes.substr(0, end), item)) return false;
    items.push_back(std::move(item));
    bytes.remove_prefix(end + 1);
  }
  m_listItems = std::move(items);
  // The bytes may hold more than the limits allow.
  Bound();
  return true;
}

bool CRecentNotifications::Load(const std::wstring& path) {
  std::string bytes;
  // A save stopped between taking the old file away and putting the new one
  // in its place left the new one whole.
  if (!file_io::ReadWholeFile(path, bytes) && !file_io::ReadWholeFile(path + L".new", bytes)) {
    m_listItems.clear();
    return true;
  }
  if (Deserialize(bytes)) return true;
  // Kept once for whoever wants to see what went wrong; an older copy stays.
  const std::wstring aside = path + L".damaged";
  std::string old;
  if (!file_io::ReadWholeFile(aside, old)) file_io::MoveReplacing(path, aside);
  return false;
}

bool CRecentNotifications::Save(const std::wstring& path) const {
  const std::wstring fresh = path + L".new";
  // The move runs only after a successful write, so a failed write leaves the previous file in
  // place.
  return file_io::WriteWholeFile(fresh, Serialize()) && file_io::MoveReplacing(fresh, path);
}

void CRecentNotifications::Bound() {
  if (m_listItems.size() > kMaxItems) {
    // The oldest stand in front: of 1003 items the first 3 go.
    m_listItems.erase(m_listItems.begin(), m_listItems.end() - static_cast<std::ptrdiff_t>(kMaxItems));
  }
  size_t bytes = kHeader.size();
  size_t keep = m_listItems.size();
  // The newest first until the file would pass its size.
  while (keep > 0) {
    const size_t line = Line(m_listItems[keep - 1]).size();
    // Stops at the first line that does not fit rather than skipping it, so what stays is an
    // unbroken run of the newest items.
    if (bytes + line > kMaxBytes) break;
    bytes += line;
    --keep;
  }
  // By now keep is the number of old items to drop: if the loop stopped at 2 of 5, items 0 and 1
  // go and 2 to 4 stay. It is 0 when everything fits.
  m_listItems.erase(m_listItems.begin(), m_listItems.begin() + static_cast<std::ptrdiff_t>(keep));
}
