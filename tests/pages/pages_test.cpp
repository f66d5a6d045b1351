// The four option pages in a real sheet under Wine: what they show from the
// settings, what OK stores in the registry (the program's key and the Run
// value), and how they refuse bad input. Runs in both interface languages.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "common/accounts.h"
#include "common/language.h"
#include "common/message_boxes.h"
#include "common/registry.h"
#include "common/wait.h"
#include "core/text.h"
#include "page_test_support.h"
#include "res/resource.h"
#include "win32/program_log.h"
#include "win32/resources.h"
#include "win32/window.h"

namespace {

using pagetest::ComboItems;
using pagetest::ComboSelection;
using pagetest::ControlText;
using pagetest::IsChecked;
using pagetest::SetChecked;
using pagetest::SetControlText;
using testutil::ExpectKorean;

const wchar_t* kKoreanName = L"\uD55C\uAD6D\uC5B4";  // "Korean" in Korean
const wchar_t* kEnglishName = L"\uC601\uC5B4";       // "English" in Korean
const wchar_t* kKoreanDefaultBrowser = L"\uAE30\uBCF8 \uBE0C\uB77C\uC6B0\uC800";

// The list is cut to `index` entries before the new account is added at the end, so whatever stood
// at `index` or after it is dropped. Accounts must therefore be stored in rising order: 0, 1, 2
// gives three accounts, while storing 0 again afterwards would leave one. An index beyond the end
// pads the list with default accounts.
void StoreAccount(int index, const std::wstring& url, const std::wstring& user, const std::wstring& password, BOOL use,
                  const std::wstring& language) {
  CNotifierConfig* config = GetConfig();
  std::list<TLoginConfig> logins;
  config->CopyLogins(logins);
  logins.resize(static_cast<size_t>(index));
  logins.push_back(testutil::Account(url, user, password, use, language));
  config->ReplaceLogins(logins);
  config->SaveLogins();
}

// The default marks an entry that is not in the registry, so a test can tell "nothing saved" from
// a saved 0. The cast to int and back to DWORD keeps the bits, so a missing entry compares equal
// to 0xDEADBEEFu.
DWORD ConfigNumber(const wchar_t* entry, DWORD missing = 0xDEADBEEF) {
  return win32::GetProfileInt(L"Config", entry, static_cast<int>(missing));
}

class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override { pagetest::ResetProgramState(); }
  // The reset loads a new settings object, so a second DestroyConfig is needed to leave none
  // behind after the test.
  void TearDown() override {
    pagetest::ResetProgramState();
    DestroyConfig();
  }
  // The boxes add up over a whole test. Loops that count them per case call Clear first, since the
  // registry reset does not touch them.
  testutil::MessageBoxCatcher boxes;
};
// The cases whose result depends on the interface language: the Korean run
// (pages.pages.ko) selects this suite by its name.
using PagesInBothLanguages = PagesTest;

// -- Connect -----------------------------------------------------------------

