// The forgiving tag parser: the tree it builds from imperfect answers,
// attributes, instructions, long texts, deep nesting and child lookup.
#include "core/tag_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace {

// The tree in one line: an element is name(children,...), a text node "text".
std::wstring Dump(const CTagElement& element) {
  if (element.Kind() == CTagElement::kText) return L"\"" + element.Value() + L"\"";
  std::wstring out = element.Value() + L"(";
  for (const CTagElement* child = element.FirstChild(); child; child = child->Next()) {
    if (child != element.FirstChild()) out += L",";
    out += Dump(*child);
  }
  return out + L")";
}

// The document points into the text: both live as long as the result.
struct TParsed {
  explicit TParsed(std::wstring input) : text(std::move(input)) { result = document.Parse(text); }
  std::wstring text;
  CTagDocument document;
  int result;
  const CTagElement* root() const { return document.Root(); }
};

const std::wstring kName49(49, L'n');
const std::wstring kName50(50, L'n');

TEST(TagParser, BuildsTheTreeTheForgivingWay) {
  struct Case {
    std::wstring input;
    int result;
    std::wstring tree;
  } cases[] = {
      {L"<summary><mail></mail></summary>", 0, L"xml(summary(mail()))"},
      {L"<summary><mail/></summary>", 0, L"xml(summary(mail()))"},
      // Line breaks and tabs between tags vanish; spaces after a line break stay.
      {L"<a>\r\n\t<b>x</b>\n</a>", 0, L"xml(a(b(\"x\")))"},
      {L"<a>\n  <b>x</b>\n  <b>y</b>\n</a>", 0, L"xml(a(\"  \",b(\"x\"),\"  \",b(\"y\")))"},
      {L"<a>x\ty\nz</a>", 0, L"xml(a(\"x\ty\nz\"))"},
      // Entities: four of them, one pass, nothing else.
      {L"<a>fish &amp; chips</a>", 0, L"xml(a(\"fish & chips\"))"},
      {L"<a>&lt;&gt; &dq;q&dq; &quot;x&quot; &apos; &#65;</a>", 0, L"xml(a(\"<> \"q\" &quot;x&quot; &apos; &#65;\"))"},
      {L"<a>&amp;lt; &amp &</a>", 0, L"xml(a(\"&lt; &amp &\"))"},
      // What opens no tag is text, "<" included.
      {L"<a><!-- note --></a>", 0, L"xml(a(\"<!-- note -->\"))"},
      {L"<a>1 < 2</a>", 0, L"xml(a(\"1 \",\"< 2\"))"},
      {L"<a><![CDATA[x]]></a>", 0, L"xml(a(\"<![CDATA[x]]>\"))"},
      {L"<a>< b>#</a>", 0, L"xml(a(\"< b>#\"))"},
      {L"<r><[x]/><1/><#/></r>", 0, L"xml(r([x](),1(),\"<#/>\"))"},
      // End tags close what is left open inside; a root end empties the stack.
      {L"<a><b>x</a>tail", 0, L"xml(a(b(\"x\")),\"tail\")"},
      {L"<a>x</A>", 100, L"xml(a(\"x\"))"},
      {L"<a>x</b>", 100, L"xml(a(\"x\"))"},
      {L"<a></a></xml>dropped", 0, L"xml(a())"},
      {L"<a></a></xml>dropped<b>", 100, L"xml(a())"},
      {L"</xml><b/>", 100, L"xml()"},
      {L"<a>x</>", 100, L"xml(a(\"x\"))"},
      // An end tag meets the decoded name with its own raw one.
      {L"<a&amp;b>x</a&amp;b>", 100, L"xml(a&b(\"x\"))"},
      // "</a/>" is an empty element; an unquoted value swallows the "/".
      {L"<r></a/></r>", 0, L"xml(r(a()))"},
      {L"<r><a x=1/>t</r>", 0, L"xml(r(a(\"t\")))"},
      {L"<r><a x=\"1\"/>t</r>", 0, L"xml(r(a(),\"t\"))"},
      // A valueless attribute runs through ">" and eats the text and the end tag.
      {L"<a flag>two words</a>more", 0, L"xml(a(\"more\"))"},
      // Tag names: 49 characters whole, 50 and more cut, the rest read as text.
      {L"<" + kName49 + L">x</" + kName49 + L">", 0, L"xml(" + kName49 + L"(\"x\"))"},
      {L"<" + kName50 + L">x</" + kName50 + L">", 0, L"xml(" + kName50 + L"(\">x\"),\">\")"},
      {L"<" + kName50 + L"Z a=\"1\">x</" + kName50 + L"Z>", 0, L"xml(" + kName50 + L"(\"Z a=\"1\">x\"),\"Z>\")"},
      // Processing instructions make no node.
      {L"<?xml version=\"1.0\"?>\r\n<key>K</key>", 0, L"xml(key(\"K\"))"},
      // The text ends inside a tag: the cut tag is dropped, the end is reached.
      {L"<a>x</a><b", 0, L"xml(a(\"x\"))"},
      {L"<a>x<b c=\"1", 0, L"xml(a(\"x\"))"},
      {L"<a>x<b c=1 ", 0, L"xml(a(\"x\"))"},
      {L"<a>x</a", 0, L"xml(a(\"x\"))"},
      {L"<a>x</", 0, L"xml(a(\"x\"))"},
      {L"<?xml v=\"1\"?", 0, L"xml()"},
      {L"<a>x<", 0, L"xml(a(\"x\",\"<\"))"},
      {L"<" + kName50, 0, L"xml(" + kName50 + L"())"},
      {L"", 0, L"xml()"},
      {L"\r\n\t", 0, L"xml()"},
  };
  for (const auto& c : cases) {
    TParsed parsed(c.input);
    const std::string where = text::WideToUtf8(c.input);
    EXPECT_EQ(parsed.result, c.result) << where;
    EXPECT_EQ(Dump(*parsed.root()), c.tree) << where;
  }
}

