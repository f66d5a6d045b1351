// The answer readers: summary entries of every kind, the error item, the
// stored copy of the answer, the one-time key, the update document and numbers.
#include "core/xml_result.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/temp_folder.h"
#include "core/text.h"

namespace {

// The read lists in one line: M(id,from,subject) C(id,subject) B(id,board,writer) A(id,subject,drafter)
// E(source,message).
std::wstring Flatten(const CXmlResult& r) {
  // The kinds come out in a fixed order, whatever their order in the answer: an approval list
  // before a mail list still gives M(3,,)A(1:2,,).
  std::wstring out;
  for (const auto& m : r.m_listMail) out += L"M(" + m.m_strId + L"," + m.m_strFrom + L"," + m.m_strSubject + L")";
  for (const auto& c : r.m_listAppointment) out += L"C(" + c.m_strId + L"," + c.m_strSubject + L")";
  for (const auto& b : r.m_listBoard) out += L"B(" + b.m_strId + L"," + b.m_strBoardName + L"," + b.m_strWriter + L")";
  for (const auto& a : r.m_listApproval)
    out += L"A(" + a.m_strId + L"," + a.m_strSubject + L"," + a.m_strDrafter + L")";
  // Source and message show only while the flag is set, so a line without E(...) proves m_nError
  // is zero but not that both texts are empty.
  if (r.m_nError) out += L"E(" + r.m_strSource + L"," + r.m_strMessage + L")";
  return out;
}

// Looks through all four lists, since one marked entry of any kind is enough to fail the check
// that reading leaves m_bNew off.
bool AnyMarkedNew(const CXmlResult& r) {
  for (const auto& m : r.m_listMail)
    if (m.m_bNew) return true;
  for (const auto& c : r.m_listAppointment)
    if (c.m_bNew) return true;
  for (const auto& b : r.m_listBoard)
    if (b.m_bNew) return true;
  for (const auto& a : r.m_listApproval)
    if (a.m_bNew) return true;
  return false;
}

// Any child of a list element makes an entry, text nodes included. In the row indented with spaces
// the parser drops the line breaks but keeps "  " as text before each <m>, so two mails read as
// four entries, M(,,)M(1,,)M(,,)M(2,,). Board and approval identifiers have the colon even when
// one half is missing ("12:" or ":345"), and apdid goes before appid whichever comes first in the
// answer.
TEST(ReadSummary, ReadsEntriesOfEveryKind) {
  struct Case {
    const char* what;
    std::wstring answer;
    // Tells only whether the answer parsed. An empty answer, another root element and an HTML page
    // all return true with empty lists, so true does not mean that a summary was found.
    bool result;
    // Empty for a failed parse, even where a complete mail entry stands before the bad end tag:
    // nothing is taken from a tree that ended in an error.
    std::wstring lists;
  } cases[] = {
      {"one entry of each kind",
       L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<summary>\r\n"
       L"\t<mail>\t<entry><id>318</id><from>Kim &lt;kim@example.com&gt;</from><subject>Weekly "
       L"report</subject></entry></mail>\r\n"
       L"\t<calendar><entry><id>77</id><subject>Team meeting</subject></entry></calendar>\r\n"
       L"\t<board><entry><bid>12</bid><btid>345</btid><bname>Notices</bname><writer>Lee</writer></entry></board>\r\n"
       L"\t<approval><entry><apdid>9</apdid><appid>88</appid><subject>Purchase request</subject>"
       L"<drafter>Park</drafter></entry></approval>\r\n</summary>",
       true,
       L"M(318,Kim <kim@example.com>,Weekly report)C(77,Team meeting)B(12:345,Notices,Lee)"
       L"A(9:88,Purchase request,Park)"},
      {"children of a list are entries whatever their names",
       L"<summary><mail><a><id>1</id></a><b><id>2</id></b></mail></summary>", true, L"M(1,,)M(2,,)"},
      {"space indentation gives empty entries, tabs and line breaks none",
       L"<summary><mail>\r\n  <m><id>1</id></m>\r\n  <m><id>2</id></m>\r\n</mail>"
       L"<calendar>\r\n\t\t<c><id>3</id></c>\r\n</calendar></summary>",
       true, L"M(,,)M(1,,)M(,,)M(2,,)C(3,)"},
      {"board and approval identifiers join two texts",
       L"<summary><board><e><bid>12</bid></e><e><btid>345</btid></e></board>"
       L"<approval><e><appid>88</appid><apdid>9</apdid></e></approval></summary>",
       true, L"B(12:,,)B(:345,,)A(9:88,,)"},
      {"empty and missing elements read as empty texts",
       L"<summary><mail><m><id>5</id><subject></subject></m><m><from/><subject>s</subject></m></mail></summary>", true,
       L"M(5,,)M(,,s)"},
      {"an element holding elements yields its first child's name",
       L"<summary><mail><m><id><b>x</b></id></m></mail></summary>", true, L"M(b,,)"},
      {"an error item and lists beside it",
       L"<summary><error><item><source>Auth</source><message>Wrong password</message></item></error>"
       L"<mail><m><id>1</id></m><m><id>2</id></m></mail></summary>",
       true, L"M(1,,)M(2,,)E(Auth,Wrong password)"},
      {"an error element without an item is no error", L"<summary><error>x</error></summary>", true, L""},
      {"names are matched without case", L"<SUMMARY><Mail><m><ID>1</ID><From>f</From></m></Mail></SUMMARY>", true,
       L"M(1,f,)"},
      {"only the first list element of a kind",
       L"<summary><mail><m><id>1</id></m></mail><mail><m><id>2</id></m></mail></summary>", true, L"M(1,,)"},
      {"list elements in any order",
       L"<summary><approval><e><apdid>1</apdid><appid>2</appid></e></approval><mail><m><id>3</id></m></mail></summary>",
       true, L"M(3,,)A(1:2,,)"},
      {"summary not at the top is not read", L"<doc><summary><mail><m><id>1</id></m></mail></summary></doc>", true,
       L""},
      {"no summary element", L"<?xml version=\"1.0\"?><other/>", true, L""},
      {"an empty answer", L"", true, L""},
      {"an end tag that matches nothing", L"<summary><mail><m><id>1</id></m></mail></summery>", false, L""},
      {"an HTML page, unclosed tags closed by their parents", L"<html><body><p>Server error<br></p></body></html>",
       true, L""},
  };
  for (const auto& c : cases) {
    // A new object for each row, so no entry or flag of an earlier answer can show up in the next
    // line.
    CXmlResult result;
    EXPECT_EQ(result.ReadSummary(c.answer, L""), c.result) << c.what;
    EXPECT_EQ(Flatten(result), c.lists) << c.what;
    EXPECT_FALSE(AnyMarkedNew(result)) << c.what;
  }
}

// Reads several answers into one object, as the flag must not outlive the answer that set it,
// whether the next one parses or not.
TEST(ReadSummary, ClearsAnEarlierErrorFlag) {
  CXmlResult result;
  ASSERT_TRUE(result.ReadSummary(L"<summary><error><item><message>m</message></item></error></summary>", L""));
  EXPECT_EQ(result.m_nError, 1);
  EXPECT_TRUE(result.ReadSummary(L"<summary/>", L""));
  EXPECT_EQ(result.m_nError, 0);
  // Set by hand because the read before has just cleared it; otherwise the last check would hold
  // even if a failed read left the flag alone.
  result.m_nError = 1;
  // An end tag with nothing open fails the parse, so this covers the reset on the failing path.
  EXPECT_FALSE(result.ReadSummary(L"</x>", L""));
  EXPECT_EQ(result.m_nError, 0);
}

TEST(ReadSummary, StoresTheAnswerWithAByteOrderMark) {
  // One folder for all rows, so each answer overwrites the file of the row before and the order of
  // the rows matters. "<a/>" has to bring a file of 24 bytes (3 for the mark, 21 for the text)
  // down to 7; a tail left from the longer body would show here, but not with a new folder for
  // each row.
  TempFolder folder;
  struct Case {
    const char* what;
    std::wstring answer;
    bool result;
  } cases[] = {
      {"a summary",
       L"<summary><mail><m><id>1</id><subject>\uBCA8\uD0C0\uB85C \U0001F600</subject></m></mail></summary>", true},
      {"a body that does not parse", L"<summary></summery>\r\n", false},
      {"a shorter body replaces a longer one", L"<a/>", true},
      {"an empty body", L"", true},
  };
  for (const auto& c : cases) {
    CXmlResult result;
    EXPECT_EQ(result.ReadSummary(c.answer, folder.Path()), c.result) << c.what;
    // The file holds the answer as received, not the parsed tree: it is written for a body that
    // fails to parse too, with its line break kept, and an empty body leaves just the three bytes
    // of the mark.
    EXPECT_EQ(folder.Read("Summary.xml"), "\xEF\xBB\xBF" + text::WideToUtf8(c.answer)) << c.what;
  }
}

TEST(ReadSummary, ReadsOnWhenTheFileCannotBeWritten) {
  TempFolder folder;
  CXmlResult result;
  // The subfolder does not exist, so the copy cannot be stored; the return value and the lists
  // still follow the parse alone.
  EXPECT_TRUE(result.ReadSummary(L"<summary><mail><m><id>1</id></m></mail></summary>", folder.Path() + L"\\missing"));
  EXPECT_EQ(Flatten(result), L"M(1,,)");
  // The reader must not create the folder it was given either.
  EXPECT_FALSE(folder.Exists("missing"));
}

// The key is assigned only if the answer parses and has a key element at the top. With another
// root the call returns true and leaves the caller's text alone, so a caller cannot take true as
// proof of a new key. An element that is present but empty does overwrite the text with an empty
// one.
TEST(ReadKeyAnswer, TakesTheTopLevelKey) {
  struct Case {
    std::wstring answer;
    bool result;
    std::wstring key;  // the caller starts with "before"
  } cases[] = {
      {L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<key>7F3A-91</key>", true, L"7F3A-91"},
      {L"<KEY>k</KEY>", true, L"k"},
      {L"<key></key>", true, L""},
      {L"<key/>", true, L""},
      {L"<other>k</other>", true, L"before"},
      {L"<doc><key>k</key></doc>", true, L"before"},
      {L"<key>k</kee>", false, L"before"},
  };
  for (const auto& c : cases) {
    // A non-empty start tells an untouched key from one set to empty by <key/>.
    std::wstring key = L"before";
    EXPECT_EQ(ReadKeyAnswer(c.answer, key), c.result) << text::WideToUtf8(c.answer);
    EXPECT_EQ(key, c.key) << text::WideToUtf8(c.answer);
  }
}

// Unlike the other two readers, this one also returns false when a well-formed answer lacks its
// top element, and on false all three outputs keep their values. On true they differ: a missing
// version becomes 100, while a missing download or message keeps the caller's text and an empty
// message element clears it. The version text is read up to its first non-digit, so "116abc" gives
// 116 and "abc" gives 0.
TEST(ReadUpdateAnswer, ReadsVersionDownloadAndMessage) {
  struct Case {
    std::wstring answer;
    bool result;
    int version;  // the caller starts with -1, "old-download" and "old-message"
    std::wstring download, message;
  } cases[] = {
      {L"<update><version>116</version><download>https://example.com/get</download><message>New "
       L"release</message></update>",
       true, 116, L"https://example.com/get", L"New release"},
      {L"<update><download>d</download></update>", true, 100, L"d", L"old-message"},
      {L"<update><version>116abc</version></update>", true, 116, L"old-download", L"old-message"},
      {L"<update><version>abc</version></update>", true, 0, L"old-download", L"old-message"},
      {L"<update><version></version></update>", true, 0, L"old-download", L"old-message"},
      {L"<update><version> -12</version></update>", true, -12, L"old-download", L"old-message"},
      {L"<update><version>+7 </version></update>", true, 7, L"old-download", L"old-message"},
      {L"<update><version>99999999999</version></update>", true, INT_MAX, L"old-download", L"old-message"},
      {L"<update><version>-99999999999</version></update>", true, INT_MIN, L"old-download", L"old-message"},
      {L"<UPDATE><Version>115</Version><Message></Message></UPDATE>", true, 115, L"old-download", L""},
      {L"<other><version>116</version></other>", false, -1, L"old-download", L"old-message"},
      {L"<update><version>116</version></updat>", false, -1, L"old-download", L"old-message"},
      {L"<html>Not found</html>", false, -1, L"old-download", L"old-message"},
  };
  for (const auto& c : cases) {
    // No successful row expects -1, so finding it afterwards means the version was not written.
    int version = -1;
    std::wstring download = L"old-download", message = L"old-message";
    const std::string where = text::WideToUtf8(c.answer);
    EXPECT_EQ(ReadUpdateAnswer(c.answer, version, download, message), c.result) << where;
    EXPECT_EQ(version, c.version) << where;
    EXPECT_EQ(download, c.download) << where;
    EXPECT_EQ(message, c.message) << where;
  }
}

// Leading white space is skipped, then one sign is taken, then digits up to the first other
// character; no digits give 0, which is why "+-1" is 0. Values out of range stop at the nearest
// limit: 2147483648 gives INT_MAX, while -2147483648 is INT_MIN itself and one less stays there.
// Overflow goes by value and not by the number of digits, so a long run of leading zeros still
// reads as 123.
TEST(WideToInt, ReadsLikeTheRuntime) {
  struct Case {
    std::wstring text;
    int value;
  } cases[] = {
      {L"42", 42},
      {L"\t\n\v\f\r 42", 42},
      {L"-0", 0},
      {L"+-1", 0},
      {L"-", 0},
      {L"", 0},
      {L"1 2", 1},
      {L"\u0661", 0},  // digits are ASCII only
      {L"2147483647", INT_MAX},
      {L"2147483648", INT_MAX},
      {L"-2147483648", INT_MIN},
      {L"-2147483649", INT_MIN},
      {L"000000000000000000000123", 123},
  };
  for (const auto& c : cases) EXPECT_EQ(WideToInt(c.text), c.value) << text::WideToUtf8(c.text);
}

}  // namespace