TEST_F(PagesTest, ConnectStoresTheTypedAccountAndKeepsTheOthers) {
  struct Case {
    const wchar_t* typed;
    const wchar_t* stored;
  } cases[] = {
      {L"mail.example.com", L"http://mail.example.com"},
      {L"", L"http://"},
      {L"HTTP://mail.example.com", L"HTTP://mail.example.com"},  // kept as typed
      {L"HTTPS://Mail.example.com:8443", L"HTTPS://Mail.example.com:8443"},
      {L"https://mail.example.com", L"https://mail.example.com"},
      {L"http://mail.example.com/", L"http://mail.example.com/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "typed: " << testing::PrintToString(std::wstring(c.typed)));
    pagetest::ResetProgramState();
    // Three accounts before: the page replaces the first and keeps the others as they were.
    StoreAccount(0, L"http://old0", L"old0@example.com", L"pw0", 0, L"en");
    StoreAccount(1, L"http://old1", L"old1@example.com", L"pw1", 1, L"en");
    StoreAccount(2, L"http://old2", L"old2@example.com", L"pw2", 0, L"ko");
    // The registry texts of the two other passwords are taken before OK and compared afterwards,
    // which shows that saving the first account leaves the stored form of the others the same, not
    // just the password it stands for.
    const std::wstring password1 = win32::GetProfileString(L"user01", L"Password", L"");
    const std::wstring password2 = win32::GetProfileString(L"user02", L"Password", L"");
    pagetest::TestSheet ts;
    HWND page = ts.Show(ts.connect);
    ASSERT_TRUE(page);
    SetControlText(page, IDC_URL, c.typed);
    SetControlText(page, IDC_EMAIL, L"kim@example.com");
    SetControlText(page, IDC_PASSWORD, L"s3cr\u00E9t");
    EXPECT_TRUE(ts.sheet.ApplyPages());
    EXPECT_EQ(ControlText(page, IDC_URL), c.typed) << "the edit keeps what was typed";

    EXPECT_EQ(ConfigNumber(L"Login Count"), 3u);
    EXPECT_EQ(win32::GetProfileString(L"user00", L"URL", L"?"), c.stored);
    EXPECT_EQ(win32::GetProfileString(L"user01", L"Password", L"?"), password1);
    EXPECT_EQ(win32::GetProfileString(L"user02", L"Password", L"?"), password2);
    std::wstring storedPassword = win32::GetProfileString(L"user00", L"Password", L"");
    EXPECT_FALSE(storedPassword.empty());
    EXPECT_EQ(storedPassword.find(L"s3cr"), std::wstring::npos) << "never in the clear";
    // Reading the accounts back through a fresh settings object proves that the values come from
    // the registry and that the stored password turns back into the typed one. The references
    // below point into this object's list, so it must not be destroyed while they are in use.
    CNotifierConfig* config = pagetest::ReloadConfig();
    ASSERT_EQ(config->m_listLogins.size(), 3u);
    const TLoginConfig& login = config->m_listLogins.front();
    const TLoginConfig& last = config->m_listLogins.back();
    EXPECT_EQ(last.m_strUser, L"old2@example.com");
    EXPECT_EQ(last.m_strPassword, L"pw2");
    EXPECT_EQ(last.m_bUse, 0);
    EXPECT_EQ(last.m_strLanguage, L"ko");
    EXPECT_EQ(login.m_strURL, c.stored);
    EXPECT_EQ(login.m_strUser, L"kim@example.com");
    EXPECT_EQ(login.m_strPassword, L"s3cr\u00E9t");
    EXPECT_EQ(login.m_bUse, 0) << "the first account's choice in the accounts dialog stays";
    EXPECT_EQ(login.m_strLanguage, L"en");
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(PagesTest, ConnectWithoutChangesWritesNothing) {
  // The addresses differ in scheme, letter case and trailing slash, so a page that tidied an
  // address while showing it would find a difference on OK and save.
  for (const wchar_t* url :
       {L"http://mail.example.com", L"https://mail.example.com", L"HTTPS://Mail.example.com/", L"HTTP://mail"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(url)));
    pagetest::ResetProgramState();
    StoreAccount(0, url, L"kim@example.com", L"pw", 0, L"ko");
    StoreAccount(1, L"http://other", L"lee@example.com", L"pw", 1, L"en");
    // A value every save writes: gone, it shows whether OK saved.
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, (win32::ProfileKeyPath() + L"\\user00").c_str(), L"History Files");
    pagetest::TestSheet ts;
    ASSERT_TRUE(ts.Show(ts.connect));
    EXPECT_TRUE(ts.sheet.ApplyPages());
    EXPECT_EQ(ConfigNumber(L"Login Count"), 2u);
    EXPECT_EQ(GetConfig()->m_listLogins.size(), 2u);
    // The default 7 is a value the test does not store, so 0 here means a Use entry that exists
    // and is off, not a missing one.
    EXPECT_EQ(win32::GetProfileInt(L"user00", L"Use", 7), 0u);
    EXPECT_EQ(win32::GetProfileString(L"user00", L"URL", L"?"), url);
    // Getting the default 7 back means the entry deleted above is still absent, so OK did not save
    // the account.
    EXPECT_EQ(win32::GetProfileInt(L"user00", L"History Files", 7), 7u);
  }
}

TEST_F(PagesTest, ConnectChangingOnlyThePasswordKeepsTheAccountsChoice) {
  StoreAccount(0, L"http://mail.example.com", L"kim@example.com", L"old", 0, L"ko");
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.connect);
  SetControlText(page, IDC_PASSWORD, L"new");
  EXPECT_TRUE(ts.sheet.ApplyPages());
  // This reference points into the current settings object. ReloadConfig in the last check
  // destroys that object, so every use of `login` has to come before it.
  const TLoginConfig& login = GetConfig()->m_listLogins.front();
  EXPECT_EQ(login.m_bUse, 0);
  EXPECT_EQ(win32::GetProfileInt(L"user00", L"Use", 7), 0u);
  EXPECT_EQ(login.m_strLanguage, L"ko");
  EXPECT_EQ(pagetest::ReloadConfig()->m_listLogins.front().m_strPassword, L"new");
}

TEST_F(PagesInBothLanguages, ConnectLanguageBoxOrderAndPreselection) {
  const std::vector<std::wstring> expected = ExpectKorean() ? std::vector<std::wstring>{kKoreanName, kEnglishName}
                                                            : std::vector<std::wstring>{L"English", L"Korean"};
  // A stored code the box does not offer shows the locale's language.
  for (const wchar_t* code : {L"ko", L"en", L"ja"}) {
    pagetest::ResetProgramState();
    StoreAccount(0, L"http://mail.example.com", L"kim@example.com", L"pw", 1, code);
    pagetest::TestSheet ts;
    HWND page = ts.Show(ts.connect);
    EXPECT_EQ(ComboItems(page, IDC_LANGUAGE), expected);
    // "ko" and "en" select their own language in both runs. "ja" is not offered and follows the
    // run: Korean in the Korean run, English in the other.
    bool korean = std::wstring(code) == L"ko" || (std::wstring(code) == L"ja" && ExpectKorean());
    EXPECT_EQ(ComboSelection(page, IDC_LANGUAGE),
              ExpectKorean() ? (korean ? kKoreanName : kEnglishName) : (korean ? L"Korean" : L"English"));
    EXPECT_EQ(ControlText(page, IDC_URL), L"http://mail.example.com");
    EXPECT_EQ(ControlText(page, IDC_EMAIL), L"kim@example.com");
  }
}

