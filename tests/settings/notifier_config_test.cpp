// The settings store against Wine's real registry: every test starts from a
// clean program key, and the layout is checked with the raw registry API, not
// only with the store's own reader.
#include "settings/notifier_config.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "common/accounts.h"
#include "common/language.h"
#include "common/registry.h"
#include "core/credential_cipher.h"
#include "core/notified_history.h"
#include "core/text.h"
#include "settings/account_list.h"
#include "win32/handles.h"
#include "win32/profile.h"
#include "win32/program_log.h"

namespace {

using testreg::kEnglishProgramKey;
using testreg::kKoreanProgramKey;
using testreg::kRunKey;
using testreg::kRunValue;

using testutil::ExpectKorean;

// The raw helpers below build their paths from this constant key, not from
// win32::ProfileKeyPath(), so a store that writes under a wrong key is caught instead of being
// followed there. ExpectKorean() picks which of the two keys the run must find.
std::wstring ProgramKey() { return ExpectKorean() ? kKoreanProgramKey : kEnglishProgramKey; }

std::wstring SectionKey(const std::wstring& section) { return ProgramKey() + L"\\" + section; }

bool KeyExists(const std::wstring& path) { return testreg::KeyExists(HKEY_CURRENT_USER, path); }

// Comparing the optional with a plain number fails both for a wrong value and for a missing one,
// so one EXPECT_EQ checks presence and content. Tests compare with std::nullopt where a value must
// be absent.
std::optional<DWORD> RawDword(const std::wstring& section, const wchar_t* name) {
  return testreg::ReadDword(HKEY_CURRENT_USER, SectionKey(section), name);
}

// Only a REG_SZ counts: the store never writes another string type.
std::optional<std::wstring> RawString(const std::wstring& section, const wchar_t* name) {
  // The type starts as 0, which is REG_NONE, so a read that leaves it untouched gives nullopt just
  // as a value of another type does.
  DWORD type = 0;
  std::optional<std::wstring> value = testreg::ReadString(HKEY_CURRENT_USER, SectionKey(section), name, &type);
  return type == REG_SZ ? value : std::nullopt;
}

// ASSERT_TRUE needs a void function, and when it fails it leaves this helper alone: the calling
// test is marked failed but runs on with the value unwritten.
void SetRawDword(const std::wstring& section, const wchar_t* name, DWORD value) {
  ASSERT_TRUE(testreg::WriteDword(HKEY_CURRENT_USER, SectionKey(section), name, value));
}

void SetRawString(const std::wstring& section, const wchar_t* name, const std::wstring& value) {
  ASSERT_TRUE(testreg::WriteString(HKEY_CURRENT_USER, SectionKey(section), name, value));
}

// The result is ignored because a value that is already absent is the wanted state too.
void DeleteRunValue() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue); }

// The address comes last here, unlike in testutil::Account, so that tests indifferent to server
// and language can leave both out. Two accounts made with the default address differ by e-mail
// alone.
TLoginConfig Login(const std::wstring& user, const std::wstring& password, BOOL use,
                   const std::wstring& language = L"en", const std::wstring& url = L"http://mail.example.com") {
  return testutil::Account(url, user, password, use, language);
}

// CopyLogins appends, so the list starts empty here. The vector gives tests the index access that
// a std::list lacks, in the stored order.
std::vector<TLoginConfig> Logins(CNotifierConfig* config) {
  std::list<TLoginConfig> list;
  config->CopyLogins(list);
  return {list.begin(), list.end()};
}

// Compares five fields and leaves out m_nNotifyKinds and m_bMute; tests of the account rules check
// those two themselves or go through SameSet. EXPECT rather than ASSERT reports each differing
// field of one record.
void ExpectSameAccount(const TLoginConfig& actual, const TLoginConfig& expected) {
  EXPECT_EQ(actual.m_strURL, expected.m_strURL);
  EXPECT_EQ(actual.m_strUser, expected.m_strUser);
  EXPECT_EQ(actual.m_strPassword, expected.m_strPassword);
  EXPECT_EQ(actual.m_bUse, expected.m_bUse);
  EXPECT_EQ(actual.m_strLanguage, expected.m_strLanguage);
}

// Cleaning runs on both sides of a test: before, because an aborted run may have left values in
// the user's real registry, and after, so that nothing stays there. Tests that loop over cases
// call Clean() again themselves, since SetUp runs once per test and not once per case.
class NotifierConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    // The company name is part of the profile path and outlives a single test; one Profile test
    // even sets it to an empty text for a while. It must be in place before GetConfig() or a
    // profile call reads or writes.
    win32::SetRegistryKey(L"Zentro");
    Clean();
  }
  void TearDown() override { Clean(); }

  static void Clean() {
    // The config object goes before the registry state, so the next GetConfig() constructs a new
    // one and no setting held in memory survives into the next case. Pointers from an earlier
    // GetConfig() must not be used afterwards.
    DestroyConfig();
    testreg::DeleteProgramState();
  }

  // A new process's view: construct and load from the registry as it is.
  static CNotifierConfig* Restart() {
    // Destroying the object drops unsaved changes, so what the returned config holds came from the
    // registry or from defaults. The pointer is good until the next Restart() or Clean(), which is
    // why tests assign config again after each call.
    DestroyConfig();
    CNotifierConfig* config = GetConfig();
    config->LoadSettings();
    return config;
  }
};
// The cases that name the key or take the locale's language, and round trips
// through the key: the Korean run (settings.notifier_config.ko), whose title
// and so key differ, selects this suite by its name.
using NotifierConfigInBothLanguages = NotifierConfigTest;

TEST_F(NotifierConfigInBothLanguages, KeyFollowsTheInterfaceLanguage) {
  EXPECT_EQ(win32::ProfileKeyPath(), ProgramKey());
  // No settings are loaded first: the save alone has to create the key. The check that the other
  // language's key is absent then shows that the save went to one place.
  GetConfig()->SaveSettings();
  EXPECT_TRUE(KeyExists(ProgramKey() + L"\\Config"));
  EXPECT_FALSE(KeyExists(ExpectKorean() ? kEnglishProgramKey : kKoreanProgramKey));
}

TEST_F(NotifierConfigInBothLanguages, FirstStartOnAnEmptyRegistryHasTheDefaults) {
  CNotifierConfig* config = Restart();
  EXPECT_EQ(config->m_nCheckInterval, 10);
  EXPECT_EQ(config->m_bInTray, 0);
  // The flag packs five switches: 1 is checking enabled, 2 mail, 4 appointments, 8 articles and 16
  // approvals. The default 3 is therefore 1 + 2, which matches the m_bCheckEnabled and
  // m_bNotifyMail values of 1 and the three zeros expected below.
  EXPECT_EQ(config->m_nCheckFlag, 3);
  EXPECT_EQ(config->m_bCheckEnabled, 1);
  EXPECT_EQ(config->m_bNotifyMail, 1);
  EXPECT_EQ(config->m_bNotifyAppointment, 0);
  EXPECT_EQ(config->m_bNotifyArticle, 0);
  EXPECT_EQ(config->m_bNotifyApproval, 0);
  EXPECT_EQ(config->m_nNewBrowser, 0);
  EXPECT_EQ(config->m_bCheckNewVersion, 1);
  EXPECT_EQ(config->m_bAlertSound, 0);
  EXPECT_EQ(config->m_strWebBrowser, L"Default");
  EXPECT_EQ(config->m_bStartWithWindows, 0);
  EXPECT_EQ(config->m_bWriteLog, 1);
  EXPECT_TRUE(config->m_listLogins.empty());
  // Reading alone leaves no trace in the registry.
  EXPECT_FALSE(KeyExists(ProgramKey()));

  // Saving the defaults writes the "Config" values with their types, but
  // neither "Login Count" nor any account.
  config->SaveSettings();
  EXPECT_EQ(RawDword(L"Config", L"Check Flag"), 3u);
  EXPECT_EQ(RawDword(L"Config", L"Check Interval"), 10u);
  EXPECT_EQ(RawDword(L"Config", L"InTray"), 0u);
  EXPECT_EQ(RawDword(L"Config", L"New Browser"), 0u);
  EXPECT_EQ(RawDword(L"Config", L"Check New Version"), 1u);
  EXPECT_EQ(RawDword(L"Config", L"Alert Sound"), 0u);
  EXPECT_EQ(RawString(L"Config", L"WebBrowser"), L"Default");
  EXPECT_EQ(RawDword(L"Config", L"Write Log"), 1u);
  // The account count belongs to SaveLogins, not to SaveSettings, so saving options on an empty
  // registry must leave it out.
  EXPECT_EQ(RawDword(L"Config", L"Login Count"), std::nullopt);
  EXPECT_FALSE(KeyExists(SectionKey(L"user00")));
}

