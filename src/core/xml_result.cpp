// Readers of the summary, key and update answers over the tag parser, and the
// copy of each summary answer in the data folder.
#include "core/xml_result.h"

#include <climits>

#include "core/file_io.h"
#include "core/tag_parser.h"
#include "core/text.h"

namespace {

// Parses an answer under a root named "xml"; null when the text does not parse.
// The document points into the answer, which the callers keep alive.
std::unique_ptr<CTagDocument> ParseAnswer(const std::wstring& answer) {
  auto document = std::make_unique<CTagDocument>(L"xml");
  if (document->Parse(answer) != CTagDocument::kOk) return nullptr;
  return document;
}

std::wstring ChildText(const CTagElement* element, std::wstring_view name) { return GetText(FindChild(element, name)); }

// Every child node of the list element is one entry, whatever its name or kind.
template <typename Build>
void ReadEntries(const CTagElement* summary, std::wstring_view listName, Build build) {
  const CTagElement* list = FindChild(summary, listName);
  if (!list) return;
  for (const CTagElement* entry = list->FirstChild(); entry; entry = entry->Next()) build(entry);
}

}  // namespace

int WideToInt(std::wstring_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-value);  // INT_MAX + 1 negated is INT_MIN
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

bool CXmlResult::ReadSummary(const std::wstring& answer, const std::wstring& dataFolder) {
  m_nError = 0;
  if (!dataFolder.empty()) {
    // Kept for whoever looks into the data folder; nothing reads it back.
    std::string bytes = "\xEF\xBB\xBF" + text::WideToUtf8(answer);
    file_io::WriteWholeFile(dataFolder + L"\\Summary.xml", bytes);
  }

  std::unique_ptr<CTagDocument> document = ParseAnswer(answer);
  if (!document) return false;
  const CTagElement* root = document->Root();
  const CTagElement* summary = FindChild(root, L"summary");
  if (!summary) return true;

  if (const CTagElement* item = FindChild(FindChild(summary, L"error"), L"item")) {
    m_nError = 1;
    m_strSource = ChildText(item, L"source");
    m_strMessage = ChildText(item, L"message");
  }
  ReadEntries(summary, L"mail", [this](const CTagElement* entry) {
    m_listMail.push_back(CMailInfo{ChildText(entry, L"id"), ChildText(entry, L"from"), ChildText(entry, L"subject")});
  });
  ReadEntries(summary, L"calendar", [this](const CTagElement* entry) {
    m_listAppointment.push_back(CAppointmentInfo{ChildText(entry, L"id"), ChildText(entry, L"subject")});
  });
  ReadEntries(summary, L"board", [this](const CTagElement* entry) {
    m_listBoard.push_back(CBoardArticleInfo{ChildText(entry, L"bid") + L":" + ChildText(entry, L"btid"),
                                            ChildText(entry, L"bname"), ChildText(entry, L"writer")});
  });
  ReadEntries(summary, L"approval", [this](const CTagElement* entry) {
    m_listApproval.push_back(CApprovalInfo{ChildText(entry, L"apdid") + L":" + ChildText(entry, L"appid"),
                                           ChildText(entry, L"subject"), ChildText(entry, L"drafter")});
  });
  return true;
}

bool ReadKeyAnswer(const std::wstring& answer, std::wstring& key) {
  std::unique_ptr<CTagDocument> document = ParseAnswer(answer);
  if (!document) return false;
  const CTagElement* root = document->Root();
  if (const CTagElement* element = FindChild(root, L"key")) key = GetText(element);
  return true;
}

bool ReadUpdateAnswer(const std::wstring& answer, int& version, std::wstring& download, std::wstring& message) {
  std::unique_ptr<CTagDocument> document = ParseAnswer(answer);
  if (!document) return false;
  const CTagElement* root = document->Root();
  const CTagElement* update = FindChild(root, L"update");
  if (!update) return false;
  version = 100;
  if (const CTagElement* element = FindChild(update, L"version")) version = WideToInt(GetText(element));
  if (const CTagElement* element = FindChild(update, L"download")) download = GetText(element);
  if (const CTagElement* element = FindChild(update, L"message")) message = GetText(element);
  return true;
}
