// The one HTTP operation of the program: a GET whose answer must be an XML
// document. The request address is built from the server's base address, a
// path, optional credentials (sent encrypted as "auth") and an optional query;
// the answer counts only with status 200 and a "text/xml" content type, and
// its UTF-8 body comes back as wide text. Every call opens and closes its own
// internet session, so calls on different threads never share state.
//
// No call blocks its thread for more than kRequestDeadlineMs, whatever the
// server, the network or the name lookup does; a body above kMaxBodyBytes or short of its Content-Length
// fails the request. Redirects from HTTPS to plain HTTP fail it too, and so
// does a server certificate the system does not trust for the host name.
// Every request goes to the diagnostic log with its path but not its query.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "core/account_status.h"

class CWebRequest {
 public:
  // 25 s in the product; defined by the deadline object the program links
  // (src/net/CMakeLists.txt), so the tests' programs can wait less.
  static const unsigned long kRequestDeadlineMs;
  static constexpr std::size_t kMaxBodyBytes = 16u * 1024 * 1024;

  // Copies the base address; a copy longer than 7 characters loses all its
  // trailing "/" so that paths, which begin with "/", join with one slash.
  explicit CWebRequest(const std::wstring& server);

  // credentials and query: nullptr means absent. An empty query still adds
  // its separator ("?" or "&"). On failure text is left as it was.
  bool RequestXml(const std::wstring& path, const std::wstring* credentials, const std::wstring* query,
                  std::wstring& text);

  // The address RequestXml sends for these arguments (credentials encrypted).
  std::wstring BuildUrl(const std::wstring& path, const std::wstring* credentials, const std::wstring* query) const;

  // Why the last RequestXml failed, for a person to read; kNone after success.
  enum class Failure { kNone, kTimedOut, kUnreachable, kCertificate, kBadAnswer, kProxyAuth };
  // The same as an account's check failure (an HTTP status apart from an
  // unreadable answer).
  account_status::Failure CheckFailure() const;

  std::wstring m_strServer;
  Failure m_eFailure = Failure::kNone;
  // With kBadAnswer: the answer's HTTP status when it was not 200, else 0;
  // 407 with kProxyAuth.
  unsigned long m_nHttpStatus = 0;
  // Optional, set before a request: an event that ends the wait for the
  // answer early (the exchange's thread then finishes by itself). The request
  // fails, and m_bGaveUp tells why.
  HANDLE m_hGiveUp = nullptr;
  bool m_bGaveUp = false;
};
