// Compares the tree of the tag parser with the one the previous parser builds
// from the same text: same result, same nodes in the same order, same names,
// texts and attribute chains. Shared by the differential test and the fuzz
// target while both parsers exist.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/previous_tag_parser.h"
#include "core/tag_parser.h"

namespace tag_tree {

// Empty when both parsers agree on the text, otherwise where they part.
inline std::string Compare(const std::wstring& text) {
  previous::CTagElement oldRoot(L"xml", previous::CTagElement::kElement);
  previous::CTagParser oldParser(text.data(), text.size(), &oldRoot);
  const int oldResult = oldParser.Parse();
  CTagDocument document;
  const int newResult = document.Parse(text);
  if (oldResult != newResult) return "result " + std::to_string(oldResult) + " vs " + std::to_string(newResult);

  // Walked with a list of pairs, as a deep tree would overflow a recursion.
  std::vector<std::pair<const previous::CTagElement*, const CTagElement*>> pending{{&oldRoot, document.Root()}};
  size_t nodes = 0;
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    const std::string where = "node " + std::to_string(nodes++);
    if (a->m_nKind != b->Kind()) return where + ": kind";
    if (a->m_strName != b->Value()) return where + ": name or text";
    for (int bucket = 0; bucket < CTagAttributes::kBuckets; ++bucket) {
      auto ia = a->m_attributes.Chain(bucket).begin(), ea = a->m_attributes.Chain(bucket).end();
      auto ib = b->Attributes().Chain(bucket).begin(), eb = b->Attributes().Chain(bucket).end();
      for (; ia != ea && ib != eb; ++ia, ++ib) {
        if (ia->m_strName != ib->m_strName || ia->m_strValue != ib->m_strValue) return where + ": attribute";
      }
      if ((ia == ea) != (ib == eb)) return where + ": attribute count";
    }
    const CTagElement* child = b->FirstChild();
    for (const auto& oldChild : a->m_children) {
      if (!child) return where + ": fewer children";
      pending.emplace_back(oldChild.get(), child);
      child = child->Next();
    }
    if (child) return where + ": more children";
  }
  if (nodes != document.NodeCount()) return "node count";
  return std::string();
}

}  // namespace tag_tree
