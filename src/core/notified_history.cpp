// The history files of announced identifiers and the rule for new entries;
// owns the file format (one identifier per line, hex for the rest).
#include "core/notified_history.h"

#include <unordered_set>

#include "core/account_key.h"
#include "core/file_io.h"
#include "core/text.h"

namespace {

// Remembers which items were already announced, in one file per account and kind, so that a new
// summary marks just the unknown ones. The constructor derives the paths from e-mail and address
// through FileStem and FileNamePart. The public Collect methods pass their pair of paths to the
// Collect template, which reads the old identifiers, marks and counts the entries and rewrites the
// file. Serialize and Deserialize turn lists into bytes and back through AppendLine and
// DecodeLine, which must agree on the tab that marks a hex line.
constexpr char kEscapeMark = '\t';

// Whether the identifier survives one byte per character in a line of its own.
bool StoresPlain(const std::wstring& id) {
  // DecodeLine could take a plain line with a leading tab for the hex form.
  if (!id.empty() && id.front() == L'\t') return false;
  // A carriage return may stay, even at the end: "a\r" is stored as "a\r\r\n", and Deserialize
  // takes off only one.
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
    // Code units rather than wchar_t values keep the file the same where wchar_t is wider than 16
    // bits. U+AC00 becomes a tab and "AC00", four digits with the highest first, so DecodeLine
    // needs no separators.
    for (char16_t unit : text::ToUtf16(id)) {
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(text::kHexDigits[(unit >> shift) & 0xF]);
    }
  }
  out += "\r\n";
}

std::wstring DecodeLine(std::string_view line) {
  // A line that has the mark but not whole groups of four hex digits falls through to the byte
  // form below, so an odd line still gives an identifier instead of an error.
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

// Whether Windows takes a name with this part before its first dot for a
// device ("nul.x" is the device NUL).
bool IsDeviceStem(std::wstring_view stem) {
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  static constexpr std::wstring_view kPlain[] = {L"con", L"prn", L"aux", L"nul"};
  static constexpr std::wstring_view kNumbered[] = {L"com", L"lpt"};
  auto same = [](std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      wchar_t c = a[i];
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
      if (c != b[i]) return false;
    }
    return true;
  };
  for (std::wstring_view name : kPlain) {
    if (same(stem, name)) return true;
  }
  if (stem.size() == 4 && stem[3] >= L'1' && stem[3] <= L'9') {
    for (std::wstring_view name : kNumbered) {
      if (same(stem.substr(0, 3), name)) return true;
    }
  }
  return false;
}

// A text as part of a file name: characters that no file name can hold (path
// separators, wildcards, control characters) become "%" and two hex digits, and
// so does "%" (unless escapePercent is false, as older versions had it) and
// the first letter of a leading device name such as "con." or "nul.". Every
// other e-mail keeps the name it always had, so existing files still load.
std::wstring FileNamePart(const std::wstring& user, bool escapePercent = true) {
  // Only a name with a dot needs the device test: the suffix makes "con" into "con_mail.txt",
  // whose part before the first dot is no device, whereas "con.kim" would begin with one.
  const size_t dot = user.find(L'.');
  const bool device = dot != std::wstring::npos && IsDeviceStem(std::wstring_view(user).substr(0, dot));
  std::wstring name;
  name.reserve(user.size());
  for (size_t i = 0; i < user.size(); ++i) {
    const wchar_t c = user[i];
    const bool unusable = c < 0x20 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos ||
                          (escapePercent && c == L'%');
    if (unusable || (device && i == 0)) {
      name.push_back(L'%');
      // Two digits are enough, as each character that gets here is ASCII: "/" gives "%2F", and
      // "con.kim" becomes "%63on.kim".
      name.push_back(static_cast<wchar_t>(text::kHexDigits[(c >> 4) & 0xF]));
      name.push_back(static_cast<wchar_t>(text::kHexDigits[c & 0xF]));
    } else {
      name.push_back(c);
    }
  }
  return name;
}

