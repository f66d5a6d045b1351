// The addresses a browser is sent to, built from their parts: the escaping of
// the e-mail, the logon page, the signed-on redirect with its token, the key
// request and the return path of each kind.
#include "core/sign_on_address.h"

#include <gtest/gtest.h>

#include <string>

#include "core/credential_cipher.h"
#include "core/notify_item.h"
#include "core/text.h"

namespace {

TEST(SignOnAddress, EscapesEverythingButUnreservedCharactersAndTheAt) {
  // Characters outside ASCII are escaped byte by byte from their UTF-8 form, in upper-case hex:
  // U+00E9 is the bytes C3 A9 and becomes %C3%A9.
  const struct {
    const wchar_t* m_pszValue;
    const wchar_t* m_pszEscaped;
  } cases[] = {
      {L"kim@veltaro.example", L"kim@veltaro.example"},
      {L"a+b&c=d@veltaro.example", L"a%2Bb%26c%3Dd@veltaro.example"},
      {L"A-z_0.9~", L"A-z_0.9~"},
      {L"# %/?", L"%23%20%25%2F%3F"},
      {L"\x00E9", L"%C3%A9"},
      {L"\xAE40", L"%EA%B9%80"},
      {L"\U0001F600", L"%F0%9F%98%80"},  // a surrogate pair where wchar_t is 16 bits
      {L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeQueryValue(c.m_pszValue), c.m_pszEscaped) << text::WideToUtf8(c.m_pszValue);
  }
}

// The return path constants are already escaped and go in unchanged; escaping them again would
// turn %2f into %252f. An empty path still leaves its parameter in the address.
TEST(SignOnAddress, LogonPageCarriesTheEscapedEmailButNoPassword) {
  EXPECT_EQ(LogonAddress(L"http://wa.example", L"a+b@wa.example", kReturnMail),
            L"http://wa.example/Logon.aspx?user=a%2Bb@wa.example&ReturnUrl=~%2fMail%2fDefault.aspx");
  EXPECT_EQ(LogonAddress(L"https://wa.example:8443", L"kim@wa.example", L""),
            L"https://wa.example:8443/Logon.aspx?user=kim@wa.example&ReturnUrl=");
}

// The token is key, e-mail and password joined by "|", then encrypted and written as hex. Without
// a key it starts with the bar, so the other parts keep their places.
TEST(SignOnAddress, RedirectCarriesTheTokenReturnPathAndLanguage) {
  const struct {
    const wchar_t* m_pszKey;
    const wchar_t* m_pszReturn;
    const wchar_t* m_pszLanguage;
    const wchar_t* m_pszToken;
  } cases[] = {
      {L"K-123", kReturnApproval, L"ko", L"K-123|kim@wa.example|pa|ss word"},
      {L"", kReturnHome, L"en", L"|kim@wa.example|pa|ss word"},  // an answer without a key
  };
  const std::wstring start = L"http://wa.example/External/Redirect.ashx?auth=";
  for (const auto& c : cases) {
    const std::wstring url = SignedOnAddress(L"http://wa.example", c.m_pszKey, L"kim@wa.example", L"pa|ss word",
                                             c.m_pszReturn, c.m_pszLanguage);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    ASSERT_EQ(url.rfind(start, 0), 0u) << text::WideToUtf8(url);
    // Hex digits contain no "&", so the first "&ReturnUrl=" ends the token.
    const size_t tail = url.find(L"&ReturnUrl=");
    ASSERT_NE(tail, std::wstring::npos);
    EXPECT_EQ(url.substr(tail), std::wstring(L"&ReturnUrl=") + c.m_pszReturn + L"&Lang=" + c.m_pszLanguage);
    const std::wstring hex = url.substr(start.size(), tail - start.size());
    EXPECT_EQ(hex.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos) << text::WideToUtf8(hex);
    // Decrypts the token and compares the plain text, so no encrypted value has to be written into
    // the test.
    EXPECT_EQ(ProgramCipher().DecryptFromHex(hex), c.m_pszToken);
  }
}

TEST(SignOnAddress, KeyRequestPathKeepsTheTickSigned) {
  EXPECT_EQ(KeyRequestPath(5872), L"/External/GetNotifierKey.ashx?tick=5872");
  // The lowest 32-bit number is written as a subtraction because 2147483648 itself does not fit an
  // int.
  EXPECT_EQ(KeyRequestPath(-2147483647 - 1), L"/External/GetNotifierKey.ashx?tick=-2147483648");
}

TEST(SignOnAddress, EachKindReturnsToItsOwnPage) {
  const struct {
    int m_nKind;
    const wchar_t* m_pszPath;
  } cases[] = {
      {NOTIFY_MAIL, L"~%2fMail%2fDefault.aspx"},
      {NOTIFY_APPOINTMENT, L"~%2fCalendar%2fDefault.aspx"},
      {NOTIFY_ARTICLE, L"~%2fBoard%2fDefault.aspx"},
      {NOTIFY_APPROVAL, L"~%2fApproval%2fDefault.aspx?type=3d2074a6-c591-40bd-b8d5-f92072936dac"},
      {NOTIFY_SUMMARY, L"~%2fDefault.aspx"},
      {0, L"~%2fDefault.aspx"},
  };
  // Compares the characters; a plain equality check on two pointers would compare addresses. Kind
  // 0 has no page of its own and gets the home page, as the summary does.
  for (const auto& c : cases) EXPECT_STREQ(ReturnPathForKind(c.m_nKind), c.m_pszPath) << c.m_nKind;
}

}  // namespace
