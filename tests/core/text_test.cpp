// The text helpers: wide printf with the Windows meaning of "%s", and UTF-8
// conversions with replacement of invalid sequences.
#include "core/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Format, PercentSIsAWideStringOnEveryPlatform) {
  EXPECT_EQ(text::Format(L"[%s]\n%d mails have arrived.", L"kim@example.com", 3),
            L"[kim@example.com]\n3 mails have arrived.");
  EXPECT_EQ(text::Format(L"Ver %4.2f", 115 / 100.0), L"Ver 1.15");
  EXPECT_EQ(text::Format(L"%s|%s|%s", L"", L"\uBCA8\uD0C0\uB85C", L"p"), L"|\uBCA8\uD0C0\uB85C|p");
  EXPECT_EQ(text::Format(L"100%% %04d%02d%02d", 2026, 1, 5), L"100% 20260105");
}

TEST(Format, GrowsPastItsFirstBuffer) {
  std::wstring big(5000, L'x');
  EXPECT_EQ(text::Format(L"<%s>", big.c_str()), L"<" + big + L">");
}

TEST(Utf8, DecodesAndReplacesInvalidSequences) {
  struct Case {
    const char* bytes;
    std::wstring expected;
  } cases[] = {
      {"abc", L"abc"},
      {"\xEB\xB2\xA8\xED\x83\x80\xEB\xA1\x9C", L"\uBCA8\uD0C0\uB85C"},
      {"a\xFF\x62", L"a\uFFFD\x62"},            // \x62 is "b"
      {"\xC3", L"\uFFFD"},                      // cut short at the end
      {"\xE2\x82\x41", L"\uFFFD\x41"},          // cut short before a letter (\x41 is "A")
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate is no character
      {"\xC0\xAF", L"\uFFFD\uFFFD"},            // overlong
  };
  for (const auto& c : cases) EXPECT_EQ(text::Utf8ToWide(c.bytes), c.expected) << c.bytes;
}

TEST(Utf8, RoundTripsOutsideTheBasicPlane) {
  const std::wstring text = text::Utf8ToWide("\xF0\x9F\x98\x80 ok");
  EXPECT_EQ(text::ToUtf16(text), std::u16string(u"\U0001F600 ok"));
  EXPECT_EQ(text::WideToUtf8(text), "\xF0\x9F\x98\x80 ok");
  EXPECT_EQ(text::FromUtf16(u"\U0001F600 ok"), text);
}

// A cut never splits a character: a surrogate pair, a letter and its
// combining marks, conjoining Hangul jamo, or an emoji joined by ZWJ. The
// texts are UTF-16 code units, as Windows holds them.
TEST(Text, ACutEndsAfterAWholeCharacter) {
  struct Case {
    const wchar_t* text;
    size_t n, expected;
  } cases[] = {
      {L"abcdef", 3, 3},
      {L"abc", 10, 3},
      {L"a\xD83D\xDE00"
       L"b",
       2, 1},  // inside the pair
      {L"a\xD83D\xDE00"
       L"b",
       3, 3},                      // after it
      {L"ae\u0301\u0302x", 2, 1},  // before the marks of "e"
      {L"ae\u0301\u0302x", 3, 1},
      {L"ae\u0301\u0302x", 4, 4},
      {L"\uD55C\u1100\u1161\u11AB", 2, 1},  // a syllable of jamo stays whole
      {L"\uD55C\u1100\u1161\u11AB", 4, 4},
      {L"\uD55C\uAE00", 1, 1},  // precomposed syllables: any boundary
      {L"x\xD83D\xDC68\x200D\xD83D\xDC69"
       L"y",
       4, 1},  // the whole ZWJ sequence goes
      {L"x\xD83D\xDC68\x200D\xD83D\xDC69"
       L"y",
       6, 6},
      {L"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::SafeCut(c.text, c.n), c.expected) << testing::PrintToString(std::wstring(c.text)) << " " << c.n;
  }
}

}  // namespace
