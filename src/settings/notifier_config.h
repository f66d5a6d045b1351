// The one process-wide settings object: the global options under the
// profile's "Config" section, the login accounts in sections user00, user01,
// ... (passwords stored only as cipher hex), the paths prepared at
// construction, and the settings lock m_csLogins that guards the account list
// and every field of its records. The option fields are written only by the
// user-interface thread and read by the workers without the lock.
#pragma once

#include <windows.h>

#include <list>
#include <string>

#include "core/account_key.h"
#include "settings/policies.h"
#include "win32/handles.h"

// The value under the user's Run key that starts the program at logon.
inline constexpr wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"Veltaro7 Notifier";
// Whether that value is there, whatever its type or length.
bool RunValueExists();

struct TLoginConfig {
  // Which names the account's history files have (CNotifiedHistory::FileStem):
  // by its e-mail, or by e-mail and address for an account that shares its
  // e-mail with another one; stored, so that the choice stays once made.
  enum HistoryNaming : int { kHistoryUndecided = -1, kHistoryByEmail = 0, kHistoryByAddress = 1 };

  // The address and the e-mail together identify the account
  // (account_key.h): one e-mail may have accounts at several servers.
  std::wstring m_strURL;
  std::wstring m_strUser;      // the login e-mail
  std::wstring m_strPassword;  // plain text, in memory only
  BOOL m_bUse = 0;
  std::wstring m_strLanguage;  // "ko" or "en"
  // The "Password" text as loaded; saved again unchanged while it still
  // stands for m_strPassword, so an unedited account keeps its exact bytes.
  std::wstring m_strStoredPassword;
  int m_nHistoryNaming = kHistoryUndecided;
  // Rules of this account: the kinds it announces (the bits of "Check Flag"
  // for mail .. approval documents), or kKindsOfPage for the Notification
  // page's choice; and whether it is muted (checked, counted and listed, but
  // never a popup, a balloon or a sound).
  static constexpr int kKindsOfPage = -1;
  int m_nNotifyKinds = kKindsOfPage;
  BOOL m_bMute = 0;

  account_key::TAccountKey Key() const { return {m_strUser, m_strURL}; }
  bool Is(const account_key::TAccountKey& key) const {
    return account_key::SameAccount(m_strUser, m_strURL, key.m_strUser, key.m_strURL);
  }
  // The address that names the history files; empty when the e-mail alone does.
  std::wstring HistoryAddress() const { return m_nHistoryNaming == kHistoryByAddress ? m_strURL : std::wstring(); }
};

// The "checkflag" of this account's requests: the page's flag with the
// kind bits replaced by the account's own kinds, when it has its own.
int AccountCheckFlag(int pageFlag, const TLoginConfig& login);

// Decides the history naming of every account that has none yet, and of one
// that would share the e-mail's own names with another: an e-mail's names go
// to the first account that holds them, in list order, then to the first
// undecided one; every other account of that e-mail is named by its address.
void DecideHistoryNaming(std::list<TLoginConfig>& logins);

// What saving the accounts writes through: the profile functions, or in tests
// one that stops part way, as a crash would. Every call is one registry
// write; false stops the save.
class CProfileWriter {
 public:
  virtual ~CProfileWriter() = default;
  virtual bool WriteInt(const wchar_t* section, const wchar_t* entry, int value);
  virtual bool WriteString(const wchar_t* section, const wchar_t* entry, const std::wstring& value);
  virtual bool DeleteSection(const wchar_t* section);
};

class CNotifierConfig {
 public:
  CNotifierConfig();
  CNotifierConfig(const CNotifierConfig&) = delete;
  CNotifierConfig& operator=(const CNotifierConfig&) = delete;

  // Bit set of "Check Flag".
  enum : int {
    kCheckEnabled = 1,
    kCheckMail = 2,
    kCheckAppointment = 4,
    kCheckArticle = 8,
    kCheckApproval = 16,
    kKindBits = kCheckMail | kCheckAppointment | kCheckArticle | kCheckApproval,
  };

