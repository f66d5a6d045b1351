// The working copy of the login accounts behind the Connect page and the
// accounts dialog; owns the rules for duplicates, the limit and what a removed
// account leaves behind.
#include "settings/account_list.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <list>

#include "core/notified_history.h"

namespace {

bool SameFields(const TLoginConfig& a, const TLoginConfig& b) {
  return a.m_strURL == b.m_strURL && a.m_strUser == b.m_strUser && a.m_strPassword == b.m_strPassword &&
         a.m_bUse == b.m_bUse && a.m_strLanguage == b.m_strLanguage;
}

// E-mail addresses as file names see them: without regard to letter case.
bool SameUser(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

void CAccountList::Load(CNotifierConfig& config) {
  std::list<TLoginConfig> logins;
  config.CopyLogins(logins);
  m_listLogins.assign(logins.begin(), logins.end());
  m_listLoaded = m_listLogins;
}

bool CAccountList::IsDuplicate(const TLoginConfig& login, size_t except) const {
  for (size_t i = 0; i < m_listLogins.size(); ++i) {
    if (i == except) continue;
    if (m_listLogins[i].m_strURL == login.m_strURL && SameUser(m_listLogins[i].m_strUser, login.m_strUser)) return true;
  }
  return false;
}

CAccountList::Result CAccountList::Add(const TLoginConfig& login) {
  if (m_listLogins.size() >= CNotifierConfig::kMaxLogins) return Result::kFull;
  if (IsDuplicate(login)) return Result::kDuplicate;
  TLoginConfig added = login;
  added.m_nMailCount = added.m_nAppointmentCount = added.m_nArticleCount = added.m_nApprovalCount = 0;
  m_listLogins.push_back(added);
  return Result::kOk;
}

CAccountList::Result CAccountList::Edit(size_t index, const TLoginConfig& login) {
  if (index >= m_listLogins.size()) return Result::kNoSuch;
  if (IsDuplicate(login, index)) return Result::kDuplicate;
  TLoginConfig& target = m_listLogins[index];
  if (!SameFields(target, login)) {
    target.m_nMailCount = target.m_nAppointmentCount = target.m_nArticleCount = target.m_nApprovalCount = 0;
  }
  target.m_strURL = login.m_strURL;
  target.m_strUser = login.m_strUser;
  target.m_strPassword = login.m_strPassword;
  target.m_bUse = login.m_bUse;
  target.m_strLanguage = login.m_strLanguage;
  return Result::kOk;
}

CAccountList::Result CAccountList::Remove(size_t index) {
  if (index >= m_listLogins.size()) return Result::kNoSuch;
  m_listLogins.erase(m_listLogins.begin() + static_cast<std::ptrdiff_t>(index));
  return Result::kOk;
}

CAccountList::Result CAccountList::MoveUp(size_t index) {
  if (index == 0 || index >= m_listLogins.size()) return Result::kNoSuch;
  std::swap(m_listLogins[index - 1], m_listLogins[index]);
  return Result::kOk;
}

CAccountList::Result CAccountList::MoveDown(size_t index) {
  if (index + 1 >= m_listLogins.size()) return Result::kNoSuch;
  std::swap(m_listLogins[index], m_listLogins[index + 1]);
  return Result::kOk;
}

bool CAccountList::IsModified() const {
  return !std::equal(m_listLogins.begin(), m_listLogins.end(), m_listLoaded.begin(), m_listLoaded.end(), SameFields);
}

void CAccountList::Commit(CNotifierConfig& config) {
  std::list<TLoginConfig> logins(m_listLogins.begin(), m_listLogins.end());
  std::list<TLoginConfig> current;
  config.CopyLogins(current);
  for (TLoginConfig& login : logins) {
    login.m_strURL = NormalizeUrl(login.m_strURL);
    // A check may have counted since the copy was taken; the account keeps
    // the newer counts when it is still the same account.
    auto same = std::find_if(current.begin(), current.end(), [&](const TLoginConfig& c) {
      return c.m_strUser == login.m_strUser && c.m_strURL == login.m_strURL;
    });
    if (same == current.end() || !SameFields(*same, login)) continue;
    login.m_nMailCount = same->m_nMailCount;
    login.m_nAppointmentCount = same->m_nAppointmentCount;
    login.m_nArticleCount = same->m_nArticleCount;
    login.m_nApprovalCount = same->m_nApprovalCount;
  }
  config.ReplaceLogins(logins);
  config.SaveLogins();

  // Two accounts of one e-mail share the files: they go with the last of them.
  for (const TLoginConfig& old : m_listLoaded) {
    const bool kept = std::any_of(logins.begin(), logins.end(),
                                  [&](const TLoginConfig& now) { return SameUser(now.m_strUser, old.m_strUser); });
    if (kept || config.m_strDataFolder.empty()) continue;
    const CNotifiedHistory history(config.m_strDataFolder, old.m_strUser);
    for (const std::wstring* path :
         {&history.m_strMailPath, &history.m_strAppointmentPath, &history.m_strBoardPath, &history.m_strApprovalPath}) {
      if (!path->empty()) ::DeleteFileW(path->c_str());
    }
  }
  Load(config);
}

std::wstring CAccountList::NormalizeUrl(const std::wstring& url) {
  if (url.compare(0, 7, L"http://") == 0 || url.compare(0, 8, L"https://") == 0) return url;
  return L"http://" + url;
}
