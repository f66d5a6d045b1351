// Reading the administrator's policies from both hives.
#include "settings/policies.h"

#include "core/account_key.h"
#include "core/text.h"
#include "win32/handles.h"

namespace {

// Collects the administrator's policies from the machine and user hives into one TPolicies.
// ReadPolicies opens both keys, then walks kDefinitions and lets ReadValue check each value's
// type, size and range before it is copied to the field of the same name. The choice between hives
// is made value by value, so a lock may come from one hive and its address from the other. An
// absent policy leaves its optional empty, which is different from a policy set to 0.
constexpr DWORD kMaxUrl = 2048;

// The names must match the comparisons in ReadPolicies: a definition added here alone would be
// read and checked, but its value would reach no field.
const std::vector<TPolicyDefinition> kDefinitions = {
    {L"WebAccessUrl", REG_SZ, 0, 0},
    {L"LockWebAccessUrl", REG_DWORD, 0, 1},
    {L"MinimumCheckInterval", REG_DWORD, 5, 60},
    {L"CheckNewVersion", REG_DWORD, 0, 1},
    {L"DiagnosticLog", REG_DWORD, 0, 1},
    {L"NotificationStyle", REG_DWORD, 0, 1},
    {L"StartWithWindows", REG_DWORD, 0, 1},
};

struct TValue {
  DWORD m_nNumber = 0;
  std::wstring m_strText;
};

const wchar_t* HiveName(HKEY hive) { return hive == HKEY_LOCAL_MACHINE ? L"machine" : L"user"; }

// The value when present with the definition's type and in its range; a
// present but unusable one is reported.
bool ReadValue(HKEY key, HKEY hive, const TPolicyDefinition& def, TValue& out, std::vector<std::wstring>& problems) {
  DWORD type = 0, size = 0;
  // This first call fetches only type and size. A value that is not there ends here without a
  // report, because an unset policy is normal.
  if (::RegQueryValueExW(key, def.m_szName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  auto ignored = [&](const wchar_t* why) {
    problems.push_back(text::Format(L"Policy %s (%s) ignored: %s", def.m_szName, HiveName(hive), why));
    return false;
  };
  if (type != def.m_nType) return ignored(L"wrong type");
  if (def.m_nType == REG_DWORD) {
    DWORD value = 0;
    size = sizeof value;
    // A REG_DWORD can be stored with fewer than four bytes, so the returned size is checked as
    // well as the result.
    if (::RegQueryValueExW(key, def.m_szName, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        size != sizeof value)
      return ignored(L"unreadable");
    if (value < def.m_nMin || value > def.m_nMax) return ignored(L"out of range");
    out.m_nNumber = value;
    return true;
  }
  if (size > kMaxUrl * sizeof(wchar_t)) return ignored(L"too long");
  // The registry does not guarantee a terminator. The extra zeroed character supplies one: 10
  // stored bytes give 6 characters, 12 bytes of room.
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(key, def.m_szName, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
      ERROR_SUCCESS)
    return ignored(L"unreadable");
  buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
  // An address the program can use: http or https with a host.
  if (!account_key::HasWebScheme(buffer) ||
      account_key::CanonicalAddress(buffer).find(L"://") + 3 >= account_key::CanonicalAddress(buffer).size())
    return ignored(L"not a web address");
  out.m_strText = buffer;
  return true;
}

}  // namespace

const std::vector<TPolicyDefinition>& PolicyDefinitions() { return kDefinitions; }

TPolicies ReadPolicies(std::vector<std::wstring>& problems) {
  win32::UniqueKey keys[2];
  const HKEY hives[2] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  for (int i = 0; i < 2; ++i) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(hives[i], kPolicyKeyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) keys[i].reset(key);
  }
  TPolicies policies;
  for (const TPolicyDefinition& def : kDefinitions) {
    TValue value;
    bool found = false;
    // An unusable machine value does not end the search: with MinimumCheckInterval 90 for the
    // machine and 15 for the user, 90 is reported and 15 applies.
    for (int i = 0; i < 2 && !found; ++i) {
      if (keys[i]) found = ReadValue(keys[i].get(), hives[i], def, value, problems);
    }
    if (!found) continue;
    const std::wstring name = def.m_szName;
    if (name == L"WebAccessUrl") policies.m_strWebAccessUrl = value.m_strText;
    if (name == L"LockWebAccessUrl") policies.m_bLockWebAccessUrl = value.m_nNumber != 0;
    if (name == L"MinimumCheckInterval") policies.m_nMinCheckInterval = static_cast<int>(value.m_nNumber);
    if (name == L"CheckNewVersion") policies.m_bCheckNewVersion = value.m_nNumber != 0;
    if (name == L"DiagnosticLog") policies.m_bWriteLog = value.m_nNumber != 0;
    if (name == L"NotificationStyle") policies.m_nNotifyStyle = static_cast<int>(value.m_nNumber);
    if (name == L"StartWithWindows") policies.m_bStartWithWindows = value.m_nNumber != 0;
  }
  // A lock without an address to lock to locks nothing.
  if (!policies.m_strWebAccessUrl) policies.m_bLockWebAccessUrl = false;
  return policies;
}
