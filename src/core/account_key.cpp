// Account identity: the letter-case rules and the canonical address.
#include "core/account_key.h"

#include <algorithm>

namespace account_key {

namespace {

// Brings addresses and e-mails into a form in which two spellings of one account compare equal.
// SameAddress and IsOnThisMachine both work on the string CanonicalAddress builds, while SameEmail
// folds character by character. The SameAccount below hands its fields to the header's overload,
// which requires both to match. Nothing here keeps state.
wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Only text is folded, so prefix must be passed in lower case.
bool StartsWithFolded(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (FoldAscii(text[i]) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool HasWebScheme(std::wstring_view url) {
  return StartsWithFolded(url, L"http://") || StartsWithFolded(url, L"https://");
}

std::wstring WithScheme(const std::wstring& url) { return HasWebScheme(url) ? url : L"http://" + url; }

std::wstring CanonicalAddress(std::wstring_view url) {
  std::wstring_view scheme = L"http";
  if (StartsWithFolded(url, L"https://")) {
    scheme = L"https";
    url.remove_prefix(8);
  } else if (StartsWithFolded(url, L"http://")) {
    url.remove_prefix(7);
  }
  // Without any of these characters the result is npos: the whole remainder is then the authority
  // and rest stays empty.
  const size_t authorityEnd = url.find_first_of(L"/?#");
  std::wstring authority(url.substr(0, authorityEnd));
  std::wstring_view rest = authorityEnd == std::wstring_view::npos ? std::wstring_view() : url.substr(authorityEnd);
  for (wchar_t& c : authority) c = FoldAscii(c);
  // The port is what follows the last colon, unless that colon sits inside
  // an IPv6 literal's brackets.
  const size_t colon = authority.rfind(L':');
  // "[::1]" keeps its last colon because a bracket follows it; "[::1]:80" has none after it and
  // loses the port under http.
  if (colon != std::wstring::npos && authority.find(L']', colon) == std::wstring::npos) {
    const std::wstring_view port = std::wstring_view(authority).substr(colon + 1);
    const bool isDefault =
        port.empty() || (scheme == L"http" && port == L"80") || (scheme == L"https" && port == L"443");
    // port views authority's buffer and must not be read after this.
    if (isDefault) authority.erase(colon);
  }
  while (!rest.empty() && rest.back() == L'/') rest.remove_suffix(1);
  std::wstring canonical(scheme);
  canonical += L"://";
  canonical += authority;
  canonical += rest;
  return canonical;
}

bool IsOnThisMachine(std::wstring_view url) {
  const std::wstring canonical = CanonicalAddress(url);
  std::wstring_view host = std::wstring_view(canonical).substr(canonical.find(L"://") + 3);
  host = host.substr(0, host.find_first_of(L"/?#"));
  // The user part goes before the cut at the colon, since "a:b@localhost" would otherwise leave
  // "a".
  host = host.substr(host.rfind(L'@') == std::wstring_view::npos ? 0 : host.rfind(L'@') + 1);
  // Handled before that cut too, because an IPv6 literal contains colons itself.
  if (host.starts_with(L"[")) return host.starts_with(L"[::1]");
  host = host.substr(0, host.find(L':'));
  if (host == L"localhost") return true;
  // An IPv4 literal in 127.0.0.0/8: four numbers, the first 127.
  if (!host.starts_with(L"127.") || std::count(host.begin(), host.end(), L'.') != 3) return false;
  return std::all_of(host.begin(), host.end(), [](wchar_t c) { return c == L'.' || (c >= L'0' && c <= L'9'); });
}

bool SameEmail(std::wstring_view a, std::wstring_view b) {
  // Equal lengths also keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

bool SameAddress(std::wstring_view a, std::wstring_view b) { return CanonicalAddress(a) == CanonicalAddress(b); }

bool SameAccount(const TAccountKey& a, const TAccountKey& b) {
  return SameAccount(a.m_strUser, a.m_strURL, b.m_strUser, b.m_strURL);
}

}  // namespace account_key
