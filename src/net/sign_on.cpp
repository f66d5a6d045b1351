// The signed-on address: one key request per call, nothing kept between calls.
#include "net/sign_on.h"

#include <windows.h>

#include "core/text.h"
#include "core/credential_cipher.h"
#include "settings/notifier_config.h"
#include "net/web_request.h"
#include "core/xml_result.h"

namespace {

// Percent-encodes a query value so that an e-mail holding "&", "+", "#" or
// "=" still arrives as the one value it is; plain addresses pass unchanged.
std::wstring EscapeQueryValue(const std::wstring& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::wstring out;
  for (unsigned char c : text::WideToUtf8(value)) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || c == '@';
    if (plain) {
      out += static_cast<wchar_t>(c);
    } else {
      out += L'%';
      out += static_cast<wchar_t>(kHex[c >> 4]);
      out += static_cast<wchar_t>(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace

void BuildSignOnUrl(const std::wstring& user, const std::wstring& returnUrl, std::wstring& out) {
  TLoginConfig login;
  if (!GetConfig()->FindLogin(user, login)) return;

  CWebRequest request(login.m_strURL);
  const std::wstring path = text::Format(L"/External/GetNotifierKey.ashx?tick=%d", static_cast<int>(::GetTickCount()));
  std::wstring answer;
  std::wstring key;
  if (request.RequestXml(path, nullptr, nullptr, answer) && ReadKeyAnswer(answer, key)) {
    const std::wstring token = key + L"|" + login.m_strUser + L"|" + login.m_strPassword;
    const std::wstring hex = ProgramCipher().EncryptToHex(token);
    out = request.m_strServer + L"/External/Redirect.ashx?auth=" + hex + L"&ReturnUrl=" + returnUrl + L"&Lang=" +
          login.m_strLanguage;
    return;
  }
  out = request.m_strServer + L"/Logon.aspx?user=" + EscapeQueryValue(login.m_strUser) + L"&ReturnUrl=" + returnUrl;
}