TEST_F(NotifierConfigInBothLanguages, OptionsRoundTripThroughTheRegistry) {
  CNotifierConfig* config = Restart();
  // The values set here differ from the defaults, so a load that ignored the registry would fail
  // below. m_bNotifyAppointment stays at 0 to show that its bit is not set along with its
  // neighbours.
  config->m_nCheckInterval = 45;
  config->m_bInTray = 1;
  config->m_bCheckEnabled = 0;
  config->m_bNotifyMail = 0;
  config->m_bNotifyArticle = 1;
  config->m_bNotifyApproval = 1;
  config->m_nNewBrowser = 7;
  config->m_bCheckNewVersion = 0;
  config->m_bAlertSound = 1;
  config->m_strWebBrowser = L"Google Chrome";
  config->SaveSettings();
  // The test does not set m_nCheckFlag itself; the save rebuilds it from the switches. Checking
  // and mail are off, which drops 1 and 2, while articles and approvals add 8 and 16, giving 24.
  EXPECT_EQ(config->m_nCheckFlag, 8 | 16);
  EXPECT_EQ(RawDword(L"Config", L"Check Flag"), 24u);
  EXPECT_EQ(RawString(L"Config", L"WebBrowser"), L"Google Chrome");

  config = Restart();
  EXPECT_EQ(config->m_nCheckInterval, 45);
  EXPECT_EQ(config->m_bInTray, 1);
  EXPECT_EQ(config->m_nCheckFlag, 24);
  EXPECT_EQ(config->m_bCheckEnabled, 0);
  EXPECT_EQ(config->m_bNotifyMail, 0);
  EXPECT_EQ(config->m_bNotifyAppointment, 0);
  EXPECT_EQ(config->m_bNotifyArticle, 1);
  EXPECT_EQ(config->m_bNotifyApproval, 1);
  EXPECT_EQ(config->m_nNewBrowser, 7);
  EXPECT_EQ(config->m_bCheckNewVersion, 0);
  EXPECT_EQ(config->m_bAlertSound, 1);
  EXPECT_EQ(config->m_strWebBrowser, L"Google Chrome");
}

TEST_F(NotifierConfigTest, UnknownCheckFlagBitsLastUntilTheNextSave) {
  SetRawDword(L"Config", L"Check Flag", 37);  // bits 0, 2 and 5
  CNotifierConfig* config = Restart();
  // 37 is 1 + 4 + 32. The load keeps the number whole in m_nCheckFlag and decodes the bits it
  // knows: 1 turns checking on, 4 turns appointments on, and 32 has no switch.
  EXPECT_EQ(config->m_nCheckFlag, 37);
  EXPECT_EQ(config->m_bCheckEnabled, 1);
  EXPECT_EQ(config->m_bNotifyMail, 0);
  EXPECT_EQ(config->m_bNotifyAppointment, 1);
  EXPECT_EQ(config->m_bNotifyArticle, 0);
  EXPECT_EQ(config->m_bNotifyApproval, 0);
  config->SaveSettings();
  // The save composes the flag from the five switches, so 32 has nowhere to come from and 1 + 4 =
  // 5 remains, both in memory and in the registry.
  EXPECT_EQ(config->m_nCheckFlag, 5);
  EXPECT_EQ(RawDword(L"Config", L"Check Flag"), 5u);
}

