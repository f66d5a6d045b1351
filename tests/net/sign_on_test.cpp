// Signed-on addresses built against the simulator and followed like a browser.
#include "net/sign_on.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <list>
#include <string>

#include "common/accounts.h"
#include "common/sim_control.h"
#include "core/credential_cipher.h"
#include "core/text.h"
#include "settings/notifier_config.h"

namespace {

const std::wstring kUser = L"kim@veltaro.example";
// The bar inside the password is deliberate, because the token also joins its parts with bars.
// Checks must compare the whole text or cut at the first bar only.
const std::wstring kPassword = L"pa|ss word";

// Each test begins with one account that the simulator and the settings both know. Tests then swap
// the settings' account through UseAccounts, while the simulator keeps knowing only kUser with
// kPassword.
class SignOnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sim::Url().empty()) << "run through scripts/with-sim";
    sim::Reset();
    sim::AddAccount(sim::Narrow(kUser), sim::Narrow(kPassword));
    UseAccounts(sim::Url() + L"/", L"en");
  }

  // The settings object in memory only: nothing is written to the registry.
  static void UseAccounts(const std::wstring& url, const std::wstring& language, const std::wstring& user = kUser) {
    // Replaces the whole list, so the account given here is the only one and, being active, the
    // one Build finds.
    GetConfig()->ReplaceLogins({testutil::Account(url, user, kPassword, TRUE, language)});
  }

  // The signed-on address of the one account the settings hold.
  static std::wstring Build(const std::wstring& returnUrl) {
    // Checked with EXPECT because ASSERT can't be used in a function that returns a value. The
    // text starts empty, so an address that was not built comes back as an empty string.
    TLoginConfig login;
    EXPECT_TRUE(GetConfig()->GetFirstActiveLogin(login));
    std::wstring out;
    BuildSignOnUrl(login.Key(), returnUrl, out);
    return out;
  }

  // Cuts out the hex token: 6 is the length of "?auth=", and the token runs to the next "&". The
  // address must contain "?auth=".
  static std::wstring AuthOf(const std::wstring& url) {
    size_t at = url.find(L"?auth=") + 6;
    return url.substr(at, url.find(L'&', at) - at);
  }
};

TEST_F(SignOnTest, SignedOnAddressLandsOnThePageInTheAccountLanguage) {
  struct Case {
    const wchar_t* returnUrl;
    const wchar_t* language;
    const char* page;
  };
  const Case cases[] = {
      {kReturnHome, L"en", "home"},   {kReturnMail, L"ko", "mail"},         {kReturnCalendar, L"en", "calendar"},
      {kReturnBoard, L"ko", "board"}, {kReturnApproval, L"en", "approval"},
  };
  for (const Case& c : cases) {
    // The base ends in two slashes here, yet the expected address has a single one before
    // "External".
    UseAccounts(sim::Url() + L"//", c.language);
    const std::wstring url = Build(c.returnUrl);
    const std::wstring expectedStart = sim::Url() + L"/External/Redirect.ashx?auth=";
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // It is an ASSERT because the steps below take the address apart.
    ASSERT_EQ(url.rfind(expectedStart, 0), 0u) << sim::Narrow(url);
    EXPECT_EQ(url.substr(url.find(L"&ReturnUrl=")),
              std::wstring(L"&ReturnUrl=") + c.returnUrl + L"&Lang=" + c.language);

    // The token decrypts to the key the simulator handed out, the e-mail and the password.
    const std::wstring token = ProgramCipher().DecryptFromHex(AuthOf(url));
    // The key ends at the first bar; searching from the end would stop inside the password.
    const std::wstring key = token.substr(0, token.find(L'|'));
    std::string keys;
    // The key list must be read before the address is fetched, since fetching uses the key up.
    ASSERT_EQ(sim::Control(L"GET", L"keys", {}, &keys), 200);
    EXPECT_NE(keys.find("\"" + sim::Narrow(key) + "\": false"), std::string::npos) << keys;
    EXPECT_EQ(token, key + L"|" + kUser + L"|" + kPassword);
    EXPECT_EQ(sim::Last("key", "target").rfind("/External/GetNotifierKey.ashx?tick=", 0), 0u);

    std::string page;
    ASSERT_EQ(sim::Fetch(url, page), 200);
    EXPECT_EQ(sim::Meta(page, "sim-page"), c.page);
    EXPECT_EQ(sim::Meta(page, "sim-account"), sim::Narrow(kUser));
    EXPECT_EQ(sim::Meta(page, "sim-lang"), sim::Narrow(c.language));
  }
}

TEST_F(SignOnTest, AKeySignsOnOnceAndEveryCallFetchesItsOwn) {
  const std::wstring first = Build(kReturnMail);
  const std::wstring second = Build(kReturnMail);
  EXPECT_NE(AuthOf(first), AuthOf(second));

  std::string page;
  ASSERT_EQ(sim::Fetch(first, page), 200);
  EXPECT_EQ(sim::Meta(page, "sim-page"), "mail");
  // A used key still gives status 200, so only the page's own name tells a sign-on from a refusal.
  ASSERT_EQ(sim::Fetch(first, page), 200);
  EXPECT_EQ(sim::Meta(page, "sim-page"), "logon");
  // The second address was built before the first was followed and must still work: using one key
  // leaves the other valid.
  ASSERT_EQ(sim::Fetch(second, page), 200);
  EXPECT_EQ(sim::Meta(page, "sim-page"), "mail");
}

