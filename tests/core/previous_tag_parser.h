// The tag parser as it was before the document arena, kept as the reference
// of the differential test and the benchmark's baseline. CTagParser turns a wide text into a
// tree of CTagElement nodes under a root that the caller supplies and owns.
// It knows start, end and empty-element tags, processing instructions, text
// and four entities ("&amp;", "&lt;", "&gt;", "&dq;"); everything else
// (comments, CDATA, numeric references) passes through as text. Malformed
// input reshapes the tree rather than failing: Parse fails only when an end
// tag matches no open element or a tag arrives after the root was closed.
// No input can make it read outside the text, recurse without bound or loop.
#pragma once

#include <array>
#include <deque>
#include <forward_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace previous {

// Orders texts by their UTF-16 code units, so that every platform sorts alike.
struct CUtf16Less {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};

// The attributes of one element: a fixed table of 7 buckets, each a chain
// with the newest pair at its head. Names are kept as written; a name that
// equals one already present with a-z folded to upper case is not added.
class CTagAttributes {
 public:
  static constexpr int kBuckets = 7;
  struct TPair {
    std::wstring m_strName;
    std::wstring m_strValue;
  };

  // hash = toupper(c) + 37 * hash over the UTF-16 code units, in signed
  // 32-bit arithmetic; the bucket is its non-negative remainder by 7.
  static int BucketOf(std::wstring_view name);

  // False when the name is already there (letters compared without case).
  bool Add(std::wstring name, std::wstring value);
  // The value for a name (letters compared without case), or null.
  const std::wstring* Find(std::wstring_view name) const;
  // The pairs of one bucket, head first.
  const std::forward_list<TPair>& Chain(int bucket) const;
  bool IsEmpty() const;

 private:
  // Made with the first pair: most elements of an answer have none, and a
  // large answer has hundreds of thousands of elements.
  std::unique_ptr<std::array<std::forward_list<TPair>, kBuckets>> m_pChains;
};

class CTagElement {
 public:
  static constexpr int kElement = 0;
  static constexpr int kText = 1;

  // The name (or text) is entity-decoded on the way in.
  CTagElement(std::wstring name, int kind);
  // Destroys the subtree without recursion, however deep it is.
  virtual ~CTagElement();
  CTagElement(const CTagElement&) = delete;
  CTagElement& operator=(const CTagElement&) = delete;

  // Nodes come from blocks shared by many nodes (see tag_parser.cpp).
  static void* operator new(size_t size);
  static void operator delete(void* node) noexcept;
  // Lets go of the calling thread's partly used block; the parser calls it
  // when a parse ends.
  static void ReleaseNodeBlock();

  int m_nKind;                                           // kElement or kText
  std::wstring m_strName;                                // tag name, or the text of a text node
  std::vector<std::unique_ptr<CTagElement>> m_children;  // in document order
  CTagAttributes m_attributes;
};

class CTagParser {
 public:
  static constexpr int kOk = 0;
  static constexpr int kStructureError = 100;
  static constexpr size_t kMaxNameLength = 50;

  // The text belongs to the caller and must outlive Parse; nodes are added
  // under root, which the caller destroys (with the whole tree) afterwards.
  CTagParser(const wchar_t* text, size_t length, CTagElement* root);
  virtual ~CTagParser();
  CTagParser(const CTagParser&) = delete;
  CTagParser& operator=(const CTagParser&) = delete;

  // 0 when the end of the text was reached, 100 on a structural error; the
  // tree built so far stays under the root either way. A tag cut off by the
  // end of the text is dropped and counts as reaching the end.
  int Parse();

 private:
  enum class TokenKind { End, StartTag, EndTag, EmptyTag, Instruction, Text };
  struct TToken {
    TokenKind m_nKind = TokenKind::End;
    std::wstring_view m_strText;  // tag name (raw) or text run (raw), inside the parsed text
  };

  TToken NextToken();
  // Reads the attributes of a tag into m_tagAttributes; false when the text
  // ends before the tag does.
  bool ReadAttributes(bool instruction);
  bool AtEnd() const { return m_pos >= m_end; }
  wchar_t Peek(size_t ahead = 0) const;

  std::deque<CTagElement*> m_stack;  // bottom: the root; top: the current element
  const wchar_t* m_pos;
  const wchar_t* m_end;
  std::map<std::wstring, std::wstring, CUtf16Less> m_tagAttributes;
};

// The first child element (kind 0) named `name`, letters a-z compared without
// case; text nodes are never found. Null when element is null or has no match.
CTagElement* FindChild(const CTagElement* element, std::wstring_view name);

// The name of the element's first child, whatever its kind; empty when the
// element is null or has no children.
std::wstring GetText(const CTagElement* element);

// One left-to-right pass replacing "&amp;", "&lt;", "&gt;" and "&dq;" (a
// double quote); every other "&" stays, and replaced text is not rescanned.
std::wstring DecodeEntities(std::wstring_view text);

}  // namespace previous