// A registry of an older version has no pause and no quiet hours; the new
// values are DWORDs that an older version leaves alone.
TEST_F(NotifierConfigInBothLanguages, PauseAndQuietHoursAreOffUntilSetAndRoundTrip) {
  // One value is stored so that the key exists while the pause and quiet values are missing. The
  // 30 is needed again further down, where it shows that SavePause leaves the interval alone.
  SetRawDword(L"Config", L"Check Interval", 30);  // written by an older version
  CNotifierConfig* config = Restart();
  EXPECT_EQ(config->m_nPauseUntil, 0);
  EXPECT_EQ(config->m_bQuietHours, 0);
  // Quiet times are minutes since midnight: 22 * 60 is 1320 and 7 * 60 is 420. The start may be
  // later than the end, as it is here, for a span that crosses midnight.
  EXPECT_EQ(config->m_nQuietStart, 22 * 60);
  EXPECT_EQ(config->m_nQuietEnd, 7 * 60);

  config->m_nPauseUntil = 1'900'000'000;
  config->m_bQuietHours = 1;
  // 23:30 becomes 23 * 60 + 30 = 1410 and 06:15 becomes 6 * 60 + 15 = 375, the numbers expected in
  // the registry below.
  config->m_nQuietStart = 23 * 60 + 30;
  config->m_nQuietEnd = 6 * 60 + 15;
  config->SaveSettings();
  EXPECT_EQ(RawDword(L"Config", L"Pause Until"), 1'900'000'000u);
  EXPECT_EQ(RawDword(L"Config", L"Quiet Hours"), 1u);
  EXPECT_EQ(RawDword(L"Config", L"Quiet Start"), 1410u);
  EXPECT_EQ(RawDword(L"Config", L"Quiet End"), 375u);
  config = Restart();
  EXPECT_EQ(config->m_nPauseUntil, 1'900'000'000);
  EXPECT_EQ(config->m_bQuietHours, 1);
  EXPECT_EQ(config->m_nQuietStart, 1410);
  EXPECT_EQ(config->m_nQuietEnd, 375);

  // The pause alone is written at once; minutes past a day read as the defaults.
  config->m_nPauseUntil = 0;
  // This change is left unsaved on purpose. If SavePause wrote the whole settings, the registry
  // would hold 5 afterwards instead of the 30 that the earlier SaveSettings put there.
  config->m_nCheckInterval = 5;
  config->SavePause();
  EXPECT_EQ(RawDword(L"Config", L"Pause Until"), 0u);
  EXPECT_EQ(RawDword(L"Config", L"Check Interval"), 30u);
  // 1440 is 24 * 60, one past the last minute of a day, 1439, so it tests the exact limit.
  // 0xFFFFFFFF would be -1 as a signed int, so the range check has to hold at the lower end as
  // well.
  SetRawDword(L"Config", L"Quiet Start", 1440);
  SetRawDword(L"Config", L"Quiet End", 0xFFFFFFFF);
  config = Restart();
  EXPECT_EQ(config->m_nQuietStart, 22 * 60);
  EXPECT_EQ(config->m_nQuietEnd, 7 * 60);
}

// The diagnostic log is on without the value (an older version's registry)
// and writes exactly while the stored choice says so.
TEST_F(NotifierConfigTest, TheDiagnosticLogFollowsTheStoredChoice) {
  CNotifierConfig* config = Restart();
  // The file is deleted before the first event, so finding it afterwards proves that this LogEvent
  // call wrote it and not an earlier run.
  const std::wstring path = config->m_strDataFolder + L"\\DeVoviza.log";
  ::DeleteFileW(path.c_str());
  EXPECT_EQ(win32::ProgramLog().Path(), path);
  EXPECT_TRUE(win32::ProgramLog().IsEnabled());
  win32::LogEvent(L"on by default");
  EXPECT_NE(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);

  config->m_bWriteLog = 0;
  config->SaveSettings();
  EXPECT_EQ(RawDword(L"Config", L"Write Log"), 0u);
  EXPECT_FALSE(win32::ProgramLog().IsEnabled());
  // The deletion has to succeed, or the later check for a missing file would say nothing about
  // whether LogEvent wrote while the log was off.
  ASSERT_TRUE(::DeleteFileW(path.c_str()));
  // The log was already switched off by SaveSettings. The restart shows that loading the stored 0
  // keeps it off too, rather than falling back to the default of 1.
  config = Restart();
  EXPECT_EQ(config->m_bWriteLog, 0);
  win32::LogEvent(L"off");
  EXPECT_EQ(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing written while off";

  // 7 is neither of the two values the store writes. It has to load as 1, so code that compares
  // m_bWriteLog with 1 works for it as well.
  SetRawDword(L"Config", L"Write Log", 7);
  EXPECT_EQ(Restart()->m_bWriteLog, 1);
  EXPECT_TRUE(win32::ProgramLog().IsEnabled());
  ::DeleteFileW(path.c_str());
}

// "Notify Style" is new: absent (an older registry) or a value this version
// does not know means the popup; an older version ignores it.
TEST_F(NotifierConfigTest, NotifyStyleIsThePopupUnlessWindowsNotificationsAreStored) {
  struct Case {
    // nullopt means that the value is not written at all, which is a different case from a stored
    // 0 even though both give the popup.
    std::optional<DWORD> stored;
    int style;
  } cases[] = {{std::nullopt, CNotifierConfig::kNotifyPopup},
               {0, CNotifierConfig::kNotifyPopup},
               {1, CNotifierConfig::kNotifyWindows},
               {2, CNotifierConfig::kNotifyPopup},
               {0xFFFFFFFF, CNotifierConfig::kNotifyPopup}};
  for (const Case& c : cases) {
    // The trace prints as long long so that the stored 0xFFFFFFFF shows as 4294967295 and is not
    // mixed up with -1, which marks the case without a value.
    SCOPED_TRACE(c.stored ? static_cast<long long>(*c.stored) : -1LL);
    Clean();
    if (c.stored) SetRawDword(L"Config", L"Notify Style", *c.stored);
    EXPECT_EQ(Restart()->m_nNotifyStyle, c.style);
  }

  // The registry still holds 0xFFFFFFFF from the last case, so this save also shows that an
  // unknown style is replaced by the one chosen.
  CNotifierConfig* config = Restart();
  config->m_nNotifyStyle = CNotifierConfig::kNotifyWindows;
  config->SaveSettings();
  EXPECT_EQ(RawDword(L"Config", L"Notify Style"), 1u);
  EXPECT_EQ(Restart()->m_nNotifyStyle, CNotifierConfig::kNotifyWindows);
  config = Restart();
  config->m_nNotifyStyle = CNotifierConfig::kNotifyPopup;
  config->SaveSettings();
  EXPECT_EQ(RawDword(L"Config", L"Notify Style"), 0u);
}

TEST_F(NotifierConfigTest, StartWithWindowsIsThePresenceOfTheRunValue) {
  struct Case {
    const char* name;
    // REG_NONE marks the case in which no value is written. The data is kept as raw bytes because
    // the cases cover different registry types and even a text that is empty.
    DWORD type;
    std::vector<BYTE> data;
    BOOL expected;
  };
  // The text has 4 + 400 + 14 = 418 characters, well past MAX_PATH (260). A reader with a fixed
  // buffer of that size would get an error for it and could take the value for absent.
  const std::wstring longPath = L"\"C:\\" + std::wstring(400, L'x') + L"\\DeVoviza.exe\"";
  // The table copies the bytes from here up to and including the terminator, hence the + 1: 419
  // characters of two bytes make 838 bytes.
  const BYTE* longBytes = reinterpret_cast<const BYTE*>(longPath.c_str());
  const Case cases[] = {
      {"absent", REG_NONE, {}, 0},
      {"path", REG_SZ, {'C', 0, ':', 0, 0, 0}, 1},
      {"empty text", REG_SZ, {0, 0}, 1},
      {"a number", REG_DWORD, {0, 0, 0, 0}, 1},
      {"longer than 260 characters", REG_SZ, {longBytes, longBytes + (longPath.size() + 1) * sizeof(wchar_t)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The value is removed before each case, so "absent" does not depend on its place in the table
    // and no data from the case before can answer for the next.
    DeleteRunValue();
    if (c.type != REG_NONE) {
      ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, c.type, c.data.data(),
                                  static_cast<DWORD>(c.data.size())),
                ERROR_SUCCESS);
    }
    // The expected result follows from presence alone: an empty text and a DWORD of 0 count as 1
    // just as a real path does.
    EXPECT_EQ(Restart()->m_bStartWithWindows, c.expected);
  }
  // Saving the options leaves the Run value alone.
  DeleteRunValue();
  // With no Run value present, the 1 set in memory must not reach the registry through
  // SaveSettings. The restart therefore reads 0 again.
  GetConfig()->m_bStartWithWindows = 1;
  GetConfig()->SaveSettings();
  EXPECT_EQ(Restart()->m_bStartWithWindows, 0);
}

TEST_F(NotifierConfigInBothLanguages, AccountsAreStoredWithEncryptedPasswordsAndReadBack) {
  // The passwords cover a separator character, an empty text, and Hangul followed by a character
  // outside the basic plane, which takes two UTF-16 units and must come back unbroken.
  const std::vector<TLoginConfig> accounts = {
      Login(L"kim@example.com", L"s3cret|pw", 1, L"ko", L"https://gw.example.com"),
      Login(L"lee@example.com", L"", 0, L"en"),
      Login(L"park@example.com", L"\uBE44\uBC00\U0001F511", 1, L"en"),
  };
  CNotifierConfig* config = Restart();
  config->ReplaceLogins({accounts.begin(), accounts.end()});
  config->SaveLogins();

  EXPECT_EQ(RawDword(L"Config", L"Login Count"), 3u);
  const CCredentialCipher cipher = ProgramCipher();
  for (size_t i = 0; i < accounts.size(); ++i) {
    // %02u pads to at least two digits: index 0 gives "user00" and index 2 gives "user02", while
    // index 100 would give "user100".
    const std::wstring section = text::Format(L"user%02u", static_cast<unsigned>(i));
    SCOPED_TRACE(section);
    EXPECT_EQ(RawString(section, L"URL"), accounts[i].m_strURL);
    EXPECT_EQ(RawString(section, L"User"), accounts[i].m_strUser);
    EXPECT_EQ(RawDword(section, L"Use"), static_cast<DWORD>(accounts[i].m_bUse));
    EXPECT_EQ(RawString(section, L"Language"), accounts[i].m_strLanguage);
    const std::optional<std::wstring> stored = RawString(section, L"Password");
    ASSERT_TRUE(stored.has_value());
    // An empty password is stored as an empty text and not as an encrypted block, so it is checked
    // apart from the others. Searching for an empty text would also succeed at position 0 and fail
    // the clear-text check.
    if (accounts[i].m_strPassword.empty()) {
      EXPECT_EQ(*stored, L"");
    } else {
      EXPECT_EQ(stored->find(accounts[i].m_strPassword), std::wstring::npos) << "password stored in clear";
      EXPECT_EQ(stored->find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);
      // Decrypting with ProgramCipher() checks that the stored text opens with the program's own
      // cipher. The upper-case hex check above would accept any other hex text.
      EXPECT_EQ(cipher.DecryptFromHex(*stored), accounts[i].m_strPassword);
    }
  }

  config = Restart();
  const std::vector<TLoginConfig> loaded = Logins(config);
  ASSERT_EQ(loaded.size(), accounts.size());
  for (size_t i = 0; i < accounts.size(); ++i) {
    ExpectSameAccount(loaded[i], accounts[i]);
  }
}

TEST_F(NotifierConfigTest, SavingFewerAccountsDeletesTheSectionsPastTheCount) {
  CNotifierConfig* config = Restart();
  config->ReplaceLogins(
      {Login(L"a@example.com", L"pa", 1), Login(L"b@example.com", L"pb", 1), Login(L"c@example.com", L"pc", 0)});
  config->SaveLogins();
  // A section this program does not name that way stays.
  SetRawString(L"user5", L"User", L"not ours");

  // Three accounts shrink to one, so index 0 is overwritten while user01 and user02 have to be
  // deleted. Lowering the count alone would hide them from the load but leave their encrypted
  // passwords in the registry.
  config->ReplaceLogins({Login(L"new@example.com", L"pn", 1, L"ko")});
  EXPECT_TRUE(config->SaveLogins());
  EXPECT_EQ(RawDword(L"Config", L"Login Count"), 1u);
  EXPECT_EQ(RawString(L"user00", L"User"), L"new@example.com");
  // No removed account's password stays at rest.
  EXPECT_FALSE(KeyExists(SectionKey(L"user01")));
  EXPECT_FALSE(KeyExists(SectionKey(L"user02")));
  EXPECT_FALSE(KeyExists(SectionKey(L"Pending Logins")));
  // Index 5 would be written as "user05", so "user5" is not a section name the store produces, and
  // the cleanup must not match it by its "user" prefix.
  EXPECT_EQ(RawString(L"user5", L"User"), L"not ours");

  const std::vector<TLoginConfig> loaded = Logins(Restart());
  ASSERT_EQ(loaded.size(), 1u);
  ExpectSameAccount(loaded[0], Login(L"new@example.com", L"pn", 1, L"ko"));
}

// An account's rules (its own kinds, muted) are stored in its section and
// stay with that account; older versions, which rewrite a section for
// whichever account comes at its index and leave the rules behind, must not
// hand them to another account.
TEST_F(NotifierConfigTest, AccountRulesAreStoredWithTheirAccountOnly) {
  // The four accounts cover the distinct rule states: one kind chosen, muted with the page's
  // kinds, no kinds at all, and no rules. An empty choice of kinds must stay apart from no choice.
  TLoginConfig mailOnly = Login(L"a@example.com", L"pa", 1);
  mailOnly.m_nNotifyKinds = CNotifierConfig::kCheckMail;
  TLoginConfig muted = Login(L"b@example.com", L"pb", 1);
  muted.m_bMute = 1;
  TLoginConfig nothing = Login(L"c@example.com", L"pc", 1);
  nothing.m_nNotifyKinds = 0;
  const TLoginConfig plain = Login(L"d@example.com", L"pd", 1);
  CNotifierConfig* config = Restart();
  config->ReplaceLogins({mailOnly, muted, nothing, plain});
  ASSERT_TRUE(config->SaveLogins());
  EXPECT_EQ(RawDword(L"user00", L"Notify Kinds"), 2u);
  // kKindsOfPage is stored with all 32 bits set, so it cannot be confused with 0, which means that
  // the account is notified of no kind.
  EXPECT_EQ(RawDword(L"user01", L"Notify Kinds"), 0xFFFFFFFFu);
  EXPECT_EQ(RawDword(L"user01", L"Mute"), 1u);
  EXPECT_EQ(RawDword(L"user02", L"Notify Kinds"), 0u);

  std::vector<TLoginConfig> loaded = Logins(Restart());
  ASSERT_EQ(loaded.size(), 4u);
  EXPECT_EQ(loaded[0].m_nNotifyKinds, CNotifierConfig::kCheckMail);
  EXPECT_FALSE(loaded[0].m_bMute);
  EXPECT_EQ(loaded[1].m_nNotifyKinds, TLoginConfig::kKindsOfPage);
  EXPECT_TRUE(loaded[1].m_bMute);
  EXPECT_EQ(loaded[2].m_nNotifyKinds, 0);
  EXPECT_EQ(loaded[3].m_nNotifyKinds, TLoginConfig::kKindsOfPage);
  EXPECT_FALSE(loaded[3].m_bMute);

  // The rules carry the identity of their owner, e-mail and address joined by "|". On load they
  // apply if this still names the account in the section; otherwise the account gets the defaults.
  EXPECT_EQ(RawString(L"user00", L"Rules For"), L"a@example.com|http://mail.example.com");

  // An older version moved d into a's section and gave b's section another
  // address; c's section it left alone.
  SetRawString(L"user00", L"User", L"d@example.com");
  SetRawString(L"user01", L"URL", L"http://other.example.com");
  // Bits beyond the four kinds are no kind.
  SetRawDword(L"user02", L"Notify Kinds", 0x102);
  loaded = Logins(Restart());
  ASSERT_EQ(loaded.size(), 4u);
  EXPECT_EQ(loaded[0].m_nNotifyKinds, TLoginConfig::kKindsOfPage);
  EXPECT_FALSE(loaded[1].m_bMute);
  EXPECT_EQ(loaded[2].m_nNotifyKinds, CNotifierConfig::kCheckMail);
}

TEST(AccountCheckFlag, TheAccountsKindsReplaceThePagesOnly) {
  struct Case {
    // The four kind bits (2, 4, 8, 16) come from the account unless it holds kKindsOfPage; the
    // enabled bit and unknown bits come from the page. For 0x25 with mail, 0x25 loses its 4, keeps
    // 0x20 and 1, and gains 2, which gives 0x23.
    int page, kinds, expected;
  } cases[] = {
      {0x1F, TLoginConfig::kKindsOfPage, 0x1F},
      {0x1F, CNotifierConfig::kCheckMail, 0x03},
      {0x03, CNotifierConfig::kCheckArticle | CNotifierConfig::kCheckApproval, 0x19},
      // Checking off stays off; bits the program does not know travel as loaded.
      {0x02, CNotifierConfig::kCheckApproval, 0x10},
      {0x25, CNotifierConfig::kCheckMail, 0x23},
      {0x1F, 0, 0x01},
  };
  for (const Case& c : cases) {
    TLoginConfig login;
    login.m_nNotifyKinds = c.kinds;
    EXPECT_EQ(AccountCheckFlag(c.page, login), c.expected) << c.page << " " << c.kinds;
  }
}

// Writes as the profile does until its allowance is used up, then fails every
// write, as a process that died there would have stopped.
class CStoppingWriter : public CProfileWriter {
 public:
  // The allowance counts integer writes, string writes and section deletions alike, because a
  // process can die between any two of them. 0 means that the very first write fails.
  explicit CStoppingWriter(int allowed) : m_nLeft(allowed) {}
  bool WriteInt(const wchar_t* section, const wchar_t* entry, int value) override {
    // The && decides the order: Take() runs first, and once it refuses, the base class is not
    // called and the registry stays as it was at that moment.
    return Take() && CProfileWriter::WriteInt(section, entry, value);
  }
  bool WriteString(const wchar_t* section, const wchar_t* entry, const std::wstring& value) override {
    return Take() && CProfileWriter::WriteString(section, entry, value);
  }
  bool DeleteSection(const wchar_t* section) override { return Take() && CProfileWriter::DeleteSection(section); }
  int Writes() const { return m_nWrites; }

 private:
  // Once m_nLeft is 0 it stays 0, so no later write gets through after the first refusal.
  // m_nWrites counts the attempts let through, which for a generous allowance is the length of the
  // whole save.
  bool Take() {
    if (m_nLeft == 0) return false;
    --m_nLeft;
    ++m_nWrites;
    return true;
  }
  int m_nLeft;
  int m_nWrites = 0;
};

// The four-iterator form of std::equal also compares the lengths, so a set that lost its last
// account is not equal. Order counts too, which the "reorder" case needs: {a, b, c} and {c, a, b}
// are different results.
bool SameSet(const std::vector<TLoginConfig>& a, const std::vector<TLoginConfig>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TLoginConfig& x, const TLoginConfig& y) {
    return x.m_strURL == y.m_strURL && x.m_strUser == y.m_strUser && x.m_strPassword == y.m_strPassword &&
           x.m_bUse == y.m_bUse && x.m_strLanguage == y.m_strLanguage && x.m_nNotifyKinds == y.m_nNotifyKinds &&
           x.m_bMute == y.m_bMute;
  });
}

// Used for the failure message, where the e-mail, address and password side by side show which
// accounts were mixed up. Kinds and mute are not printed, so a failure of the "rules change" case
// may show two sets that look alike.
std::wstring Describe(const std::vector<TLoginConfig>& logins) {
  std::wstring text;
  for (const TLoginConfig& l : logins) text += l.m_strUser + L"|" + l.m_strURL + L"|" + l.m_strPassword + L"; ";
  return text;
}

// A save stopped after any one of its registry writes: the next start loads
// the whole old set or the whole new one, never an e-mail with another
// account's address or password, and leaves no pending save behind.
TEST_F(NotifierConfigTest, ASaveStoppedAtAnyWriteLoadsTheOldSetOrTheNew) {
  // The first three accounts differ in e-mail, address and password, so a record put together from
  // two of them matches neither set. d shares its e-mail with a but has another address and
  // password, which makes a mix-up between those two visible as well.
  const TLoginConfig a = Login(L"a@x", L"pa", 1, L"en", L"http://gw1.example.com");
  const TLoginConfig b = Login(L"b@x", L"pb", 0, L"ko", L"http://gw2.example.com");
  const TLoginConfig c = Login(L"c@x", L"pc", 1, L"en", L"https://gw3.example.com");
  const TLoginConfig d = Login(L"a@x", L"pd", 1, L"en", L"http://gw4.example.com");
  TLoginConfig a2 = a;
  a2.m_strPassword = L"pa-new";
  TLoginConfig b2 = b;
  b2.m_nNotifyKinds = CNotifierConfig::kCheckArticle;
  b2.m_bMute = 1;
  struct Case {
    const char* name;
    std::vector<TLoginConfig> before, after;
  } cases[] = {
      {"reorder", {a, b, c}, {c, a, b}},    {"add", {a, b}, {a, b, d}},        {"remove", {a, b, c}, {a, c}},
      {"password change", {a, b}, {a2, b}}, {"rules change", {a, b}, {a, b2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int total = -1;
    // The first round runs with total still -1 and measures the save. It then sets allowed to -1,
    // which the increment turns into 0, and the rounds 0 to total follow. For a save of 20 writes
    // that is one measuring round and 21 tested ones.
    for (int allowed = 0; total < 0 || allowed <= total; ++allowed) {
      SCOPED_TRACE(allowed);
      // A stopped round may leave a half-finished save in the registry, so each round rebuilds the
      // old set from nothing.
      Clean();
      CNotifierConfig* config = Restart();
      config->ReplaceLogins({c.before.begin(), c.before.end()});
      ASSERT_TRUE(config->SaveLogins());
      config = Restart();
      config->ReplaceLogins({c.after.begin(), c.after.end()});
      CStoppingWriter writer(total < 0 ? 100000 : allowed);
      const bool saved = config->SaveLogins(writer);
      if (total < 0) {
        // The first round counts the writes of a whole save.
        ASSERT_TRUE(saved);
        total = writer.Writes();
        allowed = -1;
        continue;
      }
      // Success may be reported when the last write got through and not before. This also catches
      // a save that ignores the result of one of its writes.
      EXPECT_EQ(saved, allowed == total);

      // The restart loads with the ordinary profile, so it can finish or discard what the stopped
      // save left. The checks after it look at the registry itself, not just at the loaded list.
      const std::vector<TLoginConfig> loaded = Logins(Restart());
      const bool isOld = SameSet(loaded, c.before), isNew = SameSet(loaded, c.after);
      EXPECT_TRUE(isOld || isNew) << testing::PrintToString(Describe(loaded));
      if (allowed == total) EXPECT_TRUE(isNew);
      EXPECT_FALSE(KeyExists(SectionKey(L"Pending Logins")));
      EXPECT_EQ(RawDword(L"Config", L"Login Count"), static_cast<DWORD>(loaded.size()));
      // The section just past the count must be gone. After a completed "remove" two accounts
      // remain in user00 and user01, and a surviving user02 would keep an account that is no
      // longer listed.
      EXPECT_FALSE(KeyExists(SectionKey(text::Format(L"user%02u", static_cast<unsigned>(loaded.size())))));
    }
    // Guards the test itself: if the save went round the writer, total would be 0 and the loop
    // would pass without having tried a single point in the middle.
    EXPECT_GT(total, 10);
  }
}

TEST_F(NotifierConfigInBothLanguages, StoredAccountsOfEveryShapeLoadWithoutFailing) {
  const std::wstring localeLanguage = ExpectKorean() ? L"ko" : L"en";
  const std::wstring threeLetters = ProgramCipher().EncryptToHex(L"abc");
  // 16 hex digits are 8 bytes, the unit the damaged texts in the table are measured against: "abc"
  // fills one such block.
  ASSERT_EQ(threeLetters.size(), 16u);
  const std::wstring oddDigits = threeLetters + L"Z";  // an odd last digit is ignored
  struct Case {
    const wchar_t* password;  // stored value; nullptr: none
    // nullptr means that the value is not written, while L"" writes an empty text. A missing and
    // an empty language must both load as the locale's language, so the table holds one of each.
    const wchar_t* language;
    std::wstring expectedPassword;
    std::wstring expectedLanguage;
  };
  // user00 .. user07 as written here; user08 and user09 do not exist.
  const Case cases[] = {
      {L"", L"en", L"", L"en"},
      {threeLetters.c_str(), L"ko", L"abc", L"ko"},
      {nullptr, L"", L"", localeLanguage},
      {L"0123456789ABCDE", L"en", L"", L"en"},     // 15 digits: not whole blocks
      {L"0123456789ABCDEF01", L"en", L"", L"en"},  // 18 digits: 9 bytes
      {L"not hex at all", nullptr, L"", localeLanguage},
      {L"1", L"en", L"", L"en"},
      {oddDigits.c_str(), L"en", L"abc", L"en"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::wstring section = text::Format(L"user%02u", static_cast<unsigned>(i));
    SetRawString(section, L"URL", L"http://gw" + std::to_wstring(i) + L".example.com");
    SetRawString(section, L"User", L"u" + std::to_wstring(i) + L"@example.com");
    SetRawDword(section, L"Use", 1);
    if (cases[i].password) SetRawString(section, L"Password", cases[i].password);
    if (cases[i].language) SetRawString(section, L"Language", cases[i].language);
  }
  // The count is larger than the eight sections written, so indices 8 and 9 are read from keys
  // that do not exist. The load must still give ten records rather than stop at the first gap.
  SetRawDword(L"Config", L"Login Count", 10);

  const std::vector<TLoginConfig> loaded = Logins(Restart());
  ASSERT_EQ(loaded.size(), 10u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(loaded[i].m_strUser, L"u" + std::to_wstring(i) + L"@example.com");
    EXPECT_EQ(loaded[i].m_strPassword, cases[i].expectedPassword);
    EXPECT_EQ(loaded[i].m_strLanguage, cases[i].expectedLanguage);
    EXPECT_EQ(loaded[i].m_bUse, 1);
  }
  // A damaged password stays as stored until the account is saved again.
  EXPECT_EQ(RawString(L"user03", L"Password"), L"0123456789ABCDE");
  // Sections that do not exist give records with the defaults.
  for (size_t i : {8u, 9u}) ExpectSameAccount(loaded[i], Login(L"", L"", 0, localeLanguage, L"http://"));
}

TEST_F(NotifierConfigTest, ManyAccountsUseThreeDigitSectionsAndTheCountIsBounded) {
  std::list<TLoginConfig> accounts;
  // 101 accounts are the fewest that need a three-digit section: the last index is 100. The user
  // texts equal the section names from user10 on, so the raw checks below show at once whether an
  // account landed in its own section.
  for (int i = 0; i < 101; ++i) accounts.push_back(Login(L"user" + std::to_wstring(i), L"pw" + std::to_wstring(i), 1));
  CNotifierConfig* config = Restart();
  config->ReplaceLogins(accounts);
  config->SaveLogins();
  EXPECT_EQ(RawString(L"user11", L"User"), L"user11");
  EXPECT_EQ(RawString(L"user100", L"User"), L"user100");
  EXPECT_EQ(RawDword(L"Config", L"Login Count"), 101u);

  std::vector<TLoginConfig> loaded = Logins(Restart());
  ASSERT_EQ(loaded.size(), 101u);
  ExpectSameAccount(loaded[100], Login(L"user100", L"pw100", 1));

  // An absurd count reads the first 1000 sections and no more.
  SetRawString(L"user999", L"User", L"last@example.com");
  // Index 1000 would be the 1001st account. It is written so that reading one section too many
  // would bring in a real record.
  SetRawString(L"user1000", L"User", L"beyond@example.com");
  // As a signed number this is -1, so a bound that checks the upper end alone would load nothing.
  // The test wants 1000 records, with blank ones for the missing sections from user101 to user998.
  SetRawDword(L"Config", L"Login Count", 0xFFFFFFFF);
  loaded = Logins(Restart());
  ASSERT_EQ(loaded.size(), 1000u);
  EXPECT_EQ(loaded[100].m_strUser, L"user100");
  EXPECT_EQ(loaded[101].m_strUser, L"");
  EXPECT_EQ(loaded[999].m_strUser, L"last@example.com");
}

TEST_F(NotifierConfigTest, LookupsCopyUnderTheirRules) {
  CNotifierConfig* config = GetConfig();
  // This account is inactive and shares its e-mail with the next one, which is reached by https.
  // FindLogin has to tell the two apart by address and ignore m_bUse, while GetFirstActiveLogin
  // has to skip this one.
  TLoginConfig first = Login(L"Kim@example.com", L"one", 0, L"en", L"HTTP://Mail.example.com/");
  config->ReplaceLogins({first, Login(L"Kim@example.com", L"two", 1, L"en", L"https://mail.example.com"),
                         Login(L"lee@example.com", L"three", 1)});

  // An account is its e-mail and its address, however their letters are written.
  TLoginConfig out;
  // The three keys name one account: a scheme or host in another letter case, a trailing slash,
  // the explicit port 80 of http and a missing scheme do not make another address.
  for (const account_key::TAccountKey& key :
       {account_key::TAccountKey{L"Kim@example.com", L"HTTP://Mail.example.com/"},
        account_key::TAccountKey{L"kim@EXAMPLE.com", L"http://mail.example.com:80"},
        account_key::TAccountKey{L"KIM@example.com", L"mail.example.com"}}) {
    SCOPED_TRACE(testing::PrintToString(key.m_strUser + L" " + key.m_strURL));
    // The record is emptied before each lookup, so a hit must fill it and cannot pass on what the
    // previous key left there.
    out = TLoginConfig{};
    ASSERT_TRUE(config->FindLogin(key, out));
    ExpectSameAccount(out, first);
    EXPECT_EQ(out.m_strLanguage, first.m_strLanguage);  // the whole record
  }
  ASSERT_TRUE(config->FindLogin({L"kim@example.com", L"https://mail.example.com/"}, out));
  EXPECT_EQ(out.m_strPassword, L"two");

  const TLoginConfig untouched = Login(L"keep@example.com", L"keep", 1);
  // Each entry misses by one detail: a cut e-mail, a trailing blank that is not trimmed, an empty
  // e-mail, another port, the wrong scheme for lee, and another host.
  const account_key::TAccountKey misses[] = {
      {L"Kim@example.co", L"http://mail.example.com"},
      {L"Kim@example.com ", L"http://mail.example.com"},
      {L"", L"http://mail.example.com"},
      {L"Kim@example.com", L"http://mail.example.com:8080"},
      {L"lee@example.com", L"https://mail.example.com"},
      {L"Kim@example.com", L"http://other.example.com"},
  };
  for (const account_key::TAccountKey& key : misses) {
    SCOPED_TRACE(testing::PrintToString(key.m_strUser + L" " + key.m_strURL));
    // The caller's record is filled beforehand because a failed lookup must leave it as it was;
    // callers can then keep a previous account without copying it first.
    out = untouched;
    EXPECT_FALSE(config->FindLogin(key, out));
    ExpectSameAccount(out, untouched);
  }

  // The first account in the list has m_bUse 0, so the answer is the second, whose password is
  // "two".
  ASSERT_TRUE(config->GetFirstActiveLogin(out));
  EXPECT_EQ(out.m_strPassword, L"two");

  config->ReplaceLogins({Login(L"a@example.com", L"a", 0), Login(L"b@example.com", L"b", 0)});
  out = untouched;
  EXPECT_FALSE(config->GetFirstActiveLogin(out));
  ExpectSameAccount(out, untouched);

  // CopyLogins appends to what the caller's list already holds.
  std::list<TLoginConfig> list = {untouched};
  config->CopyLogins(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.front().m_strUser, L"keep@example.com");
  EXPECT_EQ(list.back().m_strUser, L"b@example.com");
}

TEST_F(NotifierConfigTest, ConstructionPreparesThePathsAndRemovesALeftoverSetup) {
  wchar_t localAppData[MAX_PATH] = {};
  ASSERT_HRESULT_SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, localAppData));
  const std::wstring dataFolder = std::wstring(localAppData) + L"\\ORVEX\\Veltaro7 Notifier";
  const std::wstring setupFile = dataFolder + L"\\devoviza_setup.exe";

  CNotifierConfig* config = GetConfig();
  EXPECT_EQ(config->m_strDataFolder, dataFolder);
  EXPECT_NE(::GetFileAttributesW(dataFolder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // This check is needed beside the one above: INVALID_FILE_ATTRIBUTES has every bit set, the
  // directory bit included, so a missing folder would pass the first check.
  EXPECT_NE(::GetFileAttributesW(dataFolder.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(config->m_strSetupFile, setupFile);

  wchar_t module[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring folder = module;
  // Cutting at the last backslash drops the file name and the backslash itself, so the expected
  // paths below add their own.
  folder.resize(folder.rfind(L'\\'));
  EXPECT_EQ(config->m_strModuleFolder, folder);
  EXPECT_EQ(config->m_strAlarmSound, folder + L"\\Alarm1.wav");
  EXPECT_EQ(config->m_strUpdateURL,
            std::wstring(build_settings::kUpdateHost) + L"/veltaro7/NewVersion4DeVoviza.xml?v=230222");
  EXPECT_EQ(config->m_nVersion, 115);
  EXPECT_EQ(GetConfig(), config);

  {
    // The inner block closes the handle before the config is built again. The file is opened with
    // share mode 0, so an open handle would keep it from being deleted.
    win32::UniqueHandle file(::CreateFileW(setupFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null, so a null check
    // would not notice it.
    ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
  }
  ASSERT_NE(::GetFileAttributesW(setupFile.c_str()), INVALID_FILE_ATTRIBUTES);
  DestroyConfig();
  // Construction alone has to remove the file; LoadSettings is not called here. DestroyConfig()
  // comes first because GetConfig() would otherwise return the existing object.
  GetConfig();
  EXPECT_EQ(::GetFileAttributesW(setupFile.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Profile, ReadsOnlyValuesOfTheExpectedType) {
  // This test does not use the fixture, so it sets the company and clears the program key itself,
  // at the start and again at the end.
  win32::SetRegistryKey(L"Zentro");
  ::RegDeleteTreeW(HKEY_CURRENT_USER, ProgramKey().c_str());
  SetRawString(L"Probe", L"Number as text", L"12");
  SetRawDword(L"Probe", L"Text as number", 12);
  // A text "12" is not converted to a number; the caller's default 5 comes back. The next line
  // checks the opposite direction, where a DWORD is not turned into text.
  EXPECT_EQ(win32::GetProfileInt(L"Probe", L"Number as text", 5), 5u);
  EXPECT_EQ(win32::GetProfileString(L"Probe", L"Text as number", L"d"), L"d");
  // The default passes through as unsigned, so -1 comes back as the largest UINT. The check after
  // it shows that a read does not create the section it looks for.
  EXPECT_EQ(win32::GetProfileInt(L"Missing", L"x", -1), static_cast<UINT>(-1));
  EXPECT_FALSE(KeyExists(SectionKey(L"Missing")));

  // Without a company the profile is nowhere: defaults, and nothing written.
  SetRawString(L"Probe", L"Text", L"ab");
  // "ab" was stored while the company was set, so getting "d" now proves that the read did not
  // reach the old key. The company is set back before the test ends because later code in this
  // process depends on it.
  win32::SetRegistryKey(L"");
  EXPECT_EQ(win32::ProfileKeyPath(), L"");
  EXPECT_EQ(win32::GetProfileString(L"Probe", L"Text", L"d"), L"d");
  EXPECT_FALSE(win32::WriteProfileInt(L"Probe", L"x", 1));
  win32::SetRegistryKey(L"Zentro");
  ::RegDeleteTreeW(HKEY_CURRENT_USER, ProgramKey().c_str());
  ::RegDeleteKeyW(HKEY_CURRENT_USER, ProgramKey().c_str());
}

// Texts of every byte length a hand-edited or damaged registry can hold. The
// read runs on a thread of its own so that a reader that never returns fails
// the case instead of hanging the whole binary.
TEST(Profile, ReadsTextsOfAnyByteLength) {
  win32::SetRegistryKey(L"Zentro");
  ::RegDeleteTreeW(HKEY_CURRENT_USER, ProgramKey().c_str());
  // The result holds the raw UTF-16 bytes without a terminator, since size() does not count it.
  // std::string serves as a byte buffer here and may contain zeros.
  auto bytesOf = [](const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  };
  const std::wstring big(300000, L'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring read;
  };
  // The reader has to use whole characters and drop an odd last byte: 3 bytes give one character,
  // and 600,001 bytes give 300,000. It then stops at the first NUL, and without one it ends at the
  // stored length. Texts with zeros inside are built with an explicit length because the literal
  // alone would end at the first zero.
  const Case cases[] = {
      {"zero bytes", "", L""},
      {"one byte", std::string("A", 1), L""},
      {"A, NUL and half a character", std::string("A\0B", 3), L"A"},
      {"two characters and a half", std::string("A\0B\0C", 5), L"AB"},
      {"terminated", bytesOf(std::wstring(L"ab", 3)), L"ab"},
      {"unterminated", bytesOf(L"ab"), L"ab"},
      {"ends at the first NUL", bytesOf(std::wstring(L"ab\0cd", 6)), L"ab"},
      {"only a NUL", std::string(2, '\0'), L""},
      {"Hangul, unterminated", bytesOf(L"\uD55C\uAD6D"), L"\uD55C\uAD6D"},
      {"600,000 bytes", bytesOf(big), big},
      {"600,001 bytes", bytesOf(big) + "y", big},
  };
  for (const Case& c : cases) {
    // The registry keeps the byte count as given and adds no terminator to a REG_SZ, which is what
    // makes the unterminated and odd lengths possible. The probe value is overwritten in each
    // round.
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, SectionKey(L"Probe").c_str(), L"Text", REG_SZ, c.bytes.data(),
                                static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS)
        << c.what;
    // std::launch::async forces a separate thread. With the default policy the call could be
    // deferred, and wait_for would then return at once without the read having started.
    auto read = std::async(std::launch::async, [] { return win32::GetProfileString(L"Probe", L"Text", L"default"); });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << c.what << ": the read did not return";
      // TerminateProcess skips the C runtime's cleanup, so the failure message has to be flushed
      // by hand or it could be lost.
      std::fflush(stdout);
      // The reader spins for good; std::future would wait for it at exit.
      ::TerminateProcess(::GetCurrentProcess(), 1);
    }
    EXPECT_EQ(read.get(), c.read) << c.what;
  }
  ::RegDeleteTreeW(HKEY_CURRENT_USER, ProgramKey().c_str());
  ::RegDeleteKeyW(HKEY_CURRENT_USER, ProgramKey().c_str());
}

// The accounts dialog's working copy: what each operation allows, and what
// OK then stores.
std::vector<std::wstring> Users(const std::vector<TLoginConfig>& logins) {
  std::vector<std::wstring> users;
  for (const TLoginConfig& login : logins) users.push_back(login.m_strUser);
  return users;
}

TEST_F(NotifierConfigTest, AccountListOperationsKeepTheirRules) {
  using R = CAccountList::Result;
  const std::wstring gw = L"http://gw.example.com";
  struct Case {
    const char* name;
    // Each operation works on a fresh list of the same three accounts, so the expected orders all
    // start from a, b, c and the cases do not depend on one another.
    std::function<R(CAccountList&)> op;
    R expected;
    std::vector<std::wstring> users;  // the order afterwards
  };
  const Case cases[] = {
      {"add",
       [&](CAccountList& l) { return l.Add(Login(L"d@x", L"pd", 1, L"en", gw)); },
       R::kOk,
       {L"a@x", L"b@x", L"c@x", L"d@x"}},
      {"add the same e-mail and address",
       [&](CAccountList& l) { return l.Add(Login(L"b@x", L"other", 0, L"ko", gw)); },
       R::kDuplicate,
       {L"a@x", L"b@x", L"c@x"}},
      {"add the same e-mail in capitals",
       [&](CAccountList& l) { return l.Add(Login(L"B@X", L"pb", 1, L"en", gw)); },
       R::kDuplicate,
       {L"a@x", L"b@x", L"c@x"}},
      {"add the same e-mail at another address",
       [&](CAccountList& l) { return l.Add(Login(L"b@x", L"pb", 1, L"en", L"http://other.example.com")); },
       R::kOk,
       {L"a@x", L"b@x", L"c@x", L"b@x"}},
      {"edit keeping its own e-mail",
       [&](CAccountList& l) { return l.Edit(1, Login(L"b@x", L"new", 0, L"ko", gw)); },
       R::kOk,
       {L"a@x", L"b@x", L"c@x"}},
      {"edit into another's e-mail",
       [&](CAccountList& l) { return l.Edit(1, Login(L"c@x", L"pc", 1, L"en", gw)); },
       R::kDuplicate,
       {L"a@x", L"b@x", L"c@x"}},
      {"edit past the end",
       [&](CAccountList& l) { return l.Edit(3, Login(L"z@x", L"pz", 1, L"en", gw)); },
       R::kNoSuch,
       {L"a@x", L"b@x", L"c@x"}},
      {"remove the middle", [](CAccountList& l) { return l.Remove(1); }, R::kOk, {L"a@x", L"c@x"}},
      {"remove past the end", [](CAccountList& l) { return l.Remove(3); }, R::kNoSuch, {L"a@x", L"b@x", L"c@x"}},
      {"move the last up", [](CAccountList& l) { return l.MoveUp(2); }, R::kOk, {L"a@x", L"c@x", L"b@x"}},
      {"move the first up", [](CAccountList& l) { return l.MoveUp(0); }, R::kNoSuch, {L"a@x", L"b@x", L"c@x"}},
      {"move the first down", [](CAccountList& l) { return l.MoveDown(0); }, R::kOk, {L"b@x", L"a@x", L"c@x"}},
      {"move the last down", [](CAccountList& l) { return l.MoveDown(2); }, R::kNoSuch, {L"a@x", L"b@x", L"c@x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNotifierConfig* config = Restart();
    config->ReplaceLogins(
        {Login(L"a@x", L"pa", 1, L"en", gw), Login(L"b@x", L"pb", 1, L"en", gw), Login(L"c@x", L"pc", 0, L"ko", gw)});
    config->SaveLogins();
    config = Restart();
    CAccountList list;
    list.Load(*config);
    EXPECT_EQ(c.op(list), c.expected);
    EXPECT_EQ(Users(list.Logins()), c.users);
    // A refused operation must leave the list unmodified as well as in its old order, so the flag
    // follows the result exactly.
    EXPECT_EQ(list.IsModified(), c.expected == R::kOk);
    // Nothing is stored before OK: a restart still finds the three accounts.
    EXPECT_EQ(Users(Logins(Restart())), (std::vector<std::wstring>{L"a@x", L"b@x", L"c@x"}));

    // The restart above destroyed the config the list was loaded from. The list keeps its own
    // copies, and Commit gets the current config.
    config = GetConfig();
    list.Commit(*config);
    EXPECT_FALSE(list.IsModified());
    EXPECT_EQ(RawDword(L"Config", L"Login Count"), static_cast<DWORD>(c.users.size()));
    EXPECT_EQ(Users(Logins(Restart())), c.users);
  }
}

TEST_F(NotifierConfigTest, AnEditedAccountIsStoredAndTheOthersKeepTheirBytes) {
  const CCredentialCipher cipher = ProgramCipher();
  const std::wstring abc = cipher.EncryptToHex(L"abc");
  // Stored texts that a fresh encryption would not give back: an odd last
  // digit (ignored when read), and a damaged text of an account without password.
  struct Stored {
    const wchar_t* user;
    std::wstring password;
  };
  const Stored stored[] = {
      {L"odd@x", abc + L"Z"},
      {L"plain@x", cipher.EncryptToHex(L"pw1")},
      {L"damaged@x", L"0123456789ABCDE"},
      {L"edited@x", cipher.EncryptToHex(L"old")},
  };
  // The sections are written through the raw API because SaveLogins would encrypt anew and could
  // not produce the odd and damaged texts.
  for (size_t i = 0; i < std::size(stored); ++i) {
    const std::wstring section = text::Format(L"user%02u", static_cast<unsigned>(i));
    SetRawString(section, L"URL", L"http://gw.example.com");
    SetRawString(section, L"User", stored[i].user);
    SetRawString(section, L"Password", stored[i].password);
    SetRawDword(section, L"Use", 1);
    SetRawString(section, L"Language", L"en");
  }
  SetRawDword(L"Config", L"Login Count", 4);

  CAccountList list;
  list.Load(*Restart());
  ASSERT_EQ(list.Count(), 4u);
  // At() gives the record to change in a copy; Edit() puts it back and marks the list as modified.
  // Only the password differs, so the account's own e-mail does not count as a duplicate.
  TLoginConfig edited = list.At(3);
  edited.m_strPassword = L"new";
  ASSERT_EQ(list.Edit(3, edited), CAccountList::Result::kOk);
  // The edited account moves to the top: every section is rewritten.
  ASSERT_EQ(list.MoveUp(3), CAccountList::Result::kOk);
  ASSERT_EQ(list.MoveUp(2), CAccountList::Result::kOk);
  ASSERT_EQ(list.MoveUp(1), CAccountList::Result::kOk);
  list.Commit(*GetConfig());

  EXPECT_EQ(RawString(L"user00", L"User"), L"edited@x");
  const std::optional<std::wstring> newPassword = RawString(L"user00", L"Password");
  ASSERT_TRUE(newPassword.has_value());
  EXPECT_EQ(cipher.DecryptFromHex(*newPassword), L"new");
  for (size_t i = 0; i < 3; ++i) {
    // Three moves took the edited account from index 3 to 0, which pushed the others down by one:
    // stored[0] is now in user01 and stored[2] in user03.
    const std::wstring section = text::Format(L"user%02u", static_cast<unsigned>(i + 1));
    SCOPED_TRACE(section);
    EXPECT_EQ(RawString(section, L"User"), stored[i].user);
    // The stored text itself has to match, not just the password it opens to. Encrypting "abc"
    // again would lose the trailing Z, and saving the damaged account's empty password would erase
    // its text.
    EXPECT_EQ(RawString(section, L"Password"), stored[i].password);
  }
  const std::vector<TLoginConfig> loaded = Logins(Restart());
  ASSERT_EQ(loaded.size(), 4u);
  EXPECT_EQ(loaded[0].m_strPassword, L"new");
  EXPECT_EQ(loaded[1].m_strPassword, L"abc");
  EXPECT_EQ(loaded[3].m_strPassword, L"");

  // A password typed anew over a damaged one is encrypted.
  list.Load(*GetConfig());
  TLoginConfig repaired = list.At(3);
  repaired.m_strPassword = L"again";
  ASSERT_EQ(list.Edit(3, repaired), CAccountList::Result::kOk);
  list.Commit(*GetConfig());
  // The new hex text is compared directly, which relies on the cipher giving the same text for the
  // same password.
  EXPECT_EQ(RawString(L"user03", L"Password"), cipher.EncryptToHex(L"again"));
}

TEST_F(NotifierConfigTest, TheAccountListStopsAtAThousand) {
  std::list<TLoginConfig> many;
  for (unsigned i = 0; i < CNotifierConfig::kMaxLogins - 1; ++i)
    many.push_back(Login(L"u" + std::to_wstring(i) + L"@x", L"pw", 1));
  CNotifierConfig* config = GetConfig();
  config->ReplaceLogins(many);
  CAccountList list;
  list.Load(*config);
  // The list was loaded with 999 accounts, so this addition takes the last free place and the next
  // is refused with kFull. Removing one account makes room for exactly the one that was refused.
  EXPECT_EQ(list.Add(Login(L"last@x", L"pw", 1)), CAccountList::Result::kOk);
  EXPECT_EQ(list.Add(Login(L"beyond@x", L"pw", 1)), CAccountList::Result::kFull);
  EXPECT_EQ(list.Count(), 1000u);
  ASSERT_EQ(list.Remove(0), CAccountList::Result::kOk);
  EXPECT_EQ(list.Add(Login(L"beyond@x", L"pw", 1)), CAccountList::Result::kOk);
}

TEST_F(NotifierConfigTest, RemovingAnAccountDeletesOnlyItsHistoryFiles) {
  CNotifierConfig* config = GetConfig();
  ASSERT_FALSE(config->m_strDataFolder.empty());
  const wchar_t* users[] = {L"gone@x", L"kept@x", L"shared@x", L"shared@x"};
  std::list<TLoginConfig> accounts;
  for (size_t i = 0; i < std::size(users); ++i)
    accounts.push_back(Login(users[i], L"pw", 1, L"en", L"http://gw" + std::to_wstring(i) + L".example.com"));
  config->ReplaceLogins(accounts);
  // The history object is built from folder and e-mail alone, so these are the four names that
  // belong to the e-mail without an address.
  auto historyFiles = [&](const wchar_t* user) {
    const CNotifiedHistory history(config->m_strDataFolder, user);
    return std::vector<std::wstring>{history.m_strMailPath, history.m_strAppointmentPath, history.m_strBoardPath,
                                     history.m_strApprovalPath};
  };
  for (const wchar_t* user : {L"gone@x", L"kept@x", L"shared@x"}) {
    for (const std::wstring& path : historyFiles(user)) CNotifiedHistory::SaveList(path, {L"id1"});
  }
  auto exists = [](const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; };

  CAccountList list;
  list.Load(*config);
  // The higher index is removed first, so index 0 still means "gone@x" in the next call. One
  // "shared@x" account stays in the list, and the files of that e-mail have to stay with it.
  ASSERT_EQ(list.Remove(3), CAccountList::Result::kOk);  // one of the two "shared@x"
  ASSERT_EQ(list.Remove(0), CAccountList::Result::kOk);  // "gone@x"
  // Nothing goes before OK.
  for (const std::wstring& path : historyFiles(L"gone@x")) EXPECT_TRUE(exists(path)) << testing::PrintToString(path);
  list.Commit(*config);
  for (const std::wstring& path : historyFiles(L"gone@x")) EXPECT_FALSE(exists(path)) << testing::PrintToString(path);
  for (const wchar_t* user : {L"kept@x", L"shared@x"}) {
    for (const std::wstring& path : historyFiles(user)) {
      EXPECT_TRUE(exists(path)) << testing::PrintToString(path);
      ::DeleteFileW(path.c_str());
    }
  }
}

TEST_F(NotifierConfigTest, OneEmailAtTwoServersHasTwoSetsOfHistoryFilesThatStay) {
  CNotifierConfig* config = GetConfig();
  ASSERT_FALSE(config->m_strDataFolder.empty());
  // The second address has capitals, an explicit port and a trailing slash, so the file name
  // expected below also shows how the address is normalised before it is used in a name.
  const std::wstring gw1 = L"http://gw1.example.com", gw2 = L"HTTPS://GW2.example.com:8443/";
  // A registry of an older version: no naming stored, and one e-mail twice.
  const wchar_t* users[] = {L"kim@x", L"lee@x", L"KIM@x"};
  const std::wstring urls[] = {gw1, gw1, gw2};
  for (size_t i = 0; i < 3; ++i) {
    const std::wstring section = text::Format(L"user%02u", static_cast<unsigned>(i));
    SetRawString(section, L"URL", urls[i]);
    SetRawString(section, L"User", users[i]);
    SetRawDword(section, L"Use", 1);
  }
  SetRawDword(L"Config", L"Login Count", 3);
  auto mailFile = [&](const TLoginConfig& login) {
    return CNotifiedHistory(config->m_strDataFolder, login.m_strUser, login.HistoryAddress()).m_strMailPath;
  };
  auto exists = [](const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; };

  // The first keeps the e-mail's names; the other is named by its address too.
  config = Restart();
  std::vector<TLoginConfig> loaded = Logins(config);
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(mailFile(loaded[0]), config->m_strDataFolder + L"\\kim@x_mail.txt");
  EXPECT_EQ(mailFile(loaded[1]), config->m_strDataFolder + L"\\lee@x_mail.txt");
  // The e-mail keeps its letters as typed, while the address appears in lower case and without its
  // last slash. Its colons and slashes are written as %3A and %2F, since a Windows file name
  // cannot hold them.
  EXPECT_EQ(mailFile(loaded[2]), config->m_strDataFolder + L"\\KIM@x%~https%3A%2F%2Fgw2.example.com%3A8443_mail.txt");
  const std::wstring kimHere = mailFile(loaded[0]), kimThere = mailFile(loaded[2]);
  for (const std::wstring& path : {kimHere, kimThere}) CNotifiedHistory::SaveList(path, {L"id"});

  // Moved to the front, the second keeps its names; so after a restart.
  CAccountList list;
  list.Load(*config);
  ASSERT_EQ(list.MoveUp(2), CAccountList::Result::kOk);
  ASSERT_EQ(list.MoveUp(1), CAccountList::Result::kOk);
  list.Commit(*config);
  // 1 records that the account's file names include its address and 0 that they use the e-mail
  // alone. Without the stored choice, KIM@x would be the first of its e-mail after the move and
  // would take over the names, and so the history, of the other account.
  EXPECT_EQ(RawDword(L"user00", L"History Files"), 1u);
  EXPECT_EQ(RawDword(L"user01", L"History Files"), 0u);
  config = Restart();
  loaded = Logins(config);
  ASSERT_EQ(Users(loaded), (std::vector<std::wstring>{L"KIM@x", L"kim@x", L"lee@x"}));
  EXPECT_EQ(mailFile(loaded[0]), kimThere);
  EXPECT_EQ(mailFile(loaded[1]), kimHere);
  EXPECT_TRUE(exists(kimHere) && exists(kimThere));

  // The other account renamed: this one keeps its names, and the renamed
  // one's old files go. A new account of the e-mail takes the e-mail's own
  // names, now free, and starts without history.
  list.Load(*GetConfig());
  TLoginConfig renamed = list.At(1);
  renamed.m_strUser = L"park@x";
  ASSERT_EQ(list.Edit(1, renamed), CAccountList::Result::kOk);
  // The new account has the same e-mail as the one just renamed but another server. Its names
  // equal kimHere, so the old file must be gone after the commit, or the newcomer would inherit
  // foreign history.
  ASSERT_EQ(list.Add(Login(L"kim@x", L"pw", 1, L"en", L"http://gw3.example.com")), CAccountList::Result::kOk);
  list.Commit(*GetConfig());
  config = Restart();
  loaded = Logins(config);
  ASSERT_EQ(Users(loaded), (std::vector<std::wstring>{L"KIM@x", L"park@x", L"lee@x", L"kim@x"}));
  EXPECT_EQ(mailFile(loaded[0]), kimThere);
  EXPECT_TRUE(exists(kimThere));
  EXPECT_FALSE(exists(kimHere));
  EXPECT_EQ(mailFile(loaded[3]), kimHere);
  ::DeleteFileW(kimThere.c_str());
}

TEST_F(NotifierConfigTest, AnAddressIsStoredAsTypedAndNotRewrittenByOk) {
  struct Case {
    const wchar_t* typed;
    const wchar_t* stored;
    const wchar_t* same;  // the same server written otherwise
  } cases[] = {
      {L"HTTP://gw.example.com", L"HTTP://gw.example.com", L"http://GW.example.com:80"},
      {L"HTTPS://gw.example.com/", L"HTTPS://gw.example.com/", L"https://gw.EXAMPLE.com:443"},
      {L"gw.example.com", L"http://gw.example.com", L"Http://gw.example.com/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.typed)));
    Clean();
    CNotifierConfig* config = Restart();
    CAccountList list;
    list.Load(*config);
    ASSERT_EQ(list.Add(Login(L"kim@x", L"pw", 1, L"en", CAccountList::NormalizeUrl(c.typed))),
              CAccountList::Result::kOk);
    list.Commit(*config);
    EXPECT_EQ(RawString(L"user00", L"URL"), c.stored);
    // The same address in another letter case is the same account.
    list.Load(*Restart());
    // The e-mail and the address both differ in their letters, and two of the addresses also name
    // the default port, 80 or 443. The refused Add must not mark the list as modified.
    EXPECT_EQ(list.Add(Login(L"KIM@x", L"pw", 1, L"en", c.same)), CAccountList::Result::kDuplicate);
    EXPECT_FALSE(list.IsModified());
  }
}

TEST_F(NotifierConfigTest, AnAddressAnEarlierVersionSpoiledLoadsAsTyped) {
  struct Case {
    const wchar_t* stored;
    const wchar_t* loaded;
  } cases[] = {
      {L"http://HTTPS://gw.example.com", L"HTTPS://gw.example.com"},
      {L"http://HTTP://gw.example.com/", L"HTTP://gw.example.com/"},
      {L"http://Https://gw.example.com", L"Https://gw.example.com"},
      {L"http://http://gw.example.com", L"http://http://gw.example.com"},  // never written so: left alone
      {L"http://gw.example.com", L"http://gw.example.com"},
      {L"HTTP://gw.example.com", L"HTTP://gw.example.com"},
      {L"http://", L"http://"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::wstring section = text::Format(L"user%02u", static_cast<unsigned>(i));
    SetRawString(section, L"URL", cases[i].stored);
    SetRawString(section, L"User", L"u" + std::to_wstring(i) + L"@x");
  }
  // The count is taken from the table, so a new case is loaded and checked without another change.
  SetRawDword(L"Config", L"Login Count", static_cast<DWORD>(std::size(cases)));
  const std::vector<TLoginConfig> loaded = Logins(Restart());
  ASSERT_EQ(loaded.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(loaded[i].m_strURL, cases[i].loaded);
}

}  // namespace
