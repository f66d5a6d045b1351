// The key request behind a signed-on address: one request per call, nothing
// kept between calls; the addresses themselves are built in the core.
#include "net/sign_on.h"

#include <windows.h>

#include "core/xml_result.h"
#include "net/web_request.h"
#include "settings/notifier_config.h"

void BuildSignOnUrl(const account_key::TAccountKey& account, const std::wstring& returnUrl, std::wstring& out) {
  TLoginConfig login;
  if (!GetConfig()->FindLogin(account, login)) return;

  CWebRequest request(login.m_strURL);
  std::wstring answer;
  std::wstring key;
  if (request.RequestXml(KeyRequestPath(static_cast<int>(::GetTickCount())), nullptr, nullptr, answer) &&
      ReadKeyAnswer(answer, key)) {
    out =
        SignedOnAddress(request.m_strServer, key, login.m_strUser, login.m_strPassword, returnUrl, login.m_strLanguage);
    return;
  }
  out = LogonAddress(request.m_strServer, login.m_strUser, returnUrl);
}
