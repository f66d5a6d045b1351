// Text to upper-case hex and back under the key shared with the web access
// server: UTF-16LE code units plus a zero terminator, zero-filled to whole
// 8-byte blocks, Blowfish-CBC, two hex digits per byte. Used for the stored
// passwords, the "auth" request parameter and the sign-on token; the layout is
// part of the wire format. Platform-free, no shared state: safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/blowfish.h"

class CCredentialCipher {
 public:
  enum { kModeCbc = 1 };

  // The key is not copied: it must outlive the cipher.
  CCredentialCipher(const unsigned char* key, int keyLength, int mode, const unsigned char iv[8]);

  // 16 * (len / 4 + 1) hex digits for a text of len UTF-16 code units (up to
  // its first zero character).
  std::wstring EncryptToHex(std::wstring_view text) const;

  // The clear text up to its first zero character. An odd last digit is
  // ignored and any character other than 0-9 and A-F counts as 0 (no integrity
  // check: damaged digits give other text). Throws std::runtime_error
  // "Incorrect buffer length" unless the digits make a positive multiple of 8
  // bytes.
  std::wstring DecryptFromHex(std::wstring_view hex) const;

 private:
  const unsigned char* m_pKey;
  int m_nKeyLength;
  int m_nMode;
  unsigned char m_iv[8];
};

// The program's cipher: the build's key (24 bytes), CBC and the build's IV.
CCredentialCipher ProgramCipher();
