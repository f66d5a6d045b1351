// The working copy of the login accounts behind the Connect page and the
// accounts dialog; owns the rules for duplicates, the limit and what a removed
// account leaves behind.
#include "settings/account_list.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <list>
#include <vector>

#include "core/notified_history.h"

namespace {

bool SameFields(const TLoginConfig& a, const TLoginConfig& b) {
  return a.m_strURL == b.m_strURL && a.m_strUser == b.m_strUser && a.m_strPassword == b.m_strPassword &&
         a.m_bUse == b.m_bUse && a.m_strLanguage == b.m_strLanguage && a.m_nNotifyKinds == b.m_nNotifyKinds &&
         (a.m_bMute != 0) == (b.m_bMute != 0);
}

// Paths as the file system sees them: without regard to letter case.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The history files of an account, also under the names older versions gave them.
std::vector<std::wstring> HistoryPaths(const std::wstring& dataFolder, const TLoginConfig& login) {
  return CNotifiedHistory(dataFolder, login.m_strUser, login.HistoryAddress()).Paths();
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
    if (m_listLogins[i].Is(login.Key())) return true;
  }
  return false;
}

CAccountList::Result CAccountList::Add(const TLoginConfig& login) {
  if (m_listLogins.size() >= CNotifierConfig::kMaxLogins) return Result::kFull;
  if (IsDuplicate(login)) return Result::kDuplicate;
  TLoginConfig added = login;
  added.m_nHistoryNaming = TLoginConfig::kHistoryUndecided;
  m_listLogins.push_back(added);
  return Result::kOk;
}

CAccountList::Result CAccountList::Edit(size_t index, const TLoginConfig& login) {
  if (index >= m_listLogins.size()) return Result::kNoSuch;
  if (IsDuplicate(login, index)) return Result::kDuplicate;
  TLoginConfig& target = m_listLogins[index];
  if (!account_key::SameEmail(target.m_strUser, login.m_strUser)) {
    target.m_nHistoryNaming = TLoginConfig::kHistoryUndecided;
  }
  target.m_strURL = login.m_strURL;
  target.m_strUser = login.m_strUser;
  target.m_strPassword = login.m_strPassword;
  target.m_bUse = login.m_bUse;
  target.m_strLanguage = login.m_strLanguage;
  target.m_nNotifyKinds = login.m_nNotifyKinds;
  target.m_bMute = login.m_bMute;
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
  for (TLoginConfig& login : logins) login.m_strURL = NormalizeUrl(login.m_strURL);
  DecideHistoryNaming(logins);
  config.ReplaceLogins(logins);
  config.SaveLogins();

  // The files of an account that is no longer there go: removed, or its
  // e-mail or address changed (it is another account then, as the check's
  // answers see it). A file that the same account still names stays.
  if (!config.m_strDataFolder.empty()) {
    for (const TLoginConfig& old : m_listLoaded) {
      std::vector<std::wstring> kept;
      for (const TLoginConfig& now : logins) {
        if (now.Is(old.Key())) kept = HistoryPaths(config.m_strDataFolder, now);
      }
      for (const std::wstring& path : HistoryPaths(config.m_strDataFolder, old)) {
        if (std::none_of(kept.begin(), kept.end(), [&](const std::wstring& k) { return SamePath(k, path); })) {
          ::DeleteFileW(path.c_str());
        }
      }
    }
  }
  Load(config);
}

std::wstring CAccountList::NormalizeUrl(const std::wstring& url) { return account_key::WithScheme(url); }
