// Raw registry access for tests (Wine's real registry under the test prefix).
#include "common/registry.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <utility>

#include "win32/handles.h"

namespace testreg {

// Reads, writes and clears registry entries for tests by calling the Win32 functions directly. The
// free functions take a root and a path, so callers hold no open handles, and a failed read comes
// back as an empty optional. The scoped key builds on them: it notes the key's default value,
// clears the key, lets the test fill it, and on destruction wipes it and writes the noted value
// back.
bool KeyExists(HKEY root, const std::wstring& path) {
  win32::UniqueKey key;
  const bool exists = ::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
  if (!exists) key.release();
  return exists;
}

std::optional<DWORD> ReadDword(HKEY root, const std::wstring& path, const wchar_t* name) {
  DWORD value = 0, size = sizeof value, type = 0;
  // Four bytes are offered, so longer data fails the call itself. Shorter data of another type can
  // still fit: a one-character REG_SZ takes 4 bytes with its zero, and only the type check turns
  // it away.
  if (::RegGetValueW(root, path.c_str(), name, RRF_RT_ANY, &type, &value, &size) != ERROR_SUCCESS || type != REG_DWORD)
    return std::nullopt;
  return value;
}

std::optional<std::wstring> ReadString(HKEY root, const std::wstring& path, const wchar_t* name, DWORD* type) {
  DWORD valueType = 0;
  // Cleared first so that a missing key or value leaves 0, while a value of an unwanted type
  // returns nullopt with its real type filled in.
  if (type) *type = 0;
  win32::UniqueKey key;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
    key.release();
    return std::nullopt;
  }
  DWORD size = 0;
  if (::RegQueryValueExW(key.get(), name, nullptr, &valueType, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  if (type) *type = valueType;
  if (valueType != REG_SZ && valueType != REG_EXPAND_SZ) return std::nullopt;
  // The size is in bytes and may be odd, so the buffer is rounded up: 5 bytes give (5 + 1) / 2 = 3
  // characters, enough room for the second query.
  std::wstring value((size + 1) / sizeof(wchar_t), L'\0');
  if (::RegQueryValueExW(key.get(), name, nullptr, &valueType, reinterpret_cast<BYTE*>(value.data()), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  value.resize(size / sizeof(wchar_t));
  // Stored strings may or may not include a terminating zero, so one is dropped only if present:
  // "ab" stored in 6 bytes becomes 3 characters, then 2.
  if (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

bool WriteDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value) {
  return ::RegSetKeyValueW(root, path.c_str(), name, REG_DWORD, &value, sizeof value) == ERROR_SUCCESS;
}

bool WriteString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value, DWORD type) {
  // The byte count covers the terminating zero: "ab" is written as (2 + 1) * 2 = 6 bytes.
  return ::RegSetKeyValueW(root, path.c_str(), name, type, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void DeleteProgramState() {
  // Results are ignored because a key or value that is already absent is a normal starting state.
  for (const std::wstring& key : {kEnglishProgramKey, kKoreanProgramKey}) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
  }
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue);
}

namespace {

void SetDefault(HKEY key, const std::wstring& value, DWORD type) {
  ::RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

ScopedKey::ScopedKey(HKEY root, std::wstring subkey) : m_hRoot(root), m_strSubkey(std::move(subkey)) {
  m_bExisted = KeyExists(m_hRoot, m_strSubkey);
  if (m_bExisted) {
    std::optional<std::wstring> value = ReadString(m_hRoot, m_strSubkey, nullptr, &m_nType);
    // Kept apart from m_bExisted, so that a key which had no default string is recreated without
    // one instead of with an empty one.
    m_bHadValue = value.has_value();
    if (value) m_strValue = *value;
  }
  ::RegDeleteTreeW(m_hRoot, m_strSubkey.c_str());
}

ScopedKey::~ScopedKey() {
  ::RegDeleteTreeW(m_hRoot, m_strSubkey.c_str());
  ::RegDeleteKeyW(m_hRoot, m_strSubkey.c_str());
  if (m_bExisted) {
    win32::UniqueKey key;
    ::RegCreateKeyExW(m_hRoot, m_strSubkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr);
    if (m_bHadValue) SetDefault(key.get(), m_strValue, m_nType);
  }
}

void ScopedKey::Set(const wchar_t* value, DWORD type) {
  win32::UniqueKey key;
  if (::RegCreateKeyExW(m_hRoot, m_strSubkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr) !=
      ERROR_SUCCESS) {
    key.release();
    ADD_FAILURE() << "cannot create the test key";
    return;
  }
  // Null leaves the default value unwritten, whereas L"" writes an empty string.
  if (value) SetDefault(key.get(), value, type);
}

void ScopedKey::SetNamed(const wchar_t* subkey, const wchar_t* name, const wchar_t* value) {
  // An empty subkey must not add a backslash, so the path is then the key's own. The pointer is
  // dereferenced and may not be null.
  const std::wstring path = *subkey ? m_strSubkey + L"\\" + subkey : m_strSubkey;
  if (!WriteString(m_hRoot, path, name, value)) ADD_FAILURE() << "cannot write the test key";
}

}  // namespace testreg
