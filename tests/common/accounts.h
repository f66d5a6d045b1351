// Test helper: one login account record as the tests build them.
#pragma once

#include <string>

#include "settings/notifier_config.h"

namespace testutil {

// An account with no counts; language "en" unless given.
inline TLoginConfig Account(const std::wstring& url, const std::wstring& user, const std::wstring& password,
                            BOOL use = TRUE, const std::wstring& language = L"en") {
  TLoginConfig login;
  login.m_strURL = url;
  login.m_strUser = user;
  login.m_strPassword = password;
  login.m_bUse = use;
  login.m_strLanguage = language;
  return login;
}

}  // namespace testutil