  int m_nCheckFlag = 0;  // as loaded, or as rebuilt by the last SaveSettings
  BOOL m_bCheckEnabled = 0;
  int m_nCheckInterval = 0;  // minutes
  BOOL m_bInTray = 0;
  BOOL m_bNotifyMail = 0;
  BOOL m_bNotifyAppointment = 0;
  BOOL m_bNotifyArticle = 0;
  BOOL m_bNotifyApproval = 0;
  BOOL m_bStartWithWindows = 0;  // the Run value exists
  int m_nNewBrowser = 0;
  BOOL m_bCheckNewVersion = 0;
  BOOL m_bAlertSound = 0;
  // The popup for several items of a kind names up to two of them.
  BOOL m_bShowDetails = 0;
  // How notifications are shown: the program's own popup, or the shell's
  // balloons (Windows turns them into notifications of its own).
  enum NotifyStyle : int { kNotifyPopup = 0, kNotifyWindows = 1 };
  int m_nNotifyStyle = kNotifyPopup;
  // Holding notifications: the end of a pause from the tray in seconds since
  // 1970 (UTC; 0 for none), and quiet hours in minutes after local midnight.
  long long m_nPauseUntil = 0;
  BOOL m_bQuietHours = 0;
  int m_nQuietStart = 0;
  int m_nQuietEnd = 0;
  BOOL m_bWriteLog = 1;  // the diagnostic log in the data folder
  std::wstring m_strWebBrowser;
  std::wstring m_strModuleFolder;  // no trailing backslash
  std::wstring m_strDataFolder;    // empty when there is no local application-data folder
  std::wstring m_strUpdateURL;
  int m_nVersion = 0;
  std::wstring m_strSetupFile;
  std::wstring m_strAlarmSound;
  win32::CriticalSection m_csLogins;
  std::list<TLoginConfig> m_listLogins;

  // The administrator's policies as read at start. The fields above hold the
  // values in force; what the user chose stays in the registry, and
  // SaveSettings writes that back for a setting a policy holds.
  TPolicies m_policies;
  // The address every new account starts with: the policy's, else the one
  // the installer was given (/URL=), else "http://".
  std::wstring NewAccountUrl() const;
  // Whether an account may use the address (always, unless a policy locks it).
  bool AddressAllowed(const std::wstring& url) const;

  // "Config" values, the accounts and the start-with-Windows state; the
  // diagnostic log writes from here on when m_bWriteLog says so.
  void LoadSettings();
  // Rebuilds m_nCheckFlag from the flags and writes the "Config" values
  // (not "Login Count", not the accounts, not the Run value); the log follows
  // m_bWriteLog.
  void SaveSettings();
  // Writes only "Pause Until", at once, so that a pause outlives a crash.
  void SavePause();
  // Reads the policies and puts their values in force (LoadSettings).
  void ApplyPolicies();
  // Appends the stored accounts (at most kMaxLogins). A stored password that
  // is not valid cipher text loads as empty and is left as stored. A save
  // that a crash interrupted is finished first, or forgotten when it had not
  // got as far as its whole new set.
  void LoadLogins();
  // Writes every record and "Login Count", all or nothing: the new set goes
  // to the section "Pending Logins" first, and only once it stands there
  // whole (its "Count" written last) is it copied over user00, user01, ...;
  // a start that finds "Count" copies again, one that does not drops the
  // pending set. Sections past the count are deleted, so no removed
  // account's password stays behind. A password that was not edited is
  // written as it was stored. False when a write failed (the next start
  // then loads the old set or the new one). UI thread only (walks the list
  // without the lock).
  bool SaveLogins();
  bool SaveLogins(CProfileWriter& writer);

  // Under the lock; copy the account with that e-mail and address into out
  // and return TRUE, or leave out as it was and return FALSE.
  BOOL FindLogin(const account_key::TAccountKey& key, TLoginConfig& out);
  BOOL GetFirstActiveLogin(TLoginConfig& out);
  // Appends a copy of every record to list, in order.
  void CopyLogins(std::list<TLoginConfig>& list);
  // Replaces the records with copies of those of list, their history naming
  // decided.
  void ReplaceLogins(const std::list<TLoginConfig>& list);

  static constexpr unsigned kMaxLogins = 1000;
  // Beside the program's own key, in the English title's key whatever the
  // interface language, as the installer cannot know which one the program
  // will use: the address given to the installer.
  static constexpr wchar_t kPresetKeyPath[] = L"Software\\Zentro\\Veltaro7 Notifier\\Setup";
  static constexpr wchar_t kPresetUrlValue[] = L"WebAccessUrl";
  static constexpr int kProgramVersion = 115;

 private:
  // The user's own values of the settings a policy may hold.
  int m_nOwnCheckInterval = 0;
  BOOL m_bOwnCheckNewVersion = 0;
  BOOL m_bOwnWriteLog = 0;
  int m_nOwnNotifyStyle = 0;
  std::wstring m_strPresetUrl;
};

// The web access language of an account without one: "ko" for the user
// locale "ko-KR" (any letter case), "en" otherwise.
std::wstring DefaultLanguage();

// Constructs the object on the first call (not thread-safe: the first call
// comes from the start-up sequence before any other thread exists).
CNotifierConfig* GetConfig();
// End of the program (and between tests); the next GetConfig constructs anew.
void DestroyConfig();
