// Test helper: the registry as the tests see it, through the raw API rather
// than the program's own profile functions: reading and writing values,
// removing the program's state, and keys a test owns for its duration.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace testreg {

// Where the program keeps its settings (per interface language) and its
// "start with Windows" value: names other programs and stored settings rely on.
inline const std::wstring kEnglishProgramKey = L"Software\\Zentro\\Veltaro7 Notifier";
inline const std::wstring kKoreanProgramKey = L"Software\\Zentro\\\uBCA8\uD0C0\uB85C7 \uC54C\uB9AC\uBBF8";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunValue[] = L"Veltaro7 Notifier";

bool KeyExists(HKEY root, const std::wstring& path);
// A REG_DWORD value; nullopt when missing or of another type.
std::optional<DWORD> ReadDword(HKEY root, const std::wstring& path, const wchar_t* name);
// A REG_SZ or REG_EXPAND_SZ value (not expanded), without its terminating
// zero; nullopt when missing or of another type. type receives the type.
std::optional<std::wstring> ReadString(HKEY root, const std::wstring& path, const wchar_t* name, DWORD* type = nullptr);
// Creates the key when needed; false on failure.
bool WriteDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value);
bool WriteString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value,
                 DWORD type = REG_SZ);

// Removes the program's keys of both languages and its Run value.
void DeleteProgramState();

// A key (and its tree) that a test owns: its former default value is saved
// and put back at the end, so the prefix keeps what Wine installed.
class ScopedKey {
 public:
  ScopedKey(HKEY root, std::wstring subkey);
  ~ScopedKey();
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;

  // Creates the key, with a default value unless value is null.
  void Set(const wchar_t* value, DWORD type = REG_SZ);
  // A named value in a subkey of it ("" for the key itself), created as needed.
  void SetNamed(const wchar_t* subkey, const wchar_t* name, const wchar_t* value);

 private:
  HKEY m_hRoot;
  std::wstring m_strSubkey;
  bool m_bExisted = false;
  bool m_bHadValue = false;
  DWORD m_nType = REG_SZ;
  std::wstring m_strValue;
};

}  // namespace testreg