TEST(TagParser, ReadsAttributesIntoTheElement) {
  TParsed parsed(L"<a x=1 y=\"two words\" z='q' w=\"&lt;&dq;\" x=2 B=up b=low><b k = v/></a>");
  ASSERT_EQ(parsed.result, 0);
  const CTagElement* a = FindChild(parsed.root(), L"a");
  ASSERT_NE(a, nullptr);
  struct Case {
    const wchar_t* name;
    const wchar_t* value;  // null: absent
  } cases[] = {
      {L"x", L"1"},          // a repeated name keeps the first value
      {L"y", L"two words"},  // quoted
      {L"z", L"'q'"},        // single quotes are ordinary characters
      {L"w", L"<\""},        // values are entity-decoded
      {L"b", L"up"},         // "B" sorts before "b" and wins the folded name
      {L"B", L"up"},        {L"missing", nullptr},
  };
  for (const auto& c : cases) {
    const std::wstring* value = a->Attributes().Find(c.name);
    if (!c.value) {
      EXPECT_EQ(value, nullptr) << text::WideToUtf8(c.name);
    } else {
      ASSERT_NE(value, nullptr) << text::WideToUtf8(c.name);
      EXPECT_EQ(*value, c.value) << text::WideToUtf8(c.name);
    }
  }
  // Spaces and "=" around the name and value are skipped.
  const CTagElement* b = FindChild(a, L"b");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->Attributes().Find(L"k"), nullptr);
  EXPECT_EQ(*b->Attributes().Find(L"k"), L"v/");
}

TEST(TagParser, InstructionGivesItsPairsToTheCurrentElement) {
  TParsed parsed(L"<?xml version=\"1.0\" encoding=\"utf-8\" ?><key>K</key>");
  ASSERT_EQ(parsed.result, 0);
  ASSERT_NE(parsed.root()->Attributes().Find(L"VERSION"), nullptr);
  EXPECT_EQ(*parsed.root()->Attributes().Find(L"VERSION"), L"1.0");
  ASSERT_NE(parsed.root()->Attributes().Find(L"encoding"), nullptr);
  EXPECT_EQ(*parsed.root()->Attributes().Find(L"encoding"), L"utf-8");
  EXPECT_TRUE(FindChild(parsed.root(), L"key")->Attributes().IsEmpty());
}

