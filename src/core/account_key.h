// What tells one login account from another: its e-mail, compared without
// letter case, and the address of its server, compared by scheme, host and
// port without letter case (a default port and a trailing slash change
// nothing). Two accounts may share an e-mail at two servers; everything kept
// per account is kept under both. Letter case is folded for ASCII only: host
// names reach us in that form, and a fold that depended on a locale would
// let two builds disagree. No Win32 header here.
#pragma once

#include <string>
#include <string_view>

namespace account_key {

// Whether the address begins with "http://" or "https://", in any letter case.
bool HasWebScheme(std::wstring_view url);

// The address as stored: unchanged when it has a web scheme, otherwise with
// "http://" in front, as the user means a bare host name.
std::wstring WithScheme(const std::wstring& url);

// The form two addresses are compared in: scheme and host (with user and
// port) in lower case, no port where it is the scheme's default, no trailing
// slash; the path keeps its letter case. An address without a scheme is an
// http one.
std::wstring CanonicalAddress(std::wstring_view url);

// Whether the address names this machine (localhost, 127.x.x.x, [::1]),
// which needs no network to be reached.
bool IsOnThisMachine(std::wstring_view url);

bool SameEmail(std::wstring_view a, std::wstring_view b);
bool SameAddress(std::wstring_view a, std::wstring_view b);

// One account: the e-mail and the address as stored.
struct TAccountKey {
  std::wstring m_strUser;
  std::wstring m_strURL;
};

bool SameAccount(const TAccountKey& a, const TAccountKey& b);
inline bool SameAccount(std::wstring_view userA, std::wstring_view urlA, std::wstring_view userB,
                        std::wstring_view urlB) {
  return SameEmail(userA, userB) && SameAddress(urlA, urlB);
}

}  // namespace account_key
