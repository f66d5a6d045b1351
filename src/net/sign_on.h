// Signed-on web access addresses. BuildSignOnUrl fetches a one-time key from
// the account's server and returns the server's redirect address carrying the
// encrypted token "key|e-mail|password", the return path and the account's
// language; without a key it returns the logon page with the e-mail filled in
// (never the password). An e-mail that names no account leaves out unchanged.
// Runs on the user-interface thread; the key request is synchronous and
// bounded by the request client's deadline.
#pragma once

#include <string>

// Return paths, already escaped as the server expects them.
inline constexpr wchar_t kReturnHome[] = L"~%2fDefault.aspx";
inline constexpr wchar_t kReturnMail[] = L"~%2fMail%2fDefault.aspx";
inline constexpr wchar_t kReturnCalendar[] = L"~%2fCalendar%2fDefault.aspx";
inline constexpr wchar_t kReturnBoard[] = L"~%2fBoard%2fDefault.aspx";
inline constexpr wchar_t kReturnApproval[] = L"~%2fApproval%2fDefault.aspx?type=3d2074a6-c591-40bd-b8d5-f92072936dac";

void BuildSignOnUrl(const std::wstring& user, const std::wstring& returnUrl, std::wstring& out);
