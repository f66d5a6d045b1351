// The per-account files of identifiers already announced, one per kind of
// item, and the rule that marks the entries of a summary that are new.
//
// File format: one identifier per line, each line ended by CR LF, one byte per
// character. An identifier that this form cannot hold exactly (a character
// above U+00FF, a line feed, or a leading tab) is written as a tab followed
// by its UTF-16 code units in upper-case hex. Identifiers read from answers
// never begin with a tab (the parser skips tabs before a text), so that form
// cannot meet an identifier written byte for byte. No Win32 header here.
#pragma once

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "core/xml_result.h"

class CNotifiedHistory {
 public:
  // Formats the four paths "<dataFolder>\<stem>_mail.txt" and its siblings;
  // with an empty data folder the paths stay empty and nothing is stored.
  // The stem is FileStem(user, address).
  CNotifiedHistory(const std::wstring& dataFolder, const std::wstring& user,
                   const std::wstring& address = std::wstring());

  // The part of the file names that tells the account. Without an address it
  // is the e-mail, the name the files always had: characters that cannot
  // stand in a file name, and "%" itself, are written as "%" and two hex
  // digits ("a/b" gives "a%2Fb"), so every path names a file inside the data
  // folder and no two e-mails share one. An account that shares its e-mail
  // with another at a second server is given its address too: the e-mail's
  // stem, "%~" (which no e-mail's stem holds, as each "%" there is followed by
  // two hex digits) and the canonical address escaped the same way, so
  // "kim@x" at "https://gw2:8443" gives "kim@x%~https%3A%2F%2Fgw2%3A8443".
  // The stem depends on nothing but these two, so it stays the same over
  // restarts, reorders and changes of the other account.
  static std::wstring FileStem(const std::wstring& user, const std::wstring& address = std::wstring());

  std::wstring m_strMailPath, m_strAppointmentPath, m_strBoardPath, m_strApprovalPath;
  // The names older versions gave an e-mail holding "%" (which they did not
  // escape): read while the new file does not exist yet, removed once it
  // does. Empty when they are the same as the new ones.
  std::wstring m_strLegacyMailPath, m_strLegacyAppointmentPath, m_strLegacyBoardPath, m_strLegacyApprovalPath;

  // Every path above that is not empty.
  std::vector<std::wstring> Paths() const;

  // Appends each line of the file to list; a missing or unreadable file adds nothing.
  static void LoadList(const std::wstring& path, std::list<std::wstring>& list);
  // Replaces the file by the list, one line each; an unwritable file is skipped.
  static void SaveList(const std::wstring& path, const std::list<std::wstring>& list);

  // The file's bytes for a list, and the lines of such bytes appended to a list.
  static std::string Serialize(const std::list<std::wstring>& list);
  static void Deserialize(std::string_view bytes, std::list<std::wstring>& list);

  struct TKindResult {
    int m_nNew = 0;
    int m_nTotal = 0;
  };
  // The rule for one kind: entries whose identifier the file does not hold
  // (compared exactly) get m_bNew = 1; when any is new, the file is replaced
  // by the identifiers of the whole list in order. An empty list touches nothing.
  TKindResult CollectMail(std::list<CXmlResult::CMailInfo>& list);
  TKindResult CollectAppointments(std::list<CXmlResult::CAppointmentInfo>& list);
  TKindResult CollectBoard(std::list<CXmlResult::CBoardArticleInfo>& list);
  TKindResult CollectApproval(std::list<CXmlResult::CApprovalInfo>& list);
};