TEST_F(PagesInBothLanguages, ConnectChoosingALanguageStoresItsCode) {
  StoreAccount(0, L"http://mail.example.com", L"kim@example.com", L"pw", 1, L"en");
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.connect);
  HWND box = ::GetDlgItem(page, IDC_LANGUAGE);
  // The order of the box depends on the interface language, so the entry is looked up by its name.
  // Starting at -1 searches the list from its first item.
  LRESULT index = ::SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(ExpectKorean() ? kKoreanName : L"Korean"));
  ASSERT_NE(index, CB_ERR);
  ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // CB_SETCURSEL sends no CBN_SELCHANGE to the page, so this passes only if applying reads the
  // selection from the box itself.
  EXPECT_TRUE(ts.sheet.ApplyPages());
  EXPECT_EQ(win32::GetProfileString(L"user00", L"Language", L""), L"ko");
}

TEST_F(PagesInBothLanguages, ConnectOnFirstStartStoresTheLocaleLanguage) {
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.connect);
  // The box shows what OK will store, not an empty choice.
  EXPECT_EQ(ComboSelection(page, IDC_LANGUAGE), ExpectKorean() ? kKoreanName : L"English");
  SetControlText(page, IDC_URL, L"mail.example.com");
  SetControlText(page, IDC_EMAIL, L"kim@example.com");
  EXPECT_TRUE(ts.sheet.ApplyPages());
  // Two checks on purpose: the stored code is the one DefaultLanguage gives, and that one is right
  // for the language of this run. The first alone would also pass with a wrong default.
  EXPECT_EQ(win32::GetProfileString(L"user00", L"Language", L""), DefaultLanguage());
  EXPECT_EQ(DefaultLanguage(), ExpectKorean() ? L"ko" : L"en");
}

TEST_F(PagesTest, ConnectRefusesTheEmailAndAddressOfAnotherAccount) {
  StoreAccount(0, L"http://mail.example.com", L"kim@example.com", L"pw", 1, L"en");
  StoreAccount(1, L"http://mail.example.com", L"lee@example.com", L"pw", 1, L"en");
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.connect);
  SetControlText(page, IDC_EMAIL, L"LEE@example.com");
  EXPECT_FALSE(ts.sheet.ApplyPages());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, win32::FormatResString(IDS_DUPLICATE_ACCOUNT, L"LEE@example.com"));
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(page, IDC_EMAIL));
  EXPECT_EQ(win32::GetProfileString(L"user00", L"User", L""), L"kim@example.com") << "nothing stored";

  // At another address the same e-mail is another account.
  SetControlText(page, IDC_URL, L"http://other.example.com");
  // The first account keeps the capitals as typed, and the second keeps its own spelling: case is
  // ignored when comparing, not changed when storing.
  EXPECT_TRUE(ts.sheet.ApplyPages());
  EXPECT_EQ(win32::GetProfileString(L"user00", L"User", L""), L"LEE@example.com");
  EXPECT_EQ(win32::GetProfileString(L"user01", L"User", L""), L"lee@example.com");
}

TEST_F(PagesTest, ConnectRefusesAStoredTextOverItsLimit) {
  // 7 characters of scheme plus 1100 make 1107, over the limit of 1024. The text comes in through
  // the settings because an edit's limit holds back typing only, not text set by the program, so
  // the page has to check the length itself on OK.
  const std::wstring longUrl = L"http://" + std::wstring(1100, L'a');
  StoreAccount(0, longUrl, L"kim@example.com", L"pw", 1, L"en");
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.connect);
  EXPECT_EQ(::SendDlgItemMessageW(page, IDC_EMAIL, EM_GETLIMITTEXT, 0, 0), 128);
  EXPECT_EQ(::SendDlgItemMessageW(page, IDC_URL, EM_GETLIMITTEXT, 0, 0), 1024);
  // OK on an unchanged page writes nothing, so another field is changed to give the page something
  // to save. The e-mail read back at the end then shows that the overlong address stopped that
  // change too.
  SetControlText(page, IDC_EMAIL, L"lee@example.com");
  EXPECT_FALSE(ts.sheet.ApplyPages());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, win32::FormatResString(IDS_ENTER_MAX_CHARS, 1024));
  EXPECT_EQ(boxes.Boxes()[0].caption, win32::AppTitle());
  EXPECT_EQ(ts.sheet.GetActivePage(), &ts.connect);
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(page, IDC_URL));
  EXPECT_EQ(win32::GetProfileString(L"user00", L"User", L""), L"kim@example.com") << "nothing stored";
}

// -- Notification --------------------------------------------------------------

