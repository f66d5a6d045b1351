// The fields of one login account that the Connect page and the account
// dialog both show: address, e-mail and password with their length limits,
// and the language box. The limits live here only.
#pragma once

#include <windows.h>

#include "settings/notifier_config.h"
#include "win32/ddx.h"

// Exchanges the address (IDC_URL), e-mail (IDC_EMAIL) and password
// (IDC_PASSWORD) fields with login's, each with its limit as win32::DDX_Text
// applies it (writing limits what can be typed; reading fails, the user told,
// on a longer text), and binds the language box (IDC_LANGUAGE) to
// languageBox. login's other members are left alone.
void DDX_AccountFields(win32::CDataExchange& dx, TLoginConfig& login, HWND& languageBox);
