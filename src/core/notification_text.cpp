// Composition of notification and tooltip texts; see notification_text.h.
#include "core/notification_text.h"

#include "core/text.h"

namespace notify_text {

std::wstring Compose(int newCount, const std::wstring& user, const std::wstring& countFormat,
                     const std::wstring& singleFormat, const std::wstring& field1, const std::wstring& field2) {
  if (newCount >= 2) return text::Format(countFormat.c_str(), user.c_str(), newCount);
  // A format with one field ignores the extra argument.
  return text::Format(singleFormat.c_str(), user.c_str(), field1.c_str(), field2.c_str());
}

std::wstring Summary(const std::wstring& summaryFormat, const std::wstring& user, const Counts& c) {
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

}  // namespace notify_text