TEST_F(PagesTest, AlertShowsTheDefaults) {
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.alert);
  ASSERT_TRUE(page);
  EXPECT_TRUE(IsChecked(page, IDC_CHECK_ENABLED));
  EXPECT_TRUE(IsChecked(page, IDC_NOTIFY_MAIL));
  for (int id : {IDC_NOTIFY_APPOINTMENT, IDC_NOTIFY_ARTICLE, IDC_NOTIFY_APPROVAL, IDC_ALERT_SOUND}) {
    EXPECT_FALSE(IsChecked(page, id)) << id;
  }
  EXPECT_EQ(ControlText(page, IDC_INTERVAL), L"10");
}

TEST_F(PagesTest, AlertDependentControlsFollowTheCheckBox) {
  const int dependents[] = {IDC_INTERVAL,       IDC_INTERVAL_SPIN,   IDC_NOTIFY_MAIL, IDC_NOTIFY_APPOINTMENT,
                            IDC_NOTIFY_ARTICLE, IDC_NOTIFY_APPROVAL, IDC_ALERT_SOUND};
  // Both values are changed in memory only and before the sheet exists, because the page takes
  // what it shows from the current settings object when its window is created.
  GetConfig()->m_bCheckEnabled = 0;
  GetConfig()->m_bNotifyApproval = 1;
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.alert);
  for (int id : dependents) EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, id))) << id;
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, IDC_CHECK_ENABLED)));

  ::SendDlgItemMessageW(page, IDC_CHECK_ENABLED, BM_CLICK, 0, 0);
  for (int id : dependents) EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, id))) << id;
  EXPECT_TRUE(IsChecked(page, IDC_NOTIFY_APPROVAL)) << "values unchanged";
  EXPECT_FALSE(IsChecked(page, IDC_NOTIFY_APPOINTMENT));

  // An invalid interval does not hold up the click; the enabling follows the box.
  SetControlText(page, IDC_INTERVAL, L"3");
  ::SendDlgItemMessageW(page, IDC_CHECK_ENABLED, BM_CLICK, 0, 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  for (int id : dependents) EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, id))) << id;
}

TEST_F(PagesTest, AlertCheckingOffKeepsTheLastValidInterval) {
  // The interval goes back to the last valid one, not to the nearest bound: 3, 61, 0 and an empty
  // box all return to 30, whereas 25 lies within 5 to 60 and is kept.
  struct Case {
    const wchar_t* typed;
    const wchar_t* kept;  // shown in the greyed box and stored
  } cases[] = {{L"3", L"30"}, {L"61", L"30"}, {L"0", L"30"}, {L"", L"30"}, {L"25", L"25"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "typed: " << testing::PrintToString(std::wstring(c.typed)));
    pagetest::ResetProgramState();
    boxes.Clear();
    // 30 differs from the default of 10, so a page that fell back to the default instead of the
    // last valid interval would be noticed.
    GetConfig()->m_nCheckInterval = 30;
    pagetest::TestSheet ts;
    HWND page = ts.Show(ts.alert);
    SetControlText(page, IDC_INTERVAL, c.typed);
    ::SendDlgItemMessageW(page, IDC_CHECK_ENABLED, BM_CLICK, 0, 0);
    EXPECT_TRUE(boxes.Boxes().empty()) << "no message for a box the user cannot edit";
    EXPECT_EQ(ControlText(page, IDC_INTERVAL), c.kept);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, IDC_INTERVAL)));

    EXPECT_TRUE(ts.sheet.ApplyPages());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(ConfigNumber(L"Check Interval"), std::wcstoul(c.kept, nullptr, 10));
    // Bit 0 of the flag value stands for checking itself. Only this bit is tested here, as the
    // notification choices share the same number.
    EXPECT_EQ(ConfigNumber(L"Check Flag") & 1u, 0u);

    // Checking on again brings the kept interval back without a message.
    ::SendDlgItemMessageW(page, IDC_CHECK_ENABLED, BM_CLICK, 0, 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(ControlText(page, IDC_INTERVAL), c.kept);
  }
}

TEST_F(PagesTest, AlertOkAfterARefusedIntervalAndCheckingOff) {
  // Refused while checking is on; clearing the box must free OK again.
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.alert);
  SetControlText(page, IDC_INTERVAL, L"61");
  EXPECT_FALSE(ts.sheet.ApplyPages());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  ::SendDlgItemMessageW(page, IDC_CHECK_ENABLED, BM_CLICK, 0, 0);
  // The refused 61 is still in the box when checking is switched off. The click replaces it with
  // the valid 10, so this second OK has nothing left to refuse and the count of boxes stays at 1.
  EXPECT_TRUE(ts.sheet.ApplyPages());
  EXPECT_EQ(boxes.Boxes().size(), 1u) << "no further message";
  EXPECT_EQ(ControlText(page, IDC_INTERVAL), L"10");
  EXPECT_EQ(ConfigNumber(L"Check Interval"), 10u);
  // The defaults give 3: bit 0 for checking and bit 1 for mail. Clearing the check box removes bit
  // 0 only, so 2 remains and the mail choice is still there when checking is switched on again.
  EXPECT_EQ(ConfigNumber(L"Check Flag"), 2u);
}

