// The settings object: construction of its paths, the registry layout of the
// options and the accounts, and the account list under the settings lock.
#include "settings/notifier_config.h"

#include <shlobj.h>

#include <exception>
#include <memory>

#include "build_settings.h"
#include "core/attention.h"
#include "core/credential_cipher.h"
#include "core/text.h"
#include "win32/profile.h"
#include "win32/program_log.h"
#include "win32/resources.h"

namespace {

constexpr wchar_t kConfigSection[] = L"Config";

std::unique_ptr<CNotifierConfig> g_config;

std::wstring ModuleFolder() {
  const std::wstring path = win32::ModulePath();
  const size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// A minute of the day, or the default for a value out of 0..1439.
int QuietMinute(const wchar_t* entry, int defaultValue) {
  const UINT value = win32::GetProfileInt(kConfigSection, entry, defaultValue);
  return value < static_cast<UINT>(attention::kMinutesPerDay) ? static_cast<int>(value) : defaultValue;
}

std::wstring AccountSection(size_t index) { return text::Format(L"user%02u", static_cast<unsigned>(index)); }

// The "Password" text of a record: what was loaded while it still decrypts to
// the password in memory (a damaged text stands for an empty one), otherwise
// the password encrypted anew.
std::wstring StoredPasswordText(const CCredentialCipher& cipher, const TLoginConfig& login) {
  if (!login.m_strStoredPassword.empty()) {
    bool same = false;
    try {
      same = cipher.DecryptFromHex(login.m_strStoredPassword) == login.m_strPassword;
    } catch (const std::exception&) {
      same = login.m_strPassword.empty();
    }
    if (same) return login.m_strStoredPassword;
  }
  return login.m_strPassword.empty() ? std::wstring() : cipher.EncryptToHex(login.m_strPassword);
}

}  // namespace

CNotifierConfig::CNotifierConfig() {
  m_strModuleFolder = ModuleFolder();
  m_strUpdateURL = std::wstring(build_settings::kUpdateHost) + L"/veltaro7/NewVersion4DeVoviza.xml?v=230222";
  m_nVersion = kProgramVersion;

  wchar_t localAppData[MAX_PATH] = {};
  if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                   localAppData))) {
    ::CreateDirectoryW(text::Format(L"%s\\ORVEX", localAppData).c_str(), nullptr);
    m_strDataFolder = text::Format(L"%s\\ORVEX\\Veltaro7 Notifier", localAppData);
    ::CreateDirectoryW(m_strDataFolder.c_str(), nullptr);
  }
  win32::ProgramLog().SetFolder(m_strDataFolder);

  m_strSetupFile = m_strDataFolder + L"\\devoviza_setup.exe";
  // Without a data folder the path points at the drive's root: nothing of ours.
  if (!m_strDataFolder.empty()) ::DeleteFileW(m_strSetupFile.c_str());

  m_strAlarmSound = m_strModuleFolder + L"\\Alarm1.wav";
}

