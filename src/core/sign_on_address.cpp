// Building the signed-on and logon addresses; see sign_on_address.h.
#include "core/sign_on_address.h"

#include "core/credential_cipher.h"
#include "core/notify_item.h"
#include "core/text.h"

// Builds the addresses by joining text; nothing is sent from here. The return paths are constants
// that are already percent-encoded, and both address builders append returnUrl as given: running
// it through EscapeQueryValue would turn "%2f" into "%252f". The e-mail in the logon address is
// raw text and is escaped there.
const wchar_t* ReturnPathForKind(int kind) {
  switch (kind) {
    case NOTIFY_MAIL:
      return kReturnMail;
    case NOTIFY_APPOINTMENT:
      return kReturnCalendar;
    case NOTIFY_ARTICLE:
      return kReturnBoard;
    case NOTIFY_APPROVAL:
      return kReturnApproval;
    default:
      return kReturnHome;
  }
}

std::wstring KeyRequestPath(int tick) { return text::Format(L"/External/GetNotifierKey.ashx?tick=%d", tick); }

std::wstring SignedOnAddress(const std::wstring& server, const std::wstring& key, const std::wstring& user,
                             const std::wstring& password, const std::wstring& returnUrl,
                             const std::wstring& language) {
  // The order key, user, password and the "|" between them are part of the token's format.
  const std::wstring token = key + L"|" + user + L"|" + password;
  return server + L"/External/Redirect.ashx?auth=" + ProgramCipher().EncryptToHex(token) + L"&ReturnUrl=" + returnUrl +
         L"&Lang=" + language;
}

std::wstring LogonAddress(const std::wstring& server, const std::wstring& user, const std::wstring& returnUrl) {
  return server + L"/Logon.aspx?user=" + EscapeQueryValue(user) + L"&ReturnUrl=" + returnUrl;
}

std::wstring EscapeQueryValue(const std::wstring& value) {
  std::wstring out;
  // The byte must be unsigned: as a signed char, one of 0x80 or above would be negative and c >> 4
  // would index before the digit table.
  for (unsigned char c : text::WideToUtf8(value)) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || c == '@';
    if (plain) {
      out += static_cast<wchar_t>(c);
    } else {
      out += L'%';
      // High half first: "+" is 0x2B, so digits 2 and 11 give "%2B".
      out += static_cast<wchar_t>(text::kHexDigits[c >> 4]);
      out += static_cast<wchar_t>(text::kHexDigits[c & 15]);
    }
  }
  return out;
}
