// Composition of notification and tooltip texts; see notification_text.h.
#include "core/notification_text.h"

#include <algorithm>

#include "core/text.h"

namespace notify_text {

// Fills the caller's format strings with counts and item fields to make notification, tooltip and
// warning texts. Compose chooses between the single-item and the count format, and Tooltip falls
// back to the title or hands its counts on to Summary. DetailLine and WholeLines take no format:
// one flattens an item to a single line, the other shortens a tooltip to its limit.
std::wstring Compose(int newCount, const std::wstring& user, const std::wstring& countFormat,
                     const std::wstring& singleFormat, const std::wstring& field1, const std::wstring& field2) {
  if (newCount >= 2) return text::Format(countFormat.c_str(), user.c_str(), newCount);
  // A format with one field ignores the extra argument.
  return text::Format(singleFormat.c_str(), user.c_str(), field1.c_str(), field2.c_str());
}

std::wstring Summary(const std::wstring& summaryFormat, const std::wstring& user, const Counts& c) {
  // The format fixes this order, which differs from that of the fields in Counts; all four are
  // ints, so a swap would compile and show wrong numbers.
  return text::Format(summaryFormat.c_str(), user.c_str(), c.approval, c.mail, c.appointment, c.article);
}

std::wstring Tooltip(const std::wstring& summaryFormat, const std::wstring& title, const std::wstring& user,
                     const Counts& c) {
  if (c.mail <= 0 && c.appointment <= 0 && c.article <= 0 && c.approval <= 0) return title;
  return Summary(summaryFormat, user, c);
}

std::wstring ErrorText(const std::wstring& user, const std::wstring& message) {
  return text::Format(L"[%s] %s", user.c_str(), message.c_str());
}

std::wstring DetailLine(const std::wstring& word1, const std::wstring& word2) {
  std::wstring line = word1.empty() || word2.empty() ? word1 + word2 : word1 + L" - " + word2;
  for (wchar_t& c : line) {
    if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
  }
  return line;
}

std::wstring WholeLines(const std::wstring& tip, size_t limit) {
  // Counted in UTF-16 units, as the shell counts them.
  if (text::ToUtf16(tip).size() <= limit) return tip;
  auto units = [](std::wstring_view s) { return text::ToUtf16(s).size(); };
  size_t kept = 0;
  for (size_t end = tip.find(L'\n'); end != std::wstring::npos; end = tip.find(L'\n', end + 1)) {
    if (units(std::wstring_view(tip).substr(0, end)) > limit) break;
    kept = end;
  }
  if (kept > 0) return tip.substr(0, kept);
  const std::wstring_view first = std::wstring_view(tip).substr(0, tip.find(L'\n'));
  // Room for "…"; a wide character may count twice.
  size_t cut = text::SafeCut(first, std::min(first.size(), limit - 1));
  while (cut > 0 && units(first.substr(0, cut)) > limit - 1) cut = text::SafeCut(first, cut - 1);
  // One character past the cut is searched too, so a word ending exactly at the cut stays whole. A
  // space in the first half is ignored: with the cut at 126 it must lie after 63, or the word is
  // split.
  const size_t space = first.substr(0, cut + 1).rfind(L' ');
  if (space != std::wstring_view::npos && space > cut / 2) cut = space;
  std::wstring_view start = first.substr(0, cut);
  while (!start.empty() && start.back() == L' ') start.remove_suffix(1);
  return std::wstring(start) + L"\x2026";
}

}  // namespace notify_text
