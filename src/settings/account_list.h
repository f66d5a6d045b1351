// The login accounts as the user edits them before OK: a working copy of the
// settings' account list with the operations of the accounts dialog, and the
// commit that stores it. Nothing reaches the settings or the registry before
// Commit; dropping the object is cancelling. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "settings/notifier_config.h"

class CAccountList {
 public:
  enum class Result { kOk, kDuplicate, kFull, kNoSuch };

  // A copy of the settings' accounts; it is also the state that IsModified
  // compares with.
  void Load(CNotifierConfig& config);

  size_t Count() const { return m_listLogins.size(); }
  const TLoginConfig& At(size_t index) const { return m_listLogins.at(index); }
  const std::vector<TLoginConfig>& Logins() const { return m_listLogins; }

  // Appends login (kFull at kMaxLogins accounts); refuses an e-mail and
  // address that another account has (kDuplicate).
  Result Add(const TLoginConfig& login);
  // Replaces the fields of one account; one with another e-mail is a new
  // account for its history files too.
  Result Edit(size_t index, const TLoginConfig& login);
  Result Remove(size_t index);
  // Swaps the account with its neighbour; kNoSuch at the list's ends.
  Result MoveUp(size_t index);
  Result MoveDown(size_t index);

  // Whether another account than except already has this e-mail and address
  // (account_key::SameAccount).
  bool IsDuplicate(const TLoginConfig& login, size_t except = static_cast<size_t>(-1)) const;

  // Whether the list differs from the one loaded (fields, order or number).
  bool IsModified() const;

  // Replaces the settings' accounts by this list and writes them all; then
  // deletes the history files that no account has any longer (a removed
  // account's, or those of an e-mail or address changed). Reloads
  // afterwards, so the list is unmodified again.
  void Commit(CNotifierConfig& config);

  // "http://" in front of an address that begins with neither "http://" nor
  // "https://" in any letter case; any other address stays as typed.
  static std::wstring NormalizeUrl(const std::wstring& url);

 private:
  std::vector<TLoginConfig> m_listLogins;
  std::vector<TLoginConfig> m_listLoaded;
};
