// Application profile values in the registry:
// HKEY_CURRENT_USER\Software\<company>\<application title>\<section>, numbers
// as REG_DWORD, texts as REG_SZ. A missing key or value, or one of another
// type, reads as the default; reading never creates a key.
// Until SetRegistryKey has named the company, reads give the defaults and
// writes store nothing (and return false).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace win32 {

// Called once at start, before any other thread exists.
void SetRegistryKey(const std::wstring& company);

// L"Software\\<company>\\" + AppTitle(); empty before SetRegistryKey.
std::wstring ProfileKeyPath();

UINT GetProfileInt(const wchar_t* section, const wchar_t* entry, int defaultValue);
std::wstring GetProfileString(const wchar_t* section, const wchar_t* entry, const wchar_t* defaultValue);
// Both create the section's key when it is missing.
bool WriteProfileInt(const wchar_t* section, const wchar_t* entry, int value);
bool WriteProfileString(const wchar_t* section, const wchar_t* entry, const std::wstring& value);
// Removes a section with its values and subsections; true when it is gone
// (also when it never was there).
bool DeleteProfileSection(const wchar_t* section);
// Whether the section's key exists.
bool ProfileSectionExists(const wchar_t* section);
// The names of the sections (subkeys of the program's key); empty before
// SetRegistryKey.
std::vector<std::wstring> ProfileSections();

}  // namespace win32
