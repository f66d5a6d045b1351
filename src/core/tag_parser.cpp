// The forgiving XML reader: the tag scanner, entity decoding and the node
// tree in the document's arena.
#include "core/tag_parser.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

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

// " ", "/", ">", line breaks and tabs end a tag name.
bool EndsName(wchar_t c) {
  return c <= L'>' && (c == L' ' || c == L'/' || c == L'>' || c == L'\n' || c == L'\r' || c == L'\t');
}

// Names are short: a loop beats a call into the library.
bool SameName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool IsTagStart(wchar_t c) { return (c >= 65 && c <= 122) || (c >= L'0' && c <= L'9') || c == L'/' || c == L'?'; }

}  // namespace

bool CUtf16Less::operator()(std::wstring_view a, std::wstring_view b) const {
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

std::wstring CTagElement::Value() const {
  const std::wstring_view raw(m_pChars, m_nLength);
  return m_bEntities ? DecodeEntities(raw) : std::wstring(raw);
}

const CTagAttributes& CTagElement::Attributes() const {
  static const CTagAttributes kNone;
  return m_pAttributes ? *m_pAttributes : kNone;
}

// A large summary is hundreds of thousands of nodes, made together and freed
// together: they are cut from blocks that grow from a few kilobytes (a key or
// update answer) to 64 KB, and the blocks go back to the heap with the
// document.
namespace {
constexpr size_t kFirstBlock = 8 * 1024;
// Larger blocks would come from the system one by one and fault every page in
// again for each answer; these stay in the heap and are reused.
constexpr size_t kLargestBlock = 64 * 1024;
constexpr size_t kAlign = alignof(CTagElement);  // names' characters need no more
}  // namespace

CTagDocument::CTagDocument(std::wstring_view rootName) : m_strRootName(rootName), m_nNextBlock(kFirstBlock) {
  m_pRoot = NewNode(CTagElement::kElement, m_strRootName, false);
}

CTagDocument::~CTagDocument() = default;

void* CTagDocument::Allocate(size_t bytes) {
  bytes = (bytes + kAlign - 1) / kAlign * kAlign;
  if (bytes > m_nFree) {
    const size_t size = std::max(bytes, m_nNextBlock);
    m_listBlocks.emplace_back(new unsigned char[size]);  // left uninitialised: every byte is written before use
    m_pFree = m_listBlocks.back().get();
    m_nFree = size;
    m_nNextBlock = std::min(m_nNextBlock * 2, kLargestBlock);
  }
  void* out = m_pFree;
  m_pFree += bytes;
  m_nFree -= bytes;
  return out;
}

CTagElement* CTagDocument::NewNode(int kind, std::wstring_view chars, bool entities) {
  auto* node = static_cast<CTagElement*>(Allocate(sizeof(CTagElement)));
  if (kind == CTagElement::kElement && chars.find(L'&') != std::wstring_view::npos) {
    // Names are compared often and decoded once, into the arena.
    const std::wstring decoded = DecodeEntities(chars);
    auto* copy = static_cast<wchar_t*>(Allocate(decoded.size() * sizeof(wchar_t) + 1));
    std::memcpy(copy, decoded.data(), decoded.size() * sizeof(wchar_t));
    chars = std::wstring_view(copy, decoded.size());
  }
  node->m_pChars = chars.data();
  node->m_nLength = static_cast<uint32_t>(chars.size());
  node->m_nKind = static_cast<uint16_t>(kind);
  node->m_bEntities = entities;
  node->m_pFirstChild = nullptr;
  node->m_pNext = nullptr;
  node->m_pAttributes = nullptr;
  ++m_nNodes;
  return node;
}

void CTagDocument::AddChild(CTagElement* child) {
  TOpen& open = m_stack.back();
  if (open.m_pLastChild) {
    open.m_pLastChild->m_pNext = child;
  } else {
    open.m_pElement->m_pFirstChild = child;
  }
  open.m_pLastChild = child;
}

void CTagDocument::AttachAttributes(CTagElement* element) {
  if (m_listTagAttributes.empty()) return;
  auto& pairs = m_listTagAttributes;
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return CUtf16Less()(a.first, b.first); });
  if (!element->m_pAttributes) element->m_pAttributes = &m_listAttributeTables.emplace_back();
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0 && pairs[i].first == pairs[i - 1].first) continue;  // the first of equal names counts
    element->m_pAttributes->Add(std::wstring(pairs[i].first), DecodeEntities(pairs[i].second));
  }
}

bool CTagDocument::ReadAttributes(bool instruction) {
  auto isAny = [](wchar_t c, std::wstring_view set) { return set.find(c) != std::wstring_view::npos; };
  const wchar_t* pos = m_pos;
  const wchar_t* const end = m_end;
  while (pos < end && *pos != L'>') {
    if (*pos == L'/' && end - pos > 1 && pos[1] == L'>') break;
    // A ">" or "/" does not end a name.
    const wchar_t* start = pos;
    while (pos < end && !isAny(*pos, L" \r\n\t=\"")) ++pos;
    const std::wstring_view name(start, static_cast<size_t>(pos - start));
    while (pos < end && isAny(*pos, L" \t\n=")) ++pos;
    std::wstring_view value;
    if (pos < end && *pos == L'"') {
      start = ++pos;
      while (pos < end && *pos != L'"') ++pos;
    } else {
      // A "/" does not end an unquoted value.
      start = pos;
      while (pos < end && !isAny(*pos, L" \r\n\t=\">")) ++pos;
    }
    value = std::wstring_view(start, static_cast<size_t>(pos - start));
    m_listTagAttributes.emplace_back(name, value);
    while (pos < end && isAny(*pos, L" \r\n\t=\"")) ++pos;
    if (instruction && pos < end && *pos == L'?') ++pos;
  }
  m_pos = pos;
  return pos < end;
}

