// The web access addresses that a browser is sent to: the return path of each
// kind of notification, the signed-on redirect address that carries the
// encrypted token, the logon page for when no key could be had, and the path
// of the one-time key request. Pure text: the request itself is the caller's.
#pragma once

#include <string>

// Return paths, already escaped as the server expects them.
inline constexpr wchar_t kReturnHome[] = L"~%2fDefault.aspx";
inline constexpr wchar_t kReturnMail[] = L"~%2fMail%2fDefault.aspx";
inline constexpr wchar_t kReturnCalendar[] = L"~%2fCalendar%2fDefault.aspx";
inline constexpr wchar_t kReturnBoard[] = L"~%2fBoard%2fDefault.aspx";
inline constexpr wchar_t kReturnApproval[] = L"~%2fApproval%2fDefault.aspx?type=3d2074a6-c591-40bd-b8d5-f92072936dac";

// The return path of a notification's kind (NOTIFY_...); the home page for
// the account summary and anything else.
const wchar_t* ReturnPathForKind(int kind);

// Path and query of the one-time key request; the tick count keeps each
// request distinct and travels signed.
std::wstring KeyRequestPath(int tick);

// server + "/External/Redirect.ashx?auth=" + token + "&ReturnUrl=" + returnUrl
// + "&Lang=" + language, the token being "key|user|password" encrypted with
// the program's cipher. server is the base address without a trailing '/'.
std::wstring SignedOnAddress(const std::wstring& server, const std::wstring& key, const std::wstring& user,
                             const std::wstring& password, const std::wstring& returnUrl, const std::wstring& language);

// server + "/Logon.aspx?user=" + the escaped e-mail + "&ReturnUrl=" +
// returnUrl: the logon page with the e-mail filled in, never the password.
std::wstring LogonAddress(const std::wstring& server, const std::wstring& user, const std::wstring& returnUrl);

// Percent-encodes the UTF-8 bytes of a query value, so that an e-mail holding
// "&", "+", "#" or "=" still arrives as the one value it is; letters, digits,
// "-", ".", "_", "~" and "@" pass unchanged.
std::wstring EscapeQueryValue(const std::wstring& value);