template <typename Info>
CNotifiedHistory::TKindResult Collect(const std::wstring& path, const std::wstring& legacyPath, std::list<Info>& list) {
  CNotifiedHistory::TKindResult result;
  if (list.empty()) return result;
  std::list<std::wstring> history;
  std::string bytes;
  if (file_io::ReadWholeFile(path, bytes)) {
    CNotifiedHistory::Deserialize(bytes, history);
  } else {
    CNotifiedHistory::LoadList(legacyPath, history);
  }
  // The set is not extended in the loop, so an identifier that appears twice in the list and not
  // in the file is counted as new both times.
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
  // The file then holds just the current list, which keeps it from growing: with A and B on file
  // and B and C in the list, C is new, the file becomes B and C, and A would be new again if it
  // came back. The legacy file goes only after a successful write, so that its identifiers are not
  // dropped before they are replaced.
  if (result.m_nNew > 0 && file_io::WriteWholeFile(path, CNotifiedHistory::Serialize(current))) {
    file_io::RemoveFile(legacyPath);
  }
  return result;
}

}  // namespace

CNotifiedHistory::CNotifiedHistory(const std::wstring& dataFolder, const std::wstring& user,
                                   const std::wstring& address) {
  if (dataFolder.empty()) return;
  const std::wstring stem = dataFolder + L"\\" + FileStem(user, address);
  m_strMailPath = stem + L"_mail.txt";
  m_strAppointmentPath = stem + L"_appointment.txt";
  m_strBoardPath = stem + L"_board.txt";
  m_strApprovalPath = stem + L"_approval.txt";
  // Without "%" both names would be equal, and Collect would delete as legacy the file it had just
  // written. For "a%b" they differ: "a%25b_mail.txt" is the new name, "a%b_mail.txt" the legacy
  // one.
  if (!address.empty() || user.find(L'%') == std::wstring::npos) return;
  const std::wstring legacy = dataFolder + L"\\" + FileNamePart(user, false);
  m_strLegacyMailPath = legacy + L"_mail.txt";
  m_strLegacyAppointmentPath = legacy + L"_appointment.txt";
  m_strLegacyBoardPath = legacy + L"_board.txt";
  m_strLegacyApprovalPath = legacy + L"_approval.txt";
}

std::wstring CNotifiedHistory::FileStem(const std::wstring& user, const std::wstring& address) {
  std::wstring stem = FileNamePart(user);
  if (!address.empty()) stem += L"%~" + FileNamePart(account_key::CanonicalAddress(address));
  return stem;
}

std::vector<std::wstring> CNotifiedHistory::Paths() const {
  std::vector<std::wstring> paths;
  for (const std::wstring* path :
       {&m_strMailPath, &m_strAppointmentPath, &m_strBoardPath, &m_strApprovalPath, &m_strLegacyMailPath,
        &m_strLegacyAppointmentPath, &m_strLegacyBoardPath, &m_strLegacyApprovalPath}) {
    if (!path->empty()) paths.push_back(*path);
  }
  return paths;
}

std::string CNotifiedHistory::Serialize(const std::list<std::wstring>& list) {
  std::string out;
  for (const std::wstring& id : list) AppendLine(out, id);
  return out;
}

void CNotifiedHistory::Deserialize(std::string_view bytes, std::list<std::wstring>& list) {
  // A last line without a line feed still counts, and a final line feed adds no empty entry:
  // "A\r\nB" and "A\r\nB\r\n" both give A and B.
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
  return Collect(m_strMailPath, m_strLegacyMailPath, list);
}

CNotifiedHistory::TKindResult CNotifiedHistory::CollectAppointments(std::list<CXmlResult::CAppointmentInfo>& list) {
  return Collect(m_strAppointmentPath, m_strLegacyAppointmentPath, list);
}

CNotifiedHistory::TKindResult CNotifiedHistory::CollectBoard(std::list<CXmlResult::CBoardArticleInfo>& list) {
  return Collect(m_strBoardPath, m_strLegacyBoardPath, list);
}

CNotifiedHistory::TKindResult CNotifiedHistory::CollectApproval(std::list<CXmlResult::CApprovalInfo>& list) {
  return Collect(m_strApprovalPath, m_strLegacyApprovalPath, list);
}