TEST_F(PagesTest, AlertRejectsAnIntervalOutsideFiveToSixty) {
  // A number too large for 32 bits, such as 99999999999, still counts as a number outside the
  // range and gets the range message. Only the empty box gets the plain integer message.
  struct Case {
    const wchar_t* typed;
    bool rangeMessage;  // else the plain "integer" message
  } cases[] = {{L"61", true}, {L"0", true}, {L"3", true}, {L"99999999999", true}, {L"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "typed: " << testing::PrintToString(std::wstring(c.typed)));
    pagetest::ResetProgramState();
    boxes.Clear();
    pagetest::TestSheet ts;
    HWND page = ts.Show(ts.alert);
    ::SendDlgItemMessageW(page, IDC_NOTIFY_APPROVAL, BM_CLICK, 0, 0);
    // The switch has to come before the bad interval is typed, since the page refuses to be left
    // with one. The page's window stays alive behind the other page, so `page` can still be used.
    ts.Show(ts.info);
    // Typed while another page is in front: OK still finds it.
    SetControlText(page, IDC_INTERVAL, c.typed);
    EXPECT_FALSE(ts.sheet.ApplyPages());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, c.rangeMessage ? win32::FormatResString(IDS_ENTER_INTEGER_RANGE, 5, 60)
                                                    : win32::LoadResString(IDS_ENTER_INTEGER));
    // The refusal brings the page with the bad value back to the front and puts the focus into its
    // box, although the information page was showing when OK was pressed.
    EXPECT_EQ(ts.sheet.GetActivePage(), &ts.alert);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(page, IDC_INTERVAL));
    // The reset removed the entry, so the marker for a missing value shows that no save took
    // place. The approval choice clicked earlier is checked below for the same reason: one refused
    // value holds back the valid changes with it.
    EXPECT_EQ(ConfigNumber(L"Check Interval"), 0xDEADBEEFu) << "nothing saved";
    EXPECT_EQ(GetConfig()->m_nCheckInterval, 10);
    EXPECT_EQ(GetConfig()->m_bNotifyApproval, 0);
  }
}

TEST_F(PagesTest, AlertLeavingThePageWithABadIntervalIsRefused) {
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.alert);
  SetControlText(page, IDC_INTERVAL, L"61");
  // Show returns the other page's window whether or not the switch succeeded, so its result is
  // ignored and the active page is checked instead.
  ts.Show(ts.etc);
  EXPECT_EQ(ts.sheet.GetActivePage(), &ts.alert);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(PagesTest, AlertArrowKeysStopAtTheBounds) {
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.alert);
  HWND edit = ::GetDlgItem(page, IDC_INTERVAL);
  // Each key moves the interval by one, so 10 becomes 11 or 9. At 60 and at 5 the key towards the
  // outside changes nothing; in particular the value does not wrap round to the other bound.
  struct Case {
    const wchar_t* start;
    UINT key;
    const wchar_t* after;
  } cases[] = {{L"60", VK_UP, L"60"}, {L"5", VK_DOWN, L"5"}, {L"10", VK_UP, L"11"}, {L"10", VK_DOWN, L"9"}};
  for (const Case& c : cases) {
    ::SetWindowTextW(edit, c.start);
    ::SendMessageW(edit, WM_KEYDOWN, c.key, 0);
    ::SendMessageW(edit, WM_KEYUP, c.key, 0);
    // The new number may only appear once messages queued by the key press have been handled, so
    // the queue is emptied before the box is read.
    testutil::PumpMessages();
    EXPECT_EQ(ControlText(page, IDC_INTERVAL), c.after) << testing::PrintToString(std::wstring(c.start));
  }
}

TEST_F(PagesTest, AlertStoresTheInterval) {
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.alert);
  SetControlText(page, IDC_INTERVAL, L"25");
  ::SendDlgItemMessageW(page, IDC_NOTIFY_APPROVAL, BM_CLICK, 0, 0);
  ::SendDlgItemMessageW(page, IDC_ALERT_SOUND, BM_CLICK, 0, 0);
  EXPECT_TRUE(ts.sheet.ApplyPages());
  EXPECT_EQ(ConfigNumber(L"Check Interval"), 25u);
  // 3 is checking plus mail, both on by default, and 16 is approval, which makes 19. The sound is
  // not part of this number but has an entry of its own, checked next.
  EXPECT_EQ(ConfigNumber(L"Check Flag"), 3u | 16u);
  EXPECT_EQ(ConfigNumber(L"Alert Sound"), 1u);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(PagesInBothLanguages, AlertNotifyStyleIsThePopupUntilWindowsNotificationsAreChosen) {
  // The order of the cases matters because the registry is not reset between them. The first pass
  // finds the popup and stores 1; the second must then find Windows notifications chosen after the
  // reload, and stores 0.
  struct Case {
    int click;
    DWORD stored;
  } cases[] = {{IDC_STYLE_WINDOWS, 1}, {IDC_STYLE_POPUP, 0}};
  int shown = IDC_STYLE_POPUP;  // the default, then what the last OK stored
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    DestroyConfig();
    GetConfig()->LoadSettings();
    pagetest::TestSheet ts;
    HWND page = ts.Show(ts.alert);
    EXPECT_TRUE(IsChecked(page, shown));
    EXPECT_FALSE(IsChecked(page, shown == IDC_STYLE_POPUP ? IDC_STYLE_WINDOWS : IDC_STYLE_POPUP));
    ::SendDlgItemMessageW(page, c.click, BM_CLICK, 0, 0);
    EXPECT_TRUE(IsChecked(page, c.click));
    EXPECT_FALSE(IsChecked(page, c.click == IDC_STYLE_POPUP ? IDC_STYLE_WINDOWS : IDC_STYLE_POPUP));
    EXPECT_TRUE(ts.sheet.ApplyPages());
    EXPECT_EQ(ConfigNumber(L"Notify Style"), c.stored);
    shown = c.click;
  }
  // Checking off leaves the choice free: it also holds for the counts asked for.
  GetConfig()->m_bCheckEnabled = 0;
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.alert);
  for (int id : {IDC_STYLE_POPUP, IDC_STYLE_WINDOWS}) EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, id))) << id;
  EXPECT_EQ(ControlText(page, IDC_STYLE_WINDOWS), ExpectKorean() ? L"Windows \uC54C\uB9BC" : L"Windows notifications");
  EXPECT_TRUE(boxes.Boxes().empty());
}

