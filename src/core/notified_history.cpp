// The history files of announced identifiers and the rule for new entries;
// owns the file format (one identifier per line, hex for the rest).
#include "core/notified_history.h"

#include <unordered_set>

#include "core/file_io.h"
#include "core/text.h"

namespace {

constexpr char kEscapeMark = '\t';

// Whether the identifier survives one byte per character in a line of its own.
bool StoresPlain(const std::wstring& id) {
  if (!id.empty() && id.front() == L'\t') return false;
  for (wchar_t c : id) {
    if (static_cast<unsigned long>(c) > 0xFF || c == L'\n') return false;
  }
  return true;
}

void AppendLine(std::string& out, const std::wstring& id) {
  if (StoresPlain(id)) {
    for (wchar_t c : id) out.push_back(static_cast<char>(static_cast<unsigned char>(c)));
  } else {
    out.push_back(kEscapeMark);
    for (char16_t unit : text::ToUtf16(id)) {
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(text::kHexDigits[(unit >> shift) & 0xF]);
    }
  }
  out += "\r\n";
}

std::wstring DecodeLine(std::string_view line) {
  if (line.size() > 1 && line.front() == kEscapeMark && (line.size() - 1) % 4 == 0) {
    std::u16string units;
    bool valid = true;
    for (size_t i = 1; i < line.size() && valid; i += 4) {
      unsigned unit = 0;
      for (size_t k = 0; k < 4; ++k) {
        int digit = text::HexDigitValue(static_cast<unsigned char>(line[i + k]));
        if (digit < 0) {
          valid = false;
          break;
        }
        unit = unit * 16 + static_cast<unsigned>(digit);
      }
      units.push_back(static_cast<char16_t>(unit));
    }
    if (valid) return text::FromUtf16(units);
  }
  std::wstring id;
  id.reserve(line.size());
  for (char c : line) id.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return id;
}

template <typename Info>
CNotifiedHistory::TKindResult Collect(const std::wstring& path, std::list<Info>& list) {
  CNotifiedHistory::TKindResult result;
  if (list.empty()) return result;
  std::list<std::wstring> history;
  CNotifiedHistory::LoadList(path, history);
  const std::unordered_set<std::wstring> known(history.begin(), history.end());
  std::list<std::wstring> current;
  for (Info& entry : list) {
    if (!known.contains(entry.m_strId)) {
      entry.m_bNew = 1;
      ++result.m_nNew;
    }
    current.push_back(entry.m_strId);
    ++result.m_nTotal;
  }
  if (result.m_nNew > 0) CNotifiedHistory::SaveList(path, current);
  return result;
}

}  // namespace

CNotifiedHistory::CNotifiedHistory(const std::wstring& dataFolder, const std::wstring& user) {
  if (dataFolder.empty()) return;
  const std::wstring stem = dataFolder + L"\\" + user;
  m_strMailPath = stem + L"_mail.txt";
  m_strAppointmentPath = stem + L"_appointment.txt";
  m_strBoardPath = stem + L"_board.txt";
  m_strApprovalPath = stem + L"_approval.txt";
}

std::string CNotifiedHistory::Serialize(const std::list<std::wstring>& list) {
  std::string out;
  for (const std::wstring& id : list) AppendLine(out, id);
  return out;
}

void CNotifiedHistory::Deserialize(std::string_view bytes, std::list<std::wstring>& list) {
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    // Only a carriage return right before the line feed belongs to the line end.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    list.push_back(DecodeLine(line));
  }
}

void CNotifiedHistory::LoadList(const std::wstring& path, std::list<std::wstring>& list) {
  std::string bytes;
  if (file_io::ReadWholeFile(path, bytes)) Deserialize(bytes, list);
}

void CNotifiedHistory::SaveList(const std::wstring& path, const std::list<std::wstring>& list) {
  file_io::WriteWholeFile(path, Serialize(list));
}

CNotifiedHistory::TKindResult CNotifiedHistory::CollectMail(std::list<CXmlResult::CMailInfo>& list) {
  return Collect(m_strMailPath, list);
}

CNotifiedHistory::TKindResult CNotifiedHistory::CollectAppointments(std::list<CXmlResult::CAppointmentInfo>& list) {
  return Collect(m_strAppointmentPath, list);
}

CNotifiedHistory::TKindResult CNotifiedHistory::CollectBoard(std::list<CXmlResult::CBoardArticleInfo>& list) {
  return Collect(m_strBoardPath, list);
}

CNotifiedHistory::TKindResult CNotifiedHistory::CollectApproval(std::list<CXmlResult::CApprovalInfo>& list) {
  return Collect(m_strApprovalPath, list);
}
