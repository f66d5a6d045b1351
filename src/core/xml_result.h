// Readers of the three XML answers: the summary of an account's current
// items, the one-time sign-on key and the update notice. Each parses under a
// root named "xml" and walks the tree by child name; missing elements read
// as empty texts, empty lists or unchanged outputs. No Win32 header here.
#pragma once

#include <list>
#include <string>
#include <string_view>

class CXmlResult {
 public:
  struct CMailInfo {
    std::wstring m_strId, m_strFrom, m_strSubject;
    int m_bNew = 0;
  };
  struct CAppointmentInfo {
    std::wstring m_strId, m_strSubject;
    int m_bNew = 0;
  };
  struct CBoardArticleInfo {
    std::wstring m_strId, m_strBoardName, m_strWriter;  // m_strId: "bid:btid"
    int m_bNew = 0;
  };
  struct CApprovalInfo {
    std::wstring m_strId, m_strSubject, m_strDrafter;  // m_strId: "apdid:appid"
    int m_bNew = 0;
  };

  int m_nError = 0;  // 1 when the summary carried an error item
  std::wstring m_strSource, m_strMessage;
  std::list<CMailInfo> m_listMail;
  std::list<CAppointmentInfo> m_listAppointment;
  std::list<CBoardArticleInfo> m_listBoard;
  std::list<CApprovalInfo> m_listApproval;

  // Stores the answer as "<dataFolder>\Summary.xml" (UTF-8 with a byte-order
  // mark; skipped when the folder is empty or the file cannot be created),
  // then parses it and appends the entries. True when the text parsed, even
  // without a summary element.
  bool ReadSummary(const std::wstring& answer, const std::wstring& dataFolder);
};

// True when the text parsed; a top-level key element then sets key to its
// text, and without one key keeps what the caller put there.
bool ReadKeyAnswer(const std::wstring& answer, std::wstring& key);

// True only when the text parsed and has a top-level update element. Version
// becomes 100, or the number its version child starts with (read like _wtol);
// download and message change only when their elements are present.
bool ReadUpdateAnswer(const std::wstring& answer, int& version, std::wstring& download, std::wstring& message);

// Reads a decimal integer the way the C runtime's _wtol does, identically on
// every platform: leading white space, an optional sign, digits up to the
// first other character; no digits give 0; values past the int range stop at
// its limits.
int WideToInt(std::wstring_view text);