// -- Option ------------------------------------------------------------------

TEST_F(PagesTest, EtcCreatesAndDeletesTheRunValue) {
  {
    // The inner block destroys this sheet before the next one is opened, so the second page is
    // built from the saved state and cannot show leftovers of the first.
    pagetest::TestSheet ts;
    HWND page = ts.Show(ts.etc);
    EXPECT_FALSE(IsChecked(page, IDC_START_WITH_WINDOWS));
    SetChecked(page, IDC_START_WITH_WINDOWS, true);
    EXPECT_TRUE(ts.sheet.ApplyPages());
  }
  DWORD type = 0;
  std::optional<std::wstring> value =
      testreg::ReadString(HKEY_CURRENT_USER, testreg::kRunKey, testreg::kRunValue, &type);
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The path is stored in quotes, so that one with spaces is still read as a single program name
  // when Windows starts it.
  EXPECT_EQ(value, L"\"" + std::wstring(path) + L"\"");
  EXPECT_EQ(pagetest::ReloadConfig()->m_bStartWithWindows, 1);

  {
    pagetest::TestSheet ts;
    HWND page = ts.Show(ts.etc);
    EXPECT_TRUE(IsChecked(page, IDC_START_WITH_WINDOWS));
    SetChecked(page, IDC_START_WITH_WINDOWS, false);
    EXPECT_TRUE(ts.sheet.ApplyPages());
  }
  // An empty optional means that the value itself is gone; a value left behind with empty text
  // would not pass.
  EXPECT_EQ(testreg::ReadString(HKEY_CURRENT_USER, testreg::kRunKey, testreg::kRunValue), std::nullopt);
  EXPECT_EQ(GetConfig()->m_bStartWithWindows, 0);
}

// While alive, the Run key grants reading only, as a policy-locked profile does.
class ReadOnlyRunKey {
 public:
  // The key is created if it does not exist yet, so there is something to lock. WRITE_DAC is what
  // allows the handle to replace the access list.
  ReadOnlyRunKey() {
    HKEY run = nullptr;
    EXPECT_EQ(
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_WRITE | WRITE_DAC, nullptr, &run, nullptr),
        ERROR_SUCCESS);
    // WRITE_DAC stays granted along with reading; it is the right the destructor asks for when it
    // opens the key to lift the lock. Without it that open could fail and later tests would find
    // the key still read-only.
    SetAccess(run, KEY_READ | WRITE_DAC);
    ::RegCloseKey(run);
  }
  ~ReadOnlyRunKey() {
    HKEY run = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, WRITE_DAC, &run) != ERROR_SUCCESS) return;
    SetAccess(run, KEY_ALL_ACCESS);
    ::RegCloseKey(run);
  }
  ReadOnlyRunKey(const ReadOnlyRunKey&) = delete;
  ReadOnlyRunKey& operator=(const ReadOnlyRunKey&) = delete;

 private:
  // One ACE for everyone: exactly `access`.
  static void SetAccess(HKEY key, DWORD access) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    // One entry for this SID needs 28 bytes: 8 for the list's header, 8 for the entry's header and
    // mask, and 12 for a SID with one sub-authority. 256 leaves ample room.
    BYTE aclBuffer[256] = {};
    auto* acl = reinterpret_cast<PACL>(aclBuffer);
    EXPECT_TRUE(::InitializeAcl(acl, sizeof(aclBuffer), ACL_REVISION));
    EXPECT_TRUE(::AddAccessAllowedAce(acl, ACL_REVISION, access, everyone));
    SECURITY_DESCRIPTOR sd = {};
    EXPECT_TRUE(::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    // The descriptor only points to the list and does not copy it, so `aclBuffer` has to live
    // until RegSetKeySecurity has been called. TRUE says that a list is present; without one,
    // everyone would have full access.
    EXPECT_TRUE(::SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
    EXPECT_EQ(::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd), ERROR_SUCCESS);
    ::FreeSid(everyone);
  }
};

