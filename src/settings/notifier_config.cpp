// The settings object: construction of its paths, the registry layout of the
// options and the accounts, and the account list under the settings lock.
#include "settings/notifier_config.h"

#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <exception>
#include <memory>
#include <vector>

#include "build_settings.h"
#include "core/attention.h"
#include "core/credential_cipher.h"
#include "core/notified_history.h"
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

// The installer's address, when it was given one that the program can use.
std::wstring ReadPresetUrl() {
  wchar_t buffer[2049] = {};
  DWORD bytes = sizeof buffer - sizeof(wchar_t);
  DWORD type = 0;
  win32::UniqueKey key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, CNotifierConfig::kPresetKeyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS ||
      ::RegQueryValueExW(key.get(), CNotifierConfig::kPresetUrlValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                         &bytes) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::wstring();
  const std::wstring url(buffer);
  return account_key::HasWebScheme(url) ? url : std::wstring();
}

std::wstring AccountSection(size_t index) { return text::Format(L"user%02u", static_cast<unsigned>(index)); }

// A save in progress; see SaveLogins.
constexpr wchar_t kPendingSection[] = L"Pending Logins";
constexpr wchar_t kPendingCount[] = L"Count";
std::wstring PendingSection(size_t index) { return std::wstring(kPendingSection) + L"\\" + AccountSection(index); }

// One account's values as the registry holds them (the password as its text).
struct TStoredAccount {
  std::wstring m_strURL, m_strUser, m_strPassword, m_strLanguage;
  int m_nUse = 0;
  int m_nHistoryNaming = TLoginConfig::kHistoryUndecided;
  int m_nNotifyKinds = TLoginConfig::kKindsOfPage;
  int m_nMute = 0;
};

// The account a section's rules were written for, as "Rules For" holds it:
// its e-mail and address as the section stores them. Older versions rewrite
// a section's other values for whichever account comes at its index and
// leave these alone: rules that name another account are not this one's.
std::wstring RulesOwner(const std::wstring& user, const std::wstring& url) { return user + L"|" + url; }

TStoredAccount ReadStored(const std::wstring& section) {
  TStoredAccount stored;
  stored.m_strURL = win32::GetProfileString(section.c_str(), L"URL", L"http://");
  stored.m_strUser = win32::GetProfileString(section.c_str(), L"User", L"");
  stored.m_strPassword = win32::GetProfileString(section.c_str(), L"Password", L"");
  stored.m_nUse = static_cast<int>(win32::GetProfileInt(section.c_str(), L"Use", 0));
  stored.m_strLanguage = win32::GetProfileString(section.c_str(), L"Language", L"");
  // Older versions write no such value: the list decides.
  const UINT naming = win32::GetProfileInt(section.c_str(), L"History Files", TLoginConfig::kHistoryUndecided);
  if (naming == TLoginConfig::kHistoryByEmail || naming == TLoginConfig::kHistoryByAddress) {
    stored.m_nHistoryNaming = static_cast<int>(naming);
  }
  if (win32::GetProfileString(section.c_str(), L"Rules For", L"") == RulesOwner(stored.m_strUser, stored.m_strURL)) {
    const UINT kinds = win32::GetProfileInt(section.c_str(), L"Notify Kinds", static_cast<UINT>(-1));
    if (kinds != static_cast<UINT>(-1)) stored.m_nNotifyKinds = static_cast<int>(kinds) & CNotifierConfig::kKindBits;
    stored.m_nMute = win32::GetProfileInt(section.c_str(), L"Mute", 0) ? 1 : 0;
  }
  return stored;
}

