// Registry-backed profile values under HKCU\Software\<company>\<title>.
#include "win32/profile.h"

#include <iterator>
#include <vector>

#include "win32/handles.h"
#include "win32/resources.h"

namespace win32 {

namespace {

constexpr int kReadAttempts = 4;

// Empty until a company is named. It has no lock, so it must be set before other threads read it.
std::wstring g_strCompany;

std::wstring SectionPath(const wchar_t* section) { return ProfileKeyPath() + L"\\" + section; }

UniqueKey OpenSection(const wchar_t* section) {
  UniqueKey key;
  if (g_strCompany.empty()) return key;
  // put() exposes the owner's own slot; after a failure release() empties it without closing
  // whatever the call left there.
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
    key.release();
  return key;
}

// Creates missing parent keys as well. The handle may only set values, so it cannot serve a read.
UniqueKey CreateSection(const wchar_t* section) {
  UniqueKey key;
  if (g_strCompany.empty()) return key;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
    key.release();
  return key;
}

}  // namespace

void SetRegistryKey(const std::wstring& company) { g_strCompany = company; }

std::wstring ProfileKeyPath() {
  if (g_strCompany.empty()) return std::wstring();
  return L"Software\\" + g_strCompany + L"\\" + AppTitle();
}

UINT GetProfileInt(const wchar_t* section, const wchar_t* entry, int defaultValue) {
  UniqueKey key = OpenSection(section);
  if (!key) return static_cast<UINT>(defaultValue);
  DWORD type = 0, value = 0, size = sizeof value;
  // size goes in as the room available and comes back as the stored length. Negative numbers
  // return as their unsigned pattern: -1 gives 0xFFFFFFFF, and a cast to int restores it.
  if (::RegQueryValueExW(key.get(), entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return static_cast<UINT>(defaultValue);
  return value;
}

std::wstring GetProfileString(const wchar_t* section, const wchar_t* entry, const wchar_t* defaultValue) {
  const std::wstring fallback = defaultValue ? defaultValue : L"";
  UniqueKey key = OpenSection(section);
  if (!key) return fallback;
  DWORD type = 0, size = 0;
  if (::RegQueryValueExW(key.get(), entry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
    return fallback;
  // The value may grow between two queries: ask again a few times, with room
  // for every byte it holds (an odd count included) and one more character.
  std::vector<wchar_t> buffer;
  LSTATUS status = ERROR_MORE_DATA;
  for (int attempt = 0; attempt < kReadAttempts && status == ERROR_MORE_DATA; ++attempt) {
    // Rounds up to whole characters: 7 bytes give 8 / 2 = 4 units, and 8 bytes give 9 / 2 = 4 too.
    // The query is told of these units only, so the extra one stays free for the terminator. On
    // ERROR_MORE_DATA size holds the new need for the next turn.
    const size_t units = (static_cast<size_t>(size) + 1) / sizeof(wchar_t);
    buffer.assign(units + 1, L'\0');
    size = static_cast<DWORD>(units * sizeof(wchar_t));
    status = ::RegQueryValueExW(key.get(), entry, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  }
  // The type is checked again because the value may have been replaced since the first query.
  if (status != ERROR_SUCCESS || type != REG_SZ) return fallback;
  // Stored texts need not end with a zero; a last odd byte is half a character.
  buffer[size / sizeof(wchar_t)] = L'\0';
  // Built from the pointer, so the text ends at its first zero even when more is stored.
  return std::wstring(buffer.data());
}

bool WriteProfileInt(const wchar_t* section, const wchar_t* entry, int value) {
  UniqueKey key = CreateSection(section);
  if (!key) return false;
  const DWORD data = static_cast<DWORD>(value);
  return ::RegSetValueExW(key.get(), entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
         ERROR_SUCCESS;
}

bool WriteProfileString(const wchar_t* section, const wchar_t* entry, const std::wstring& value) {
  UniqueKey key = CreateSection(section);
  if (!key) return false;
  // The size counts bytes and includes the terminator: "abc" takes (3 + 1) * 2 = 8.
  const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  return ::RegSetValueExW(key.get(), entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) ==
         ERROR_SUCCESS;
}

bool DeleteProfileSection(const wchar_t* section) {
  // Without a company the path would be just a backslash and the section name.
  if (g_strCompany.empty()) return false;
  const std::wstring path = SectionPath(section);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
  // This second delete decides the result: "not found" means the tree call already removed the
  // key, while a key with subkeys left cannot be deleted and gives false.
  const LSTATUS status = ::RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool ProfileSectionExists(const wchar_t* section) { return static_cast<bool>(OpenSection(section)); }

std::vector<std::wstring> ProfileSections() {
  std::vector<std::wstring> names;
  if (g_strCompany.empty()) return names;
  UniqueKey key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, ProfileKeyPath().c_str(), 0, KEY_ENUMERATE_SUB_KEYS, key.put()) !=
      ERROR_SUCCESS) {
    key.release();
    return names;
  }
  // Key names are at most 255 characters.
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    // The call overwrites length with the name's length, without its terminator, so the full room
    // must be restored at each turn.
    DWORD length = static_cast<DWORD>(std::size(name));
    // Running out of subkeys ends the loop, as does any other error; the names read so far are
    // returned.
    if (::RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

}  // namespace win32