TEST_F(SignOnTest, WithoutAKeyTheLogonPageCarriesTheEmailButNeverThePassword) {
  struct Case {
    const char* mode;  // how the key request fails
    const char* options;
  };
  const Case cases[] = {
      {"refuse", ""}, {"status", ""}, {"html", ""}, {"appxml", ""}, {"malformed", ""},
  };
  for (const Case& c : cases) {
    sim::SetFault("key", c.mode, c.options);
    const std::wstring url = Build(kReturnHome);
    // Comparing the complete address also proves that neither the password nor a language was
    // added.
    EXPECT_EQ(url, sim::Url() + L"/Logon.aspx?user=" + kUser + L"&ReturnUrl=" + kReturnHome) << c.mode;
    sim::ClearFaults();
  }
  // Server down, and a popup kind without a return path.
  UseAccounts(sim::DeadUrl(), L"en");
  EXPECT_EQ(Build(L""), sim::DeadUrl() + L"/Logon.aspx?user=" + kUser + L"&ReturnUrl=");

  // The logon page shows the e-mail filled in.
  UseAccounts(sim::Url(), L"en");
  // Back at the live server, only the key request fails, so the logon page itself can still be
  // fetched.
  sim::SetFault("key", "status");
  std::string page;
  ASSERT_EQ(sim::Fetch(Build(kReturnHome), page), 200);
  EXPECT_EQ(sim::Meta(page, "sim-page"), "logon");
  EXPECT_NE(page.find("value=\"" + sim::Narrow(kUser) + "\""), std::string::npos) << page;
  EXPECT_EQ(page.find(sim::Narrow(kPassword)), std::string::npos);
}

TEST_F(SignOnTest, AnEmailThatWouldSplitTheQueryStaysOneValue) {
  const std::wstring user = L"a+b&c=d@veltaro.example";
  UseAccounts(sim::DeadUrl(), L"en", user);
  // In a query "+" would read as a space and "&" would end the value, so they become %2B and %26,
  // and "=" becomes %3D; "@" stays as it is. The dead server forces the logon address, which shows
  // the e-mail in plain text.
  EXPECT_EQ(Build(kReturnHome),
            sim::DeadUrl() + L"/Logon.aspx?user=a%2Bb%26c%3Dd@veltaro.example&ReturnUrl=" + kReturnHome);
}

TEST_F(SignOnTest, KeyAnswerWithoutKeyGivesATokenStartingWithTheBar) {
  // This answer has an acceptable status and type and merely lacks a key element. It therefore
  // counts as an answered request, and the result is the redirect address, not the logon page.
  sim::SetAnswer("key", 200, "text/xml; charset=utf-8", "<?xml version=\"1.0\"?><answer>none</answer>");
  const std::wstring url = Build(kReturnHome);
  ASSERT_EQ(url.rfind(sim::Url() + L"/External/Redirect.ashx?auth=", 0), 0u) << sim::Narrow(url);
  EXPECT_EQ(ProgramCipher().DecryptFromHex(AuthOf(url)), L"|" + kUser + L"|" + kPassword);
  // The server refuses it: the browser ends on the logon page.
  std::string page;
  ASSERT_EQ(sim::Fetch(url, page), 200);
  EXPECT_EQ(sim::Meta(page, "sim-page"), "logon");
}

TEST_F(SignOnTest, AnAccountNoLongerThereBuildsNothing) {
  // Another e-mail, or the same e-mail at another server (a popup or balloon
  // of an account removed meanwhile).
  for (const account_key::TAccountKey& gone : {account_key::TAccountKey{L"lee@veltaro.example", sim::Url()},
                                               account_key::TAccountKey{kUser, sim::DeadUrl()}}) {
    // The marker text shows that the output is left alone, not emptied, when no account matches.
    std::wstring out = L"untouched";
    BuildSignOnUrl(gone, kReturnHome, out);
    EXPECT_EQ(out, L"untouched");
  }
  // Last throws when the log holds no such request, so the exception is the proof.
  EXPECT_THROW(sim::Last("key", "target"), std::runtime_error);  // no key was asked for
}

// The dead server's account comes first in the list, so a lookup by e-mail alone would pick the
// wrong server and password.
TEST_F(SignOnTest, OneEmailAtTwoServersSignsOnAtTheAccountsOwn) {
  GetConfig()->ReplaceLogins(
      {testutil::Account(sim::DeadUrl(), kUser, L"dead-pw", TRUE, L"en"),
       testutil::Account(L"HTTP://" + sim::Url().substr(7) + L"/", kUser, kPassword, TRUE, L"en")});
  std::wstring out;
  BuildSignOnUrl({kUser, sim::Url()}, kReturnHome, out);
  EXPECT_EQ(out.rfind(L"HTTP://" + sim::Url().substr(7) + L"/External/Redirect.ashx?auth=", 0), 0u) << out;
  const std::wstring token = ProgramCipher().DecryptFromHex(AuthOf(out));
  // Only the end is compared, because the key in front differs with each call.
  EXPECT_TRUE(token.ends_with(L"|" + kUser + L"|" + kPassword)) << token;  // this account's password
  // Emptied so that the first address can't be mistaken for the result of the second call.
  out.clear();
  BuildSignOnUrl({kUser, sim::DeadUrl()}, kReturnHome, out);
  EXPECT_EQ(out.rfind(sim::DeadUrl() + L"/Logon.aspx?user=", 0), 0u) << out;
}

}  // namespace