TEST_F(PagesTest, EtcTellsWhenTheRunValueCannotBeWritten) {
  // Checking the box cannot create the value, clearing it cannot delete it.
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "clearing an existing value" : "creating the value");
    pagetest::ResetProgramState();
    boxes.Clear();
    if (existed) {
      ASSERT_TRUE(testreg::WriteString(HKEY_CURRENT_USER, testreg::kRunKey, testreg::kRunValue, L"marker"));
    }
    pagetest::ReloadConfig();
    // Its place matters. The reset and the marker above need write access, so the lock comes after
    // them. Being a local of the loop body, it is lifted at the end of each pass, after the sheet
    // is gone and before the next reset.
    ReadOnlyRunKey readOnly;
    pagetest::TestSheet ts;
    HWND page = ts.Show(ts.etc);
    // The box is set to the opposite of what the registry holds, so OK must try to write: create
    // the value when there is none, delete it when there is one.
    SetChecked(page, IDC_START_WITH_WINDOWS, !existed);
    SetChecked(page, IDC_CHECK_NEW_VERSION, false);
    EXPECT_TRUE(ts.sheet.ApplyPages()) << "the other options are still taken";

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, win32::LoadResString(IDS_RUN_VALUE_FAILED));
    EXPECT_EQ(boxes.Boxes()[0].caption, win32::AppTitle());
    EXPECT_EQ(testreg::ReadString(HKEY_CURRENT_USER, testreg::kRunKey, testreg::kRunValue).has_value(), existed);
    EXPECT_EQ(GetConfig()->m_bStartWithWindows, existed ? 1 : 0) << "the flag follows the registry";
    EXPECT_EQ(IsChecked(page, IDC_START_WITH_WINDOWS), existed) << "the box shows what is in effect";
    EXPECT_EQ(ConfigNumber(L"Check New Version"), 0u);

    // Confirming again tries again and tells again: nothing was silently given up.
    SetChecked(page, IDC_START_WITH_WINDOWS, !existed);
    // The failed attempt set the box back to what is in effect, which is why it had to be changed
    // once more above. Without that, OK would see no difference and leave the Run value alone.
    EXPECT_TRUE(ts.sheet.ApplyPages());
    EXPECT_EQ(boxes.Boxes().size(), 2u);
  }
}

TEST_F(PagesTest, EtcUnchangedBoxTouchesNoRunValue) {
  // The text is not the quoted path the program would write, so both a deletion and a needless
  // rewrite would show. That the value exists is enough for the option to count as on, whatever
  // its text.
  ASSERT_TRUE(testreg::WriteString(HKEY_CURRENT_USER, testreg::kRunKey, testreg::kRunValue, L"marker"));
  pagetest::ReloadConfig();
  {
    pagetest::TestSheet ts;
    ASSERT_TRUE(ts.Show(ts.etc));
    EXPECT_TRUE(ts.sheet.ApplyPages());
  }
  EXPECT_EQ(testreg::ReadString(HKEY_CURRENT_USER, testreg::kRunKey, testreg::kRunValue), L"marker");
}

TEST_F(PagesInBothLanguages, EtcBrowserListAndChoice) {
  const std::wstring defaultName = ExpectKorean() ? kKoreanDefaultBrowser : L"Default browser";
  // The default's name as the other interface language writes it. Settings saved under that
  // language must still be recognised as the default, not taken for an unknown browser.
  const std::wstring otherDefault = ExpectKorean() ? L"Default browser" : kKoreanDefaultBrowser;
  struct Case {
    std::wstring stored;
    std::wstring shown;
  } cases[] = {
      {L"Default", defaultName},
      {L"Chrome", L"Chrome"},
      {L"chrome", defaultName},
      {otherDefault, defaultName},
      {L"Internet Explorer", L"Internet Explorer"},
      {L"Edge", L"Edge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored: " << testing::PrintToString(c.stored));
    pagetest::ResetProgramState();
    win32::WriteProfileString(L"Config", L"WebBrowser", c.stored);
    pagetest::ReloadConfig();
    pagetest::TestSheet ts;
    HWND page = ts.Show(ts.etc);
    EXPECT_EQ(ComboItems(page, IDC_BROWSER),
              (std::vector<std::wstring>{defaultName, L"Edge", L"Chrome", L"Firefox", L"Internet Explorer"}));
    EXPECT_EQ(ComboSelection(page, IDC_BROWSER), c.shown);
    EXPECT_TRUE(ts.sheet.ApplyPages());
    // OK stores the name shown, so a stored text the list does not offer is replaced: "Default"
    // and the lower-case "chrome" both end up as the default browser's name in the current
    // language.
    EXPECT_EQ(win32::GetProfileString(L"Config", L"WebBrowser", L""), c.shown);
  }
}

