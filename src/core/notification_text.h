// The texts of notifications and of the tray tooltip, composed from the
// string-table formats that the caller loads (so the same code serves both
// languages and runs without a window). "%s" is a wide string, "%d" an int,
// as the Windows wide printf reads them.
#pragma once

#include <cstddef>
#include <string>

namespace notify_text {

// One kind's notification for n new items (n >= 1): with one, the kind's
// single-item format with the user and the fields of that item (one or two,
// as the kind's format asks: mail sender; appointment subject; board name and
// writer; drafter and subject); with two or more, the count format with the
// user and n.
std::wstring Compose(int newCount, const std::wstring& user, const std::wstring& countFormat,
                     const std::wstring& singleFormat, const std::wstring& field1, const std::wstring& field2 = {});

// The four counts of one account as the summary text: user, then approval,
// mail, appointment and article counts, in this order.
struct Counts {
  int mail = 0, appointment = 0, article = 0, approval = 0;
};
std::wstring Summary(const std::wstring& summaryFormat, const std::wstring& user, const Counts& counts);

// The tray tooltip: the title when all four counts are 0 or less, else the
// summary text.
std::wstring Tooltip(const std::wstring& summaryFormat, const std::wstring& title, const std::wstring& user,
                     const Counts& counts);

// One item in its own words on one line: "word1 - word2", or the one word
// that is not empty. Line breaks and tabs inside a word become spaces.
std::wstring DetailLine(const std::wstring& word1, const std::wstring& word2);

// The notification area's tooltip holds 127 characters.
inline constexpr size_t kTooltipChars = 127;

// tip in at most limit UTF-16 units, in whole lines: lines are dropped from
// the end, never cut; only a first line longer than the limit is cut, after
// a word where one ends late enough, and ends with "…".
std::wstring WholeLines(const std::wstring& tip, size_t limit = kTooltipChars);

// "[user] message", the warning shown for an answer with an error item.
std::wstring ErrorText(const std::wstring& user, const std::wstring& message);

}  // namespace notify_text