TEST(TagAttributes, SevenBucketsHeadFirstWithFoldedNames) {
  struct Case {
    std::wstring name;
    int bucket;
  } cases[] = {
      {L"a", 2},
      {L"h", 2},
      {L"A", 2},
      {L"version", 1},
      {L"VERSION", 1},  // negative hashes
      {L"encoding", 5},
      {L"abcdefghijklmnop", 5},
      {L"\u00e9t\u00e9", 3},
      {text::FromUtf16(u"\U0001F600x"), 6},
  };
  for (const auto& c : cases) EXPECT_EQ(CTagAttributes::BucketOf(c.name), c.bucket) << text::WideToUtf8(c.name);

  CTagAttributes table;
  EXPECT_TRUE(table.Add(L"a", L"1"));
  EXPECT_TRUE(table.Add(L"h", L"2"));
  EXPECT_FALSE(table.Add(L"A", L"3"));
  std::wstring chain;
  for (const auto& pair : table.Chain(2)) chain += pair.m_strName + L"=" + pair.m_strValue + L";";
  EXPECT_EQ(chain, L"h=2;a=1;");
  for (int bucket : {0, 1, 3, 4, 5, 6}) EXPECT_TRUE(table.Chain(bucket).empty());
}

TEST(TagParser, KeepsALongTextWhole) {
  const std::wstring longText(100000, L'x');
  TParsed parsed(L"<a>" + longText + L"</a>");
  ASSERT_EQ(parsed.result, 0);
  EXPECT_EQ(GetText(FindChild(parsed.root(), L"a")), longText);
}

TEST(TagParser, SurvivesDeepNesting) {
  std::wstring deep;
  for (int i = 0; i < 200000; ++i) deep += L"<a>";
  TParsed parsed(deep);
  EXPECT_EQ(parsed.result, 0);
  const CTagElement* node = parsed.root();
  int depth = 0;
  while ((node = FindChild(node, L"a")) != nullptr) ++depth;
  EXPECT_EQ(depth, 200000);
}  // the document goes with its arena, without walking the chain

TEST(FindChild, MatchesElementsByNameWithoutCase) {
  TParsed parsed(L"<r>id<mail>1</mail><Mail>2</Mail><mailx>3</mailx><m/></r>");
  const CTagElement* r = FindChild(parsed.root(), L"R");
  ASSERT_NE(r, nullptr);
  struct Case {
    const wchar_t* name;
    const wchar_t* text;  // text of the match; null: no match
  } cases[] = {
      {L"MAIL", L"1"}, {L"mail", L"1"}, {L"mailx", L"3"}, {L"mai", nullptr}, {L"id", nullptr}, {L"", nullptr},
  };
  for (const auto& c : cases) {
    const CTagElement* found = FindChild(r, c.name);
    if (!c.text) {
      EXPECT_EQ(found, nullptr) << text::WideToUtf8(c.name);
    } else {
      ASSERT_NE(found, nullptr) << text::WideToUtf8(c.name);
      EXPECT_EQ(GetText(found), c.text) << text::WideToUtf8(c.name);
    }
  }
  EXPECT_EQ(FindChild(nullptr, L"mail"), nullptr);
  // Folding touches a-z only.
  TParsed accented(L"<t\u00e9t/>");
  EXPECT_NE(FindChild(accented.root(), L"T\u00e9T"), nullptr);
  EXPECT_EQ(FindChild(accented.root(), L"t\u00c9t"), nullptr);
}

TEST(GetText, ReadsTheFirstChildWhateverItIs) {
  TParsed parsed(L"<a>text<b/></a><c><d>x</d>y</c><e></e>");
  EXPECT_EQ(GetText(FindChild(parsed.root(), L"a")), L"text");
  EXPECT_EQ(GetText(FindChild(parsed.root(), L"c")), L"d");
  EXPECT_EQ(GetText(FindChild(parsed.root(), L"e")), L"");
  EXPECT_EQ(GetText(nullptr), L"");
}

TEST(TagParser, StopsAtTheGivenLengthAndKeepsNulCharacters) {
  using namespace std::string_literals;
  const std::wstring text = L"<a>x\0y</a><b>beyond</b>"s;
  CTagDocument document;
  EXPECT_EQ(document.Parse(text.data(), 10), 0);  // up to and including "</a>"
  EXPECT_EQ(Dump(*document.Root()), L"xml(a(\"x\0y\"))"s);
}

}  // namespace
