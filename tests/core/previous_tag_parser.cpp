// The previous tag parser (see previous_tag_parser.h), unchanged but for its namespace.
#include "core/previous_tag_parser.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define DEVOVIZA_PLAIN_NODES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEVOVIZA_PLAIN_NODES 1
#endif
#endif

namespace previous {

namespace {

// The C locale's toupper: only a-z change.
wchar_t FoldAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool EqualsFolded(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// Calls emit for each UTF-16 code unit of the text, splitting characters above
// U+FFFF into surrogates where wchar_t is 32 bits wide.
template <typename Emit>
void ForEachUtf16Unit(std::wstring_view text, Emit emit) {
  for (wchar_t w : text) {
    uint32_t c = static_cast<uint32_t>(w);
    if constexpr (sizeof(wchar_t) > 2) {
      if (c >= 0x10000 && c <= 0x10FFFF) {
        c -= 0x10000;
        emit(static_cast<uint32_t>(0xD800 + (c >> 10)));
        emit(static_cast<uint32_t>(0xDC00 + (c & 0x3FF)));
        continue;
      }
    }
    emit(c);
  }
}

// The first UTF-16 code unit of w (the lead surrogate for a character above
// U+FFFF) and whether a second one follows.
uint32_t FirstUnit(wchar_t w, uint32_t* second) {
  uint32_t c = static_cast<uint32_t>(w);
  if (sizeof(wchar_t) > 2 && c >= 0x10000 && c <= 0x10FFFF) {
    c -= 0x10000;
    *second = 0xDC00 + (c & 0x3FF);
    return 0xD800 + (c >> 10);
  }
  *second = 0;
  return c;
}

// Most elements hold a few children (an entry's fields, or one text): room
// for four at once spares the vector's first regrowths.
void AddChild(CTagElement* parent, std::unique_ptr<CTagElement> child) {
  if (parent->m_children.empty()) parent->m_children.reserve(4);
  parent->m_children.push_back(std::move(child));
}

bool IsTagStart(wchar_t c) { return (c >= 65 && c <= 122) || (c >= L'0' && c <= L'9') || c == L'/' || c == L'?'; }

}  // namespace

bool CUtf16Less::operator()(const std::wstring& a, const std::wstring& b) const {
  if constexpr (sizeof(wchar_t) == 2) {
    return a < b;  // wchar_t is unsigned 16-bit here: already code-unit order
  } else {
    // Compare unit by unit; a pending low surrogate is compared before the next character.
    size_t i = 0, j = 0;
    uint32_t pendingA = 0, pendingB = 0;
    while ((i < a.size() || pendingA) && (j < b.size() || pendingB)) {
      uint32_t ua, ub;
      if (pendingA) {
        ua = pendingA;
        pendingA = 0;
      } else {
        ua = FirstUnit(a[i++], &pendingA);
      }
      if (pendingB) {
        ub = pendingB;
        pendingB = 0;
      } else {
        ub = FirstUnit(b[j++], &pendingB);
      }
      if (ua != ub) return ua < ub;
    }
    return !(i < a.size() || pendingA) && (j < b.size() || pendingB);
  }
}

int CTagAttributes::BucketOf(std::wstring_view name) {
  uint32_t hash = 0;  // unsigned arithmetic wraps exactly like the signed 32-bit original
  ForEachUtf16Unit(name, [&](uint32_t unit) {
    uint32_t folded = (unit >= 'a' && unit <= 'z') ? unit - 'a' + 'A' : unit;
    hash = folded + 37u * hash;
  });
  int bucket = static_cast<int32_t>(hash) % kBuckets;
  return bucket < 0 ? bucket + kBuckets : bucket;
}

bool CTagAttributes::Add(std::wstring name, std::wstring value) {
  if (!m_pChains) m_pChains = std::make_unique<std::array<std::forward_list<TPair>, kBuckets>>();
  auto& chain = (*m_pChains)[BucketOf(name)];
  for (const TPair& pair : chain) {
    if (EqualsFolded(pair.m_strName, name)) return false;
  }
  chain.push_front(TPair{std::move(name), std::move(value)});
  return true;
}

const std::wstring* CTagAttributes::Find(std::wstring_view name) const {
  if (!m_pChains) return nullptr;
  for (const TPair& pair : (*m_pChains)[BucketOf(name)]) {
    if (EqualsFolded(pair.m_strName, name)) return &pair.m_strValue;
  }
  return nullptr;
}

const std::forward_list<CTagAttributes::TPair>& CTagAttributes::Chain(int bucket) const {
  static const std::forward_list<TPair> kNone;
  return m_pChains ? (*m_pChains)[bucket] : kNone;
}

bool CTagAttributes::IsEmpty() const {
  if (!m_pChains) return true;
  for (const auto& chain : *m_pChains) {
    if (!chain.empty()) return false;
  }
  return true;
}

// A large summary is hundreds of thousands of nodes, made together and freed
// together; one heap request per node made the heap the larger part of the
// work. Nodes are cut from blocks of kNodesPerBlock slots, each slot headed by
// its block. A block counts its live nodes plus one reference while it is a
// thread's current block, and goes back to the heap when that count reaches
// zero, so no memory stays behind once a tree is gone. Any thread may free a
// node. Under AddressSanitizer every node is its own allocation, so that a
// use after free is still caught.
namespace {

constexpr size_t kNodesPerBlock = 256;

struct TNodeBlock {
  std::atomic<size_t> m_nReferences{1};
  size_t m_nUsed = 0;
};

struct alignas(std::max_align_t) TSlotHeader {
  TNodeBlock* m_pBlock;  // null: a node allocated on its own
};

constexpr size_t RoundUp(size_t n) {
  return (n + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
}
constexpr size_t kBlockHeader = RoundUp(sizeof(TNodeBlock));
constexpr size_t kSlotSize = sizeof(TSlotHeader) + RoundUp(sizeof(CTagElement));

void ReleaseBlock(TNodeBlock* block) {
  if (block->m_nReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~TNodeBlock();
    ::operator delete(block);
  }
}

// No destructor, on purpose: MinGW's emulated thread-local storage frees a
// thread's objects before their destructors run at thread exit, so one here
// would write into freed memory. Parse gives the block back instead.
class CNodeBlocks {
 public:
  void* Allocate() {
    if (!m_pBlock || m_pBlock->m_nUsed == kNodesPerBlock) {
      TNodeBlock* block = new (::operator new(kBlockHeader + kNodesPerBlock * kSlotSize)) TNodeBlock;
      Release();
      m_pBlock = block;
    }
    auto* slot = reinterpret_cast<unsigned char*>(m_pBlock) + kBlockHeader + m_pBlock->m_nUsed++ * kSlotSize;
    m_pBlock->m_nReferences.fetch_add(1, std::memory_order_relaxed);
    reinterpret_cast<TSlotHeader*>(slot)->m_pBlock = m_pBlock;
    return slot + sizeof(TSlotHeader);
  }
  void Release() {
    if (m_pBlock) ReleaseBlock(m_pBlock);
    m_pBlock = nullptr;
  }

 private:
  TNodeBlock* m_pBlock = nullptr;
};

// Unused where every node is its own allocation.
[[maybe_unused]] thread_local CNodeBlocks t_nodeBlocks;

}  // namespace

void* CTagElement::operator new(size_t size) {
#ifndef DEVOVIZA_PLAIN_NODES
  if (size == sizeof(CTagElement)) return t_nodeBlocks.Allocate();
#endif
  auto* header = static_cast<TSlotHeader*>(::operator new(sizeof(TSlotHeader) + size));
  header->m_pBlock = nullptr;
  return header + 1;
}

void CTagElement::operator delete(void* node) noexcept {
  if (!node) return;
  TSlotHeader* header = static_cast<TSlotHeader*>(node) - 1;
  if (header->m_pBlock) {
    ReleaseBlock(header->m_pBlock);
  } else {
    ::operator delete(header);
  }
}

void CTagElement::ReleaseNodeBlock() {
#ifndef DEVOVIZA_PLAIN_NODES
  t_nodeBlocks.Release();
#endif
}

CTagElement::CTagElement(std::wstring name, int kind)
    : m_nKind(kind), m_strName(name.find(L'&') == std::wstring::npos ? std::move(name) : DecodeEntities(name)) {}

CTagElement::~CTagElement() {
  // A hostile answer can nest elements a million deep; unlink level by level
  // instead of letting each destructor call the next.
  std::vector<std::unique_ptr<CTagElement>> pending = std::move(m_children);
  while (!pending.empty()) {
    std::unique_ptr<CTagElement> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->m_children) pending.push_back(std::move(child));
    node->m_children.clear();
  }
}

CTagParser::CTagParser(const wchar_t* text, size_t length, CTagElement* root)
    : m_pos(text), m_end(text ? text + length : text) {
  if (root) m_stack.push_back(root);
}

CTagParser::~CTagParser() = default;

wchar_t CTagParser::Peek(size_t ahead) const {
  return static_cast<size_t>(m_end - m_pos) > ahead ? m_pos[ahead] : L'\0';
}

bool CTagParser::ReadAttributes(bool instruction) {
  auto isAny = [](wchar_t c, std::wstring_view set) { return set.find(c) != std::wstring_view::npos; };
  while (!AtEnd() && *m_pos != L'>') {
    if (*m_pos == L'/' && Peek(1) == L'>') break;
    // A ">" or "/" does not end a name.
    const wchar_t* start = m_pos;
    while (!AtEnd() && !isAny(*m_pos, L" \r\n\t=\"")) ++m_pos;
    std::wstring name(start, m_pos);
    while (!AtEnd() && isAny(*m_pos, L" \t\n=")) ++m_pos;
    std::wstring value;
    if (!AtEnd() && *m_pos == L'"') {
      start = ++m_pos;
      while (!AtEnd() && *m_pos != L'"') ++m_pos;
      value.assign(start, m_pos);
    } else {
      // A "/" does not end an unquoted value.
      start = m_pos;
      while (!AtEnd() && !isAny(*m_pos, L" \r\n\t=\">")) ++m_pos;
      value.assign(start, m_pos);
    }
    m_tagAttributes.emplace(std::move(name), std::move(value));
    while (!AtEnd() && isAny(*m_pos, L" \r\n\t=\"")) ++m_pos;
    if (instruction && !AtEnd() && *m_pos == L'?') ++m_pos;
  }
  return !AtEnd();
}

CTagParser::TToken CTagParser::NextToken() {
  TToken token;
  while (!AtEnd() && (*m_pos == L'\n' || *m_pos == L'\r' || *m_pos == L'\t')) ++m_pos;
  if (AtEnd()) return token;

  if (*m_pos == L'<' && m_end - m_pos > 1 && IsTagStart(m_pos[1])) {
    m_tagAttributes.clear();
    token.m_nKind = TokenKind::StartTag;
    ++m_pos;
    if (*m_pos == L'/') {
      token.m_nKind = TokenKind::EndTag;
      ++m_pos;
    } else if (*m_pos == L'?') {
      token.m_nKind = TokenKind::Instruction;
      ++m_pos;
    }
    const wchar_t* start = m_pos;
    while (!AtEnd() && static_cast<size_t>(m_pos - start) < kMaxNameLength && *m_pos != L' ' && *m_pos != L'/' &&
           *m_pos != L'>' && *m_pos != L'\n' && *m_pos != L'\r' && *m_pos != L'\t') {
      ++m_pos;
    }
    token.m_strText = std::wstring_view(start, static_cast<size_t>(m_pos - start));
    // A full name buffer ends the tag on the spot; what follows reads as text.
    if (token.m_strText.size() == kMaxNameLength) return token;

    while (!AtEnd() && (*m_pos == L' ' || *m_pos == L'\n' || *m_pos == L'\r' || *m_pos == L'\t')) ++m_pos;
    if (!AtEnd() && *m_pos != L'>' && !ReadAttributes(token.m_nKind == TokenKind::Instruction)) {
      return TToken{};  // the text ended inside the tag: drop it
    }
    if (AtEnd()) return TToken{};
    if (*m_pos == L'/') {  // ReadAttributes stopped at "/>"
      token.m_nKind = TokenKind::EmptyTag;
      ++m_pos;
    }
    ++m_pos;  // past ">"
    return token;
  }

  token.m_nKind = TokenKind::Text;
  const wchar_t* start = m_pos++;
  while (!AtEnd() && *m_pos != L'<') ++m_pos;
  token.m_strText = std::wstring_view(start, static_cast<size_t>(m_pos - start));
  return token;
}

int CTagParser::Parse() {
  // The thread keeps no block between parses.
  struct TReleaseBlock {
    ~TReleaseBlock() { CTagElement::ReleaseNodeBlock(); }
  } releaseBlock;
  for (;;) {
    TToken token = NextToken();
    switch (token.m_nKind) {
      case TokenKind::End:
        return kOk;
      case TokenKind::Instruction:
        if (!m_stack.empty()) {
          for (auto& [name, value] : m_tagAttributes) m_stack.back()->m_attributes.Add(name, DecodeEntities(value));
        }
        break;
      case TokenKind::StartTag:
      case TokenKind::EmptyTag: {
        if (m_stack.empty()) return kStructureError;
        auto element = std::make_unique<CTagElement>(std::wstring(token.m_strText), CTagElement::kElement);
        for (auto& [name, value] : m_tagAttributes) element->m_attributes.Add(name, DecodeEntities(value));
        CTagElement* added = element.get();
        AddChild(m_stack.back(), std::move(element));
        if (token.m_nKind == TokenKind::StartTag) m_stack.push_back(added);
        break;
      }
      case TokenKind::EndTag:
        // The raw end-tag name meets the stored, decoded names.
        while (!m_stack.empty() && m_stack.back()->m_strName != token.m_strText) m_stack.pop_back();
        if (m_stack.empty()) return kStructureError;
        m_stack.pop_back();
        break;
      case TokenKind::Text:
        if (!m_stack.empty()) {
          AddChild(m_stack.back(), std::make_unique<CTagElement>(std::wstring(token.m_strText), CTagElement::kText));
        }
        break;
    }
  }
}

CTagElement* FindChild(const CTagElement* element, std::wstring_view name) {
  if (!element) return nullptr;
  for (const auto& child : element->m_children) {
    if (child->m_nKind == CTagElement::kElement && EqualsFolded(child->m_strName, name)) return child.get();
  }
  return nullptr;
}

std::wstring GetText(const CTagElement* element) {
  if (!element || element->m_children.empty()) return std::wstring();
  return element->m_children.front()->m_strName;
}

std::wstring DecodeEntities(std::wstring_view text) {
  if (text.find(L'&') == std::wstring_view::npos) return std::wstring(text);
  static constexpr struct {
    std::wstring_view entity;
    wchar_t replacement;
  } kEntities[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&dq;", L'"'}};
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == L'&') {
      for (const auto& e : kEntities) {
        if (text.compare(i, e.entity.size(), e.entity) == 0) {
          out.push_back(e.replacement);
          i += e.entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

}  // namespace previous
