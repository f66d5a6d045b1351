// The exchange of an account's address, e-mail and password fields and their
// limits; see account_fields.h.
#include "pages/account_fields.h"

#include "res/resource.h"

namespace {

constexpr int kMaxUrl = 1024;
constexpr int kMaxUser = 128;
constexpr int kMaxPassword = 128;

}  // namespace

void DDX_AccountFields(win32::CDataExchange& dx, TLoginConfig& login, HWND& languageBox) {
  win32::DDX_Text(dx, IDC_URL, login.m_strURL, kMaxUrl);
  win32::DDX_Text(dx, IDC_EMAIL, login.m_strUser, kMaxUser);
  win32::DDX_Text(dx, IDC_PASSWORD, login.m_strPassword, kMaxPassword);
  win32::DDX_Control(dx, IDC_LANGUAGE, languageBox);
}
