// What an administrator sets for every user: values under
// Software\Policies\Zentro\Veltaro7 Notifier in HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER (a valid machine value wins over the user's). A value
// present overrides the user's own setting while it stays there; the user's
// own value in the program's key is never written by it. The key is the
// product's English name in every interface language, as the administrative
// template (installer/policy/) can name only one. A value of another type or
// out of its range counts as absent and leaves a log line.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

inline constexpr wchar_t kPolicyKeyPath[] = L"Software\\Policies\\Zentro\\Veltaro7 Notifier";

struct TPolicies {
  std::optional<std::wstring> m_strWebAccessUrl;  // "WebAccessUrl": every new account starts with it
  bool m_bLockWebAccessUrl = false;               // "LockWebAccessUrl": and no account may use another
  std::optional<int> m_nMinCheckInterval;         // "MinimumCheckInterval", minutes
  std::optional<bool> m_bCheckNewVersion;         // "CheckNewVersion"
  std::optional<bool> m_bWriteLog;                // "DiagnosticLog"
  std::optional<int> m_nNotifyStyle;              // "NotificationStyle", CNotifierConfig::NotifyStyle
  std::optional<bool> m_bStartWithWindows;        // "StartWithWindows"
};

// One policy as the program reads it; the administrative template names the
// same values with the same types (tests/settings checks that it does).
struct TPolicyDefinition {
  const wchar_t* m_szName;
  DWORD m_nType;         // REG_SZ or REG_DWORD
  DWORD m_nMin, m_nMax;  // REG_DWORD only
};
const std::vector<TPolicyDefinition>& PolicyDefinitions();

// Reads both hives. problems receives one log event per value ignored.
TPolicies ReadPolicies(std::vector<std::wstring>& problems);