bool WriteStored(CProfileWriter& writer, const std::wstring& section, const TStoredAccount& stored) {
  const wchar_t* name = section.c_str();
  return writer.WriteString(name, L"URL", stored.m_strURL) && writer.WriteString(name, L"User", stored.m_strUser) &&
         writer.WriteString(name, L"Password", stored.m_strPassword) && writer.WriteInt(name, L"Use", stored.m_nUse) &&
         writer.WriteString(name, L"Language", stored.m_strLanguage) &&
         writer.WriteInt(name, L"History Files",
                         stored.m_nHistoryNaming == TLoginConfig::kHistoryByAddress ? TLoginConfig::kHistoryByAddress
                                                                                    : TLoginConfig::kHistoryByEmail) &&
         writer.WriteInt(name, L"Notify Kinds", stored.m_nNotifyKinds) &&
         writer.WriteInt(name, L"Mute", stored.m_nMute) &&
         writer.WriteString(name, L"Rules For", RulesOwner(stored.m_strUser, stored.m_strURL));
}

// The second half of a save, and what a start does with a save it finds: a
// pending set that stands whole (its count written) is copied over the
// accounts' sections, "Login Count" follows, the sections past it go; a set
// without its count is dropped. Running it again after a crash in the middle
// gives the same result, so a crash anywhere leaves the old set or the new.
bool FinishPendingSave(CProfileWriter& writer) {
  const UINT count = win32::GetProfileInt(kPendingSection, kPendingCount, -1);
  if (count > CNotifierConfig::kMaxLogins) return writer.DeleteSection(kPendingSection);
  for (UINT index = 0; index < count; ++index) {
    if (!WriteStored(writer, AccountSection(index), ReadStored(PendingSection(index)))) return false;
  }
  if (!writer.WriteInt(L"Config", L"Login Count", static_cast<int>(count))) return false;
  for (const std::wstring& section : win32::ProfileSections()) {
    // Only names this program gives: "user" and at least two digits.
    if (section.size() < 6 || ::CompareStringOrdinal(section.c_str(), 4, L"user", 4, TRUE) != CSTR_EQUAL) continue;
    if (!std::all_of(section.begin() + 4, section.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) continue;
    const unsigned long index = std::wcstoul(section.c_str() + 4, nullptr, 10);
    if (index < count || AccountSection(index) != section) continue;
    if (!writer.DeleteSection(section.c_str())) return false;
  }
  return writer.DeleteSection(kPendingSection);
}

// Earlier versions stored "HTTPS://gw" as "http://HTTPS://gw", which never
// connects: such an address is read as the one the user typed.
std::wstring RepairedAddress(const std::wstring& url) {
  constexpr std::wstring_view kAdded = L"http://";
  if (url.size() <= kAdded.size() || url.compare(0, kAdded.size(), kAdded) != 0) return url;
  const std::wstring typed = url.substr(kAdded.size());
  const bool lowerScheme = typed.starts_with(L"http://") || typed.starts_with(L"https://");
  return account_key::HasWebScheme(typed) && !lowerScheme ? typed : url;
}

// Two e-mails whose own history file names are one file (the file system
// ignores letter case, also beyond ASCII).
bool SameHistoryStem(const std::wstring& a, const std::wstring& b) {
  const std::wstring stemA = CNotifiedHistory::FileStem(a), stemB = CNotifiedHistory::FileStem(b);
  return ::CompareStringOrdinal(stemA.c_str(), static_cast<int>(stemA.size()), stemB.c_str(),
                                static_cast<int>(stemB.size()), TRUE) == CSTR_EQUAL;
}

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

int AccountCheckFlag(int pageFlag, const TLoginConfig& login) {
  if (login.m_nNotifyKinds == TLoginConfig::kKindsOfPage) return pageFlag;
  return (pageFlag & ~CNotifierConfig::kKindBits) | (login.m_nNotifyKinds & CNotifierConfig::kKindBits);
}

void CNotifierConfig::LoadSettings() {
  m_nCheckInterval = static_cast<int>(win32::GetProfileInt(kConfigSection, L"Check Interval", 10));
  m_bInTray = static_cast<BOOL>(win32::GetProfileInt(kConfigSection, L"InTray", 0));
  m_nCheckFlag = static_cast<int>(win32::GetProfileInt(kConfigSection, L"Check Flag", kCheckEnabled | kCheckMail));
  m_nNewBrowser = static_cast<int>(win32::GetProfileInt(kConfigSection, L"New Browser", 0));
  m_bCheckNewVersion = static_cast<BOOL>(win32::GetProfileInt(kConfigSection, L"Check New Version", 1));
  m_bAlertSound = static_cast<BOOL>(win32::GetProfileInt(kConfigSection, L"Alert Sound", 0));
  m_bShowDetails = win32::GetProfileInt(kConfigSection, L"Show Details", 0) ? 1 : 0;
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

  m_strPresetUrl = ReadPresetUrl();
  ApplyPolicies();

  m_bCheckEnabled = (m_nCheckFlag & kCheckEnabled) ? 1 : 0;
  m_bNotifyMail = (m_nCheckFlag & kCheckMail) ? 1 : 0;
  m_bNotifyAppointment = (m_nCheckFlag & kCheckAppointment) ? 1 : 0;
  m_bNotifyArticle = (m_nCheckFlag & kCheckArticle) ? 1 : 0;
  m_bNotifyApproval = (m_nCheckFlag & kCheckApproval) ? 1 : 0;

  LoadLogins();

  m_bStartWithWindows = RunValueExists() ? 1 : 0;
}

void CNotifierConfig::ApplyPolicies() {
  m_nOwnCheckInterval = m_nCheckInterval;
  m_bOwnCheckNewVersion = m_bCheckNewVersion;
  m_bOwnWriteLog = m_bWriteLog;
  m_nOwnNotifyStyle = m_nNotifyStyle;
  std::vector<std::wstring> problems;
  m_policies = ReadPolicies(problems);
  if (m_policies.m_nMinCheckInterval && m_nCheckInterval < *m_policies.m_nMinCheckInterval)
    m_nCheckInterval = *m_policies.m_nMinCheckInterval;
  if (m_policies.m_bCheckNewVersion) m_bCheckNewVersion = *m_policies.m_bCheckNewVersion ? 1 : 0;
  if (m_policies.m_bWriteLog) m_bWriteLog = *m_policies.m_bWriteLog ? 1 : 0;
  if (m_policies.m_nNotifyStyle) m_nNotifyStyle = *m_policies.m_nNotifyStyle;
  win32::ProgramLog().SetEnabled(m_bWriteLog != 0);
  for (const std::wstring& problem : problems) win32::LogEvent(problem);
}

std::wstring CNotifierConfig::NewAccountUrl() const {
  if (m_policies.m_strWebAccessUrl) return *m_policies.m_strWebAccessUrl;
  return m_strPresetUrl.empty() ? std::wstring(L"http://") : m_strPresetUrl;
}

bool CNotifierConfig::AddressAllowed(const std::wstring& url) const {
  return !m_policies.m_bLockWebAccessUrl || account_key::SameAddress(url, *m_policies.m_strWebAccessUrl);
}

void CNotifierConfig::SaveSettings() {
  // A setting a policy holds keeps the user's own value in the registry; a
  // minimum interval keeps it while the page still shows the minimum.
  const int interval = m_policies.m_nMinCheckInterval && m_nOwnCheckInterval < *m_policies.m_nMinCheckInterval &&
                               m_nCheckInterval == *m_policies.m_nMinCheckInterval
                           ? m_nOwnCheckInterval
                           : m_nCheckInterval;
  const BOOL checkNewVersion = m_policies.m_bCheckNewVersion ? m_bOwnCheckNewVersion : m_bCheckNewVersion;
  const BOOL writeLog = m_policies.m_bWriteLog ? m_bOwnWriteLog : m_bWriteLog;
  const int notifyStyle = m_policies.m_nNotifyStyle ? m_nOwnNotifyStyle : m_nNotifyStyle;
  m_nCheckFlag = (m_bCheckEnabled ? kCheckEnabled : 0) | (m_bNotifyMail ? kCheckMail : 0) |
                 (m_bNotifyAppointment ? kCheckAppointment : 0) | (m_bNotifyArticle ? kCheckArticle : 0) |
                 (m_bNotifyApproval ? kCheckApproval : 0);

  win32::WriteProfileInt(kConfigSection, L"Check Flag", m_nCheckFlag);
  win32::WriteProfileInt(kConfigSection, L"Check Interval", interval);
  win32::WriteProfileInt(kConfigSection, L"InTray", m_bInTray);
  win32::WriteProfileInt(kConfigSection, L"New Browser", m_nNewBrowser);
  win32::WriteProfileInt(kConfigSection, L"Check New Version", checkNewVersion);
  win32::WriteProfileInt(kConfigSection, L"Alert Sound", m_bAlertSound);
  win32::WriteProfileString(kConfigSection, L"WebBrowser", m_strWebBrowser);
  SavePause();
  win32::WriteProfileInt(kConfigSection, L"Quiet Hours", m_bQuietHours ? 1 : 0);
  win32::WriteProfileInt(kConfigSection, L"Quiet Start", m_nQuietStart);
  win32::WriteProfileInt(kConfigSection, L"Quiet End", m_nQuietEnd);
  win32::WriteProfileInt(kConfigSection, L"Write Log", writeLog ? 1 : 0);
  win32::ProgramLog().SetEnabled(m_bWriteLog != 0);
  win32::WriteProfileInt(kConfigSection, L"Notify Style", notifyStyle);
  win32::WriteProfileInt(kConfigSection, L"Show Details", m_bShowDetails ? 1 : 0);
  m_nOwnCheckInterval = interval;
}

void CNotifierConfig::SavePause() {
  // A DWORD holds the seconds up to 2106; a later or negative end is no pause.
  const long long end = m_nPauseUntil > 0 && m_nPauseUntil <= 0xFFFFFFFFLL ? m_nPauseUntil : 0;
  win32::WriteProfileInt(kConfigSection, L"Pause Until", static_cast<int>(static_cast<UINT>(end)));
}

void CNotifierConfig::LoadLogins() {
  if (win32::ProfileSectionExists(kPendingSection)) {
    CProfileWriter writer;
    FinishPendingSave(writer);
  }
  // The count is unsigned in the registry; an absurd one must not make the
  // start read (and keep) millions of empty records.
  unsigned count = win32::GetProfileInt(kConfigSection, L"Login Count", 0);
  if (count > kMaxLogins) count = kMaxLogins;

  const CCredentialCipher cipher = ProgramCipher();
  std::list<TLoginConfig> loaded;
  for (unsigned index = 0; index < count; ++index) {
    const TStoredAccount stored = ReadStored(AccountSection(index));
    TLoginConfig login;
    login.m_strURL = RepairedAddress(stored.m_strURL);
    login.m_strUser = stored.m_strUser;
    login.m_bUse = static_cast<BOOL>(stored.m_nUse);
    login.m_strLanguage = stored.m_strLanguage;
    login.m_nHistoryNaming = stored.m_nHistoryNaming;
    login.m_nNotifyKinds = stored.m_nNotifyKinds;
    login.m_bMute = static_cast<BOOL>(stored.m_nMute);

    login.m_strStoredPassword = stored.m_strPassword;
    if (!stored.m_strPassword.empty()) {
      try {
        login.m_strPassword = cipher.DecryptFromHex(stored.m_strPassword);
      } catch (const std::exception&) {
        // Damaged cipher text: the account loads without a password and the
        // stored value stays until the user saves the account again.
        login.m_strPassword.clear();
      }
    }

    if (login.m_strLanguage.empty()) login.m_strLanguage = DefaultLanguage();
    loaded.push_back(std::move(login));
  }
  // Under a policy that locks the address every account uses it, so that no
  // password goes to another server. In memory only: the stored address stays
  // until the user saves the accounts. One that would then repeat an earlier
  // account is left out.
  if (m_policies.m_bLockWebAccessUrl) {
    std::list<TLoginConfig> kept;
    for (TLoginConfig& login : loaded) {
      if (!AddressAllowed(login.m_strURL)) {
        win32::LogEvent(L"Policy LockWebAccessUrl: an account's address replaced by the policy's");
        login.m_strURL = *m_policies.m_strWebAccessUrl;
      }
      const account_key::TAccountKey key = login.Key();
      if (std::none_of(kept.begin(), kept.end(), [&](const TLoginConfig& other) { return other.Is(key); }))
        kept.push_back(std::move(login));
    }
    loaded.swap(kept);
  }
  win32::Lock lock(m_csLogins);
  m_listLogins.splice(m_listLogins.end(), loaded);
  DecideHistoryNaming(m_listLogins);
}

bool CNotifierConfig::SaveLogins() {
  CProfileWriter writer;
  return SaveLogins(writer);
}

bool CNotifierConfig::SaveLogins(CProfileWriter& writer) {
  {
    win32::Lock lock(m_csLogins);
    DecideHistoryNaming(m_listLogins);
  }
  const CCredentialCipher cipher = ProgramCipher();
  if (!writer.DeleteSection(kPendingSection)) return false;
  size_t index = 0;
  for (const TLoginConfig& login : m_listLogins) {
    TStoredAccount stored;
    stored.m_strURL = login.m_strURL;
    stored.m_strUser = login.m_strUser;
    stored.m_strPassword = StoredPasswordText(cipher, login);
    stored.m_nUse = login.m_bUse;
    stored.m_strLanguage = login.m_strLanguage;
    stored.m_nHistoryNaming = login.m_nHistoryNaming;
    stored.m_nNotifyKinds = login.m_nNotifyKinds;
    stored.m_nMute = login.m_bMute ? 1 : 0;
    if (!WriteStored(writer, PendingSection(index++), stored)) return false;
  }
  if (!writer.WriteInt(kPendingSection, kPendingCount, static_cast<int>(index))) return false;
  return FinishPendingSave(writer);
}

BOOL CNotifierConfig::FindLogin(const account_key::TAccountKey& key, TLoginConfig& out) {
  win32::Lock lock(m_csLogins);
  for (const TLoginConfig& login : m_listLogins) {
    if (login.Is(key)) {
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
  if (&list != &m_listLogins) m_listLogins.assign(list.begin(), list.end());
  DecideHistoryNaming(m_listLogins);
}

void DecideHistoryNaming(std::list<TLoginConfig>& logins) {
  std::vector<const std::wstring*> owners;  // e-mails whose own names are given
  auto owned = [&](const std::wstring& user) {
    return std::any_of(owners.begin(), owners.end(), [&](const std::wstring* owner) {
      return account_key::SameEmail(*owner, user) || SameHistoryStem(*owner, user);
    });
  };
  for (TLoginConfig& login : logins) {
    if (login.m_nHistoryNaming != TLoginConfig::kHistoryByEmail) continue;
    if (owned(login.m_strUser)) {
      login.m_nHistoryNaming = TLoginConfig::kHistoryByAddress;
    } else {
      owners.push_back(&login.m_strUser);
    }
  }
  for (TLoginConfig& login : logins) {
    if (login.m_nHistoryNaming == TLoginConfig::kHistoryUndecided) {
      login.m_nHistoryNaming = owned(login.m_strUser) ? TLoginConfig::kHistoryByAddress : TLoginConfig::kHistoryByEmail;
      if (login.m_nHistoryNaming == TLoginConfig::kHistoryByEmail) owners.push_back(&login.m_strUser);
    }
  }
}

bool CProfileWriter::WriteInt(const wchar_t* section, const wchar_t* entry, int value) {
  return win32::WriteProfileInt(section, entry, value);
}

bool CProfileWriter::WriteString(const wchar_t* section, const wchar_t* entry, const std::wstring& value) {
  return win32::WriteProfileString(section, entry, value);
}

bool CProfileWriter::DeleteSection(const wchar_t* section) { return win32::DeleteProfileSection(section); }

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