void CNotifierConfig::LoadSettings() {
  m_nCheckInterval = static_cast<int>(win32::GetProfileInt(kConfigSection, L"Check Interval", 10));
  m_bInTray = static_cast<BOOL>(win32::GetProfileInt(kConfigSection, L"InTray", 0));
  m_nCheckFlag = static_cast<int>(win32::GetProfileInt(kConfigSection, L"Check Flag", kCheckEnabled | kCheckMail));
  m_nNewBrowser = static_cast<int>(win32::GetProfileInt(kConfigSection, L"New Browser", 0));
  m_bCheckNewVersion = static_cast<BOOL>(win32::GetProfileInt(kConfigSection, L"Check New Version", 1));
  m_bAlertSound = static_cast<BOOL>(win32::GetProfileInt(kConfigSection, L"Alert Sound", 0));
  m_strWebBrowser = win32::GetProfileString(kConfigSection, L"WebBrowser", L"Default");
  // A registry of an older version has none of these: no pause, no quiet hours.
  m_nPauseUntil = win32::GetProfileInt(kConfigSection, L"Pause Until", 0);
  m_bQuietHours = win32::GetProfileInt(kConfigSection, L"Quiet Hours", 0) ? 1 : 0;
  m_nQuietStart = QuietMinute(L"Quiet Start", attention::kDefaultQuietStart);
  m_nQuietEnd = QuietMinute(L"Quiet End", attention::kDefaultQuietEnd);
  // Older versions write no such value: the log is on.
  m_bWriteLog = win32::GetProfileInt(kConfigSection, L"Write Log", 1) ? 1 : 0;
  win32::ProgramLog().SetEnabled(m_bWriteLog != 0);
  // Absent in an older registry; a value this version does not know is the popup.
  const UINT style = win32::GetProfileInt(kConfigSection, L"Notify Style", kNotifyPopup);
  m_nNotifyStyle = style == static_cast<UINT>(kNotifyWindows) ? kNotifyWindows : kNotifyPopup;

  m_bCheckEnabled = (m_nCheckFlag & kCheckEnabled) ? 1 : 0;
  m_bNotifyMail = (m_nCheckFlag & kCheckMail) ? 1 : 0;
  m_bNotifyAppointment = (m_nCheckFlag & kCheckAppointment) ? 1 : 0;
  m_bNotifyArticle = (m_nCheckFlag & kCheckArticle) ? 1 : 0;
  m_bNotifyApproval = (m_nCheckFlag & kCheckApproval) ? 1 : 0;

  LoadLogins();

  m_bStartWithWindows = RunValueExists() ? 1 : 0;
}

void CNotifierConfig::SaveSettings() {
  m_nCheckFlag = (m_bCheckEnabled ? kCheckEnabled : 0) | (m_bNotifyMail ? kCheckMail : 0) |
                 (m_bNotifyAppointment ? kCheckAppointment : 0) | (m_bNotifyArticle ? kCheckArticle : 0) |
                 (m_bNotifyApproval ? kCheckApproval : 0);

  win32::WriteProfileInt(kConfigSection, L"Check Flag", m_nCheckFlag);
  win32::WriteProfileInt(kConfigSection, L"Check Interval", m_nCheckInterval);
  win32::WriteProfileInt(kConfigSection, L"InTray", m_bInTray);
  win32::WriteProfileInt(kConfigSection, L"New Browser", m_nNewBrowser);
  win32::WriteProfileInt(kConfigSection, L"Check New Version", m_bCheckNewVersion);
  win32::WriteProfileInt(kConfigSection, L"Alert Sound", m_bAlertSound);
  win32::WriteProfileString(kConfigSection, L"WebBrowser", m_strWebBrowser);
  SavePause();
  win32::WriteProfileInt(kConfigSection, L"Quiet Hours", m_bQuietHours ? 1 : 0);
  win32::WriteProfileInt(kConfigSection, L"Quiet Start", m_nQuietStart);
  win32::WriteProfileInt(kConfigSection, L"Quiet End", m_nQuietEnd);
  win32::WriteProfileInt(kConfigSection, L"Write Log", m_bWriteLog ? 1 : 0);
  win32::ProgramLog().SetEnabled(m_bWriteLog != 0);
  win32::WriteProfileInt(kConfigSection, L"Notify Style", m_nNotifyStyle);
}

void CNotifierConfig::SavePause() {
  // A DWORD holds the seconds up to 2106; a later or negative end is no pause.
  const long long end = m_nPauseUntil > 0 && m_nPauseUntil <= 0xFFFFFFFFLL ? m_nPauseUntil : 0;
  win32::WriteProfileInt(kConfigSection, L"Pause Until", static_cast<int>(static_cast<UINT>(end)));
}

