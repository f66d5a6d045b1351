// Signed-on web access addresses. BuildSignOnUrl fetches a one-time key from
// the account's server and returns the server's redirect address carrying the
// encrypted token "key|e-mail|password", the return path and the account's
// language; without a key it returns the logon page with the e-mail filled in
// (never the password). An account that no longer exists leaves out unchanged.
// Runs on the user-interface thread; the key request is synchronous and
// bounded by the request client's deadline.
#pragma once

#include <string>

#include "core/account_key.h"
#include "core/sign_on_address.h"

void BuildSignOnUrl(const account_key::TAccountKey& account, const std::wstring& returnUrl, std::wstring& out);