TEST_F(PagesTest, EtcStoresTheVersionCheck) {
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.etc);
  EXPECT_TRUE(IsChecked(page, IDC_CHECK_NEW_VERSION));
  SetChecked(page, IDC_CHECK_NEW_VERSION, false);
  EXPECT_TRUE(ts.sheet.ApplyPages());
  EXPECT_EQ(ConfigNumber(L"Check New Version"), 0u);
}

TEST_F(PagesTest, EtcStoresTheLogChoiceAndTheLogFollowsIt) {
  // Off has to come first. The first pass expects the box checked by default and clears it; the
  // second expects it clear, which only the first pass's OK has brought about.
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "switched on again" : "switched off");
    pagetest::TestSheet ts;
    HWND page = ts.Show(ts.etc);
    EXPECT_EQ(IsChecked(page, IDC_WRITE_LOG), !on) << "on by default";
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, IDC_OPEN_DATA_FOLDER)));
    SetChecked(page, IDC_WRITE_LOG, on);
    EXPECT_TRUE(ts.sheet.ApplyPages());
    EXPECT_EQ(ConfigNumber(L"Write Log"), on ? 1u : 0u);
    // The running log is asked as well as the registry, since the choice has to take effect at
    // once and not only at the next start.
    EXPECT_EQ(win32::ProgramLog().IsEnabled(), on);
  }
}

// -- Information --------------------------------------------------------------

TEST_F(PagesInBothLanguages, InfoShowsTheVersionAndTheMakerLink) {
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.info);
  ASSERT_TRUE(page);
  EXPECT_EQ(ControlText(page, IDC_VERSION_TEXT), ExpectKorean()
                                                     ? L"\uBCA8\uD0C0\uB85C7 \uC54C\uB9AC\uBBF8 \uBC84\uC804 1.15"
                                                     : L"Veltaro7 Notifier Ver 1.15");
  EXPECT_EQ(ControlText(page, IDC_MAKER_LINK), build_settings::kMakerWebPage);
  EXPECT_EQ(ts.info.GetLink().GetURL(), build_settings::kMakerWebPage);
  // The link answers the dialog's colour request itself.
  HWND link = ::GetDlgItem(page, IDC_MAKER_LINK);
  HDC dc = ::GetDC(link);
  // The page gets the request as the control would send it while painting: the answer is the
  // background brush, and the text colour is set in the DC as a side effect. The colour must
  // therefore be read before the DC is released. The null brush leaves the background unpainted.
  LRESULT brush = ::SendMessageW(page, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(link));
  EXPECT_EQ(::GetTextColor(dc), RGB(0, 0, 255));
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), ::GetStockObject(NULL_BRUSH));
  ::ReleaseDC(link, dc);
}

// Every label of the page speaks the interface language: the Korean page has
// Hangul in each of its texts (the address, version line and icon aside), the
// English one plain ASCII.
TEST_F(PagesInBothLanguages, InfoLabelsAreInTheInterfaceLanguage) {
  pagetest::TestSheet ts;
  HWND page = ts.Show(ts.info);
  ASSERT_TRUE(page);
  std::vector<std::wstring> labels;
  for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const int id = ::GetDlgCtrlID(child);
    const std::wstring label = win32::WindowText(child);
    // The style bits mean different things for each window class. SS_ICON is 3, while a group box
    // has 7 in the same bits, so its caption is still collected as a label.
    const bool icon = (::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
    if (id != IDC_MAKER_LINK && id != IDC_VERSION_TEXT && !icon && !label.empty()) labels.push_back(label);
  }
  // Without a minimum the loop below would pass on a page where no label was found at all.
  ASSERT_GE(labels.size(), 4u) << "group, two copyright lines, webpage label";
  for (const std::wstring& label : labels) {
    // The range is the block of composed Hangul syllables. One such character is enough for a
    // Korean label, which may also hold Latin letters or digits, but an English label has to be
    // ASCII throughout.
    const bool hangul = std::any_of(label.begin(), label.end(), [](wchar_t c) { return c >= 0xAC00 && c <= 0xD7A3; });
    const bool ascii = std::all_of(label.begin(), label.end(), [](wchar_t c) { return c < 0x80; });
    EXPECT_TRUE(ExpectKorean() ? hangul : ascii) << text::WideToUtf8(label);
  }
}

TEST(InfoVersionInBothLanguages, FormatsHundredths) {
  // The last two digits are the hundredths and keep their zeros: 100 gives 1.00, not 1.0 or 1, and
  // 1203 gives 12.03, not 12.3.
  for (auto [version, tail] : {std::pair{115, L"1.15"}, std::pair{100, L"1.00"}, std::pair{1203, L"12.03"}}) {
    std::wstring text = CPageInfo::VersionText(version);
    // The text is split where the number begins. "Veltaro7 Notifier Ver 1.15" has 26 characters
    // and the number 4, so the first 22 must match the start of the format resource. This works in
    // both languages as long as the number ends the text.
    EXPECT_EQ(text.substr(text.size() - std::wcslen(tail)), tail);
    EXPECT_EQ(text.substr(0, text.size() - std::wcslen(tail)),
              win32::LoadResString(IDS_VERSION_FORMAT).substr(0, text.size() - std::wcslen(tail)));
  }
}

}  // namespace