void CNotifierConfig::LoadLogins() {
  // The count is unsigned in the registry; an absurd one must not make the
  // start read (and keep) millions of empty records.
  unsigned count = win32::GetProfileInt(kConfigSection, L"Login Count", 0);
  if (count > kMaxLogins) count = kMaxLogins;

  const CCredentialCipher cipher = ProgramCipher();
  for (unsigned index = 0; index < count; ++index) {
    const std::wstring section = AccountSection(index);
    TLoginConfig login;
    login.m_strURL = win32::GetProfileString(section.c_str(), L"URL", L"http://");
    login.m_strUser = win32::GetProfileString(section.c_str(), L"User", L"");
    login.m_bUse = static_cast<BOOL>(win32::GetProfileInt(section.c_str(), L"Use", 0));
    login.m_strLanguage = win32::GetProfileString(section.c_str(), L"Language", L"");

    const std::wstring stored = win32::GetProfileString(section.c_str(), L"Password", L"");
    login.m_strStoredPassword = stored;
    if (!stored.empty()) {
      try {
        login.m_strPassword = cipher.DecryptFromHex(stored);
      } catch (const std::exception&) {
        // Damaged cipher text: the account loads without a password and the
        // stored value stays until the user saves the account again.
        login.m_strPassword.clear();
      }
    }

    if (login.m_strLanguage.empty()) login.m_strLanguage = DefaultLanguage();

    win32::Lock lock(m_csLogins);
    m_listLogins.push_back(login);
  }
}

void CNotifierConfig::SaveLogins() {
  const CCredentialCipher cipher = ProgramCipher();
  size_t index = 0;
  for (const TLoginConfig& login : m_listLogins) {
    const std::wstring section = AccountSection(index++);
    const std::wstring password = StoredPasswordText(cipher, login);
    win32::WriteProfileString(section.c_str(), L"URL", login.m_strURL);
    win32::WriteProfileString(section.c_str(), L"User", login.m_strUser);
    win32::WriteProfileString(section.c_str(), L"Password", password);
    win32::WriteProfileInt(section.c_str(), L"Use", login.m_bUse);
    win32::WriteProfileString(section.c_str(), L"Language", login.m_strLanguage);
  }
  win32::WriteProfileInt(kConfigSection, L"Login Count", static_cast<int>(index));
}

BOOL CNotifierConfig::FindLogin(const std::wstring& user, TLoginConfig& out) {
  win32::Lock lock(m_csLogins);
  for (const TLoginConfig& login : m_listLogins) {
    if (login.m_strUser == user) {
      out = login;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CNotifierConfig::GetFirstActiveLogin(TLoginConfig& out) {
  win32::Lock lock(m_csLogins);
  for (const TLoginConfig& login : m_listLogins) {
    if (login.m_bUse) {
      out = login;
      return TRUE;
    }
  }
  return FALSE;
}

void CNotifierConfig::CopyLogins(std::list<TLoginConfig>& list) {
  win32::Lock lock(m_csLogins);
  list.insert(list.end(), m_listLogins.begin(), m_listLogins.end());
}

void CNotifierConfig::ReplaceLogins(const std::list<TLoginConfig>& list) {
  win32::Lock lock(m_csLogins);
  if (&list == &m_listLogins) return;
  m_listLogins.assign(list.begin(), list.end());
}

bool RunValueExists() {
  win32::UniqueKey key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
    key.release();
    return false;
  }
  // Presence is all that counts, whatever the value's type or length.
  return ::RegQueryValueExW(key.get(), kRunValueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::wstring DefaultLanguage() {
  wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
  if (::GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) > 0 &&
      ::CompareStringOrdinal(locale, -1, L"ko-KR", -1, TRUE) == CSTR_EQUAL)
    return L"ko";
  return L"en";
}

CNotifierConfig* GetConfig() {
  if (!g_config) g_config = std::make_unique<CNotifierConfig>();
  return g_config.get();
}

void DestroyConfig() { g_config.reset(); }
