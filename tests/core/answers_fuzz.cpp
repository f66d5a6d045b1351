// Drives the parser, the three answer readers and the history file form with
// arbitrary input. Nothing may crash, hang or read out of bounds, a parse ends
// in 0 or 100, and every list of identifiers reads back as it was written.
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

#include "core/notified_history.h"
#include "core/tag_parser.h"
#include "core/text.h"
#include "core/xml_result.h"

namespace {

void ParseRaw(const std::wstring& text) {
  CTagElement root(L"xml", CTagElement::kElement);
  CTagParser parser(text.data(), text.size(), &root);
  int result = parser.Parse();
  if (result != 0 && result != 100) std::abort();
  // Walk what was built the way the readers do.
  for (const auto& child : root.m_children) {
    (void)GetText(child.get());
    (void)FindChild(child.get(), L"MAIL");
  }
}

void CheckRoundTrip(const std::list<std::wstring>& ids) {
  std::list<std::wstring> back;
  CNotifiedHistory::Deserialize(CNotifiedHistory::Serialize(ids), back);
  if (back != ids) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring answer = text::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));

  CXmlResult result;
  result.ReadSummary(answer, L"");  // no folder: nothing is written
  std::wstring key;
  ReadKeyAnswer(answer, key);
  int version = 0;
  std::wstring download, message;
  ReadUpdateAnswer(answer, version, download, message);

  // The same bytes as UTF-16 code units, lone surrogates and all.
  std::wstring units;
  for (size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  ParseRaw(units);

  // Identifiers as the reader produced them, and the answer cut at each "|".
  std::list<std::wstring> ids;
  for (const auto& mail : result.m_listMail) ids.push_back(mail.m_strId);
  for (const auto& article : result.m_listBoard) ids.push_back(article.m_strId);
  size_t start = 0;
  for (size_t bar; (bar = answer.find(L'|', start)) != std::wstring::npos; start = bar + 1) {
    ids.push_back(answer.substr(start, bar - start));
  }
  ids.push_back(answer.substr(start));
  CheckRoundTrip(ids);

  // Whatever bytes a history file holds, reading them never fails.
  std::list<std::wstring> lines;
  CNotifiedHistory::Deserialize(std::string_view(reinterpret_cast<const char*>(data), size), lines);
  return 0;
}
