// The program's own forgiving XML reader. CTagDocument reads a wide text into
// a tree of CTagElement nodes under a root of its own; the nodes point into
// the text, which must outlive the document, and all of them come from the
// document's arena. It knows start, end and empty-element tags, processing
// instructions, text and four entities ("&amp;", "&lt;", "&gt;", "&dq;");
// everything else (comments, CDATA, numeric references) passes through as
// text. Malformed input reshapes the tree rather than failing: Parse fails only
// when an end tag matches no open element or a tag arrives after the root was
// closed. No input can make it read outside the text, recurse or loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <forward_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Orders texts by their UTF-16 code units, so that every platform sorts alike.
struct CUtf16Less {
  bool operator()(std::wstring_view a, std::wstring_view b) const;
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
  // Made with the first pair: most elements of an answer have none.
  std::unique_ptr<std::array<std::forward_list<TPair>, kBuckets>> m_pChains;
};

// One node of a document. Nodes are plain records in the document's arena:
// they own nothing and go away with the document, however deep the tree.
class CTagElement {
 public:
  static constexpr int kElement = 0;
  static constexpr int kText = 1;

  int Kind() const { return m_nKind; }
  // An element's name, entity-decoded.
  std::wstring_view Name() const { return std::wstring_view(m_pChars, m_nLength); }
  // The name of an element, or the entity-decoded text of a text node.
  std::wstring Value() const;
  const CTagElement* FirstChild() const { return m_pFirstChild; }
  const CTagElement* Next() const { return m_pNext; }
  // Empty for an element without attributes and for text nodes.
  const CTagAttributes& Attributes() const;

 private:
  friend class CTagDocument;
  const wchar_t* m_pChars;  // the name (decoded) or the raw text, in the text or the arena
  uint32_t m_nLength;
  uint16_t m_nKind;
  bool m_bEntities;  // a text node whose raw text holds "&"
  CTagElement* m_pFirstChild;
  CTagElement* m_pNext;
  CTagAttributes* m_pAttributes;  // null: none
};

class CTagDocument {
 public:
  static constexpr int kOk = 0;
  static constexpr int kStructureError = 100;
  static constexpr size_t kMaxNameLength = 50;

  explicit CTagDocument(std::wstring_view rootName = L"xml");
  ~CTagDocument();
  CTagDocument(const CTagDocument&) = delete;
  CTagDocument& operator=(const CTagDocument&) = delete;

  // Reads the text (which must outlive the document) under the root: 0 when
  // the end of the text was reached, 100 on a structural error; the tree
  // built so far stays either way. A tag cut off by the end of the text is
  // dropped and counts as reaching the end. Call once per document.
  int Parse(const wchar_t* text, size_t length);
  int Parse(std::wstring_view text) { return Parse(text.data(), text.size()); }

  const CTagElement* Root() const { return m_pRoot; }
  // Nodes made, the root included.
  size_t NodeCount() const { return m_nNodes; }

 private:
  enum class TokenKind { End, StartTag, EndTag, EmptyTag, Instruction, Text };
  struct TToken {
    TokenKind m_nKind = TokenKind::End;
    std::wstring_view m_strText;  // tag name (raw) or text run (raw), inside the parsed text
    bool m_bEntities = false;     // a text run holding "&"
  };
  struct TOpen {
    CTagElement* m_pElement;
    CTagElement* m_pLastChild;
  };

  TToken NextToken();
  // Reads the attributes of a tag into m_listTagAttributes; false when the
  // text ends before the tag does.
  bool ReadAttributes(bool instruction);
  // Gives the attributes of the current tag to an element, in the order of
  // their names, the first of equal names winning.
  void AttachAttributes(CTagElement* element);
  CTagElement* NewNode(int kind, std::wstring_view chars, bool entities);
  void AddChild(CTagElement* child);
  void* Allocate(size_t bytes);

  std::wstring m_strRootName;
  CTagElement* m_pRoot;
  std::vector<TOpen> m_stack;  // bottom: the root; top: the current element
  const wchar_t* m_pos = nullptr;
  const wchar_t* m_end = nullptr;
  std::vector<std::pair<std::wstring_view, std::wstring_view>> m_listTagAttributes;
  std::deque<CTagAttributes> m_listAttributeTables;
  std::vector<std::unique_ptr<unsigned char[]>> m_listBlocks;
  unsigned char* m_pFree = nullptr;
  size_t m_nFree = 0;
  size_t m_nNextBlock;
  size_t m_nNodes = 0;
};

// The first child element (kind 0) named `name`, letters a-z compared without
// case; text nodes are never found. Null when element is null or has no match.
const CTagElement* FindChild(const CTagElement* element, std::wstring_view name);

// The value of the element's first child, whatever its kind; empty when the
// element is null or has no children.
std::wstring GetText(const CTagElement* element);

// One left-to-right pass replacing "&amp;", "&lt;", "&gt;" and "&dq;" (a
// double quote); every other "&" stays, and replaced text is not rescanned.
std::wstring DecodeEntities(std::wstring_view text);