CTagDocument::TToken CTagDocument::NextToken() {
  TToken token;
  const wchar_t* pos = m_pos;
  const wchar_t* const end = m_end;
  while (pos < end && (*pos == L'\n' || *pos == L'\r' || *pos == L'\t')) ++pos;
  if (pos == end) {
    m_pos = pos;
    return token;
  }

  if (*pos == L'<' && end - pos > 1 && IsTagStart(pos[1])) {
    m_listTagAttributes.clear();
    token.m_nKind = TokenKind::StartTag;
    ++pos;
    if (*pos == L'/') {
      token.m_nKind = TokenKind::EndTag;
      ++pos;
    } else if (*pos == L'?') {
      token.m_nKind = TokenKind::Instruction;
      ++pos;
    }
    const wchar_t* start = pos;
    const wchar_t* nameEnd = end - pos > static_cast<ptrdiff_t>(kMaxNameLength) ? pos + kMaxNameLength : end;
    while (pos < nameEnd && !EndsName(*pos)) ++pos;
    token.m_strText = std::wstring_view(start, static_cast<size_t>(pos - start));
    m_pos = pos;
    // A full name buffer ends the tag on the spot; what follows reads as text.
    if (token.m_strText.size() == kMaxNameLength) return token;

    while (pos < end && (*pos == L' ' || *pos == L'\n' || *pos == L'\r' || *pos == L'\t')) ++pos;
    m_pos = pos;
    if (pos < end && *pos != L'>' && !ReadAttributes(token.m_nKind == TokenKind::Instruction)) {
      return TToken{};  // the text ended inside the tag: drop it
    }
    pos = m_pos;
    if (pos == end) return TToken{};
    if (*pos == L'/') {  // ReadAttributes stopped at "/>"
      token.m_nKind = TokenKind::EmptyTag;
      ++pos;
    }
    m_pos = pos + 1;  // past ">"
    return token;
  }

  token.m_nKind = TokenKind::Text;
  const wchar_t* start = pos++;
  // Most texts of an answer are a few characters: look at those one by one,
  // and leave a long run to the library's search.
  const wchar_t* shortEnd = end - pos > 32 ? pos + 32 : end;
  bool entities = *start == L'&';
  while (pos < shortEnd && *pos != L'<') entities |= *pos++ == L'&';
  if (pos == shortEnd && pos < end && *pos != L'<') {
    const wchar_t* next = std::wmemchr(pos, L'<', static_cast<size_t>(end - pos));
    const wchar_t* runEnd = next ? next : end;
    entities = entities || std::wmemchr(pos, L'&', static_cast<size_t>(runEnd - pos)) != nullptr;
    pos = runEnd;
  }
  token.m_strText = std::wstring_view(start, static_cast<size_t>(pos - start));
  token.m_bEntities = entities;
  m_pos = pos;
  return token;
}

int CTagDocument::Parse(const wchar_t* text, size_t length) {
  m_pos = text;
  m_end = text ? text + length : text;
  m_stack.clear();
  m_stack.push_back(TOpen{m_pRoot, nullptr});
  for (CTagElement* child = m_pRoot->m_pFirstChild; child; child = child->m_pNext) m_stack.back().m_pLastChild = child;
  for (;;) {
    TToken token = NextToken();
    switch (token.m_nKind) {
      case TokenKind::End:
        return kOk;
      case TokenKind::Instruction:
        if (!m_stack.empty()) AttachAttributes(m_stack.back().m_pElement);
        break;
      case TokenKind::StartTag:
      case TokenKind::EmptyTag: {
        if (m_stack.empty()) return kStructureError;
        CTagElement* element = NewNode(CTagElement::kElement, token.m_strText, false);
        if (!m_listTagAttributes.empty()) AttachAttributes(element);
        AddChild(element);
        if (token.m_nKind == TokenKind::StartTag) m_stack.push_back(TOpen{element, nullptr});
        break;
      }
      case TokenKind::EndTag:
        // The raw end-tag name meets the stored, decoded names.
        while (!m_stack.empty() && !SameName(m_stack.back().m_pElement->Name(), token.m_strText)) m_stack.pop_back();
        if (m_stack.empty()) return kStructureError;
        m_stack.pop_back();
        break;
      case TokenKind::Text:
        if (!m_stack.empty()) AddChild(NewNode(CTagElement::kText, token.m_strText, token.m_bEntities));
        break;
    }
  }
}

const CTagElement* FindChild(const CTagElement* element, std::wstring_view name) {
  if (!element) return nullptr;
  for (const CTagElement* child = element->FirstChild(); child; child = child->Next()) {
    if (child->Kind() == CTagElement::kElement && EqualsFolded(child->Name(), name)) return child;
  }
  return nullptr;
}

std::wstring GetText(const CTagElement* element) {
  if (!element || !element->FirstChild()) return std::wstring();
  return element->FirstChild()->Value();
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
