// Hex text layout over the Blowfish engine; a fresh engine per operation, so
// the cipher keeps no state between calls.
#include "core/credential_cipher.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "build_settings.h"
#include "core/text.h"

namespace {

// Upper-case hex only: anything else, lower-case letters included, counts as 0.
unsigned HexValue(wchar_t c) { return static_cast<unsigned>(std::max(0, text::HexDigitValue(c))); }

}  // namespace

CCredentialCipher::CCredentialCipher(const unsigned char* key, int keyLength, int mode, const unsigned char iv[8])
    : m_pKey(key), m_nKeyLength(keyLength), m_nMode(mode) {
  if (m_nMode != kModeCbc) throw std::invalid_argument("Unsupported cipher mode");
  // The parameter iv is really a pointer, so the size has to come from the member array.
  std::memcpy(m_iv, iv, sizeof m_iv);
}

// The text is cut at its first zero, turned into UTF-16 bytes in a zeroed buffer, encrypted and
// written as hex.
std::wstring CCredentialCipher::EncryptToHex(std::wstring_view text) const {
  const std::u16string units = text::ToUtf16(text.substr(0, text.find(L'\0')));
  // Four units fill a block, and the added block leaves room for the terminator: 3 units take 8
  // bytes, 4 units take 16. The zeros already in the buffer serve as terminator and filling.
  const size_t n = 8 * (units.size() / 4 + 1);
  std::vector<unsigned char> clear(n, 0);
  for (size_t i = 0; i < units.size(); ++i) {
    // Low byte first by arithmetic, so the layout does not depend on the machine's byte order.
    clear[2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
    clear[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
  }

  std::vector<unsigned char> cipher(n);
  CBlowfishEngine engine(m_pKey, m_nKeyLength, m_iv);
  engine.EncryptBuffer(clear.data(), cipher.data(), n);

  std::wstring hex;
  hex.reserve(2 * n);
  for (unsigned char byte : cipher) {
    hex.push_back(static_cast<wchar_t>(text::kHexDigits[byte >> 4]));
    hex.push_back(static_cast<wchar_t>(text::kHexDigits[byte & 0x0F]));
  }
  return hex;
}

std::wstring CCredentialCipher::DecryptFromHex(std::wstring_view hex) const {
  hex = hex.substr(0, hex.find(L'\0'));
  const size_t size = hex.size() / 2;
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    // The first digit is the high half: "4A" gives 16 * 4 + 10 = 74.
    bytes[i] = static_cast<unsigned char>(16 * HexValue(hex[2 * i]) + HexValue(hex[2 * i + 1]));
  }

  CBlowfishEngine engine(m_pKey, m_nKeyLength, m_iv);
  // Decrypts in place, which the engine allows for identical buffers.
  engine.DecryptBuffer(bytes.data(), bytes.data(), size);

  std::u16string units;
  units.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    // The terminator ends the text and the filling behind it is dropped; without one, the text
    // runs to the end of the buffer.
    if (unit == 0) break;
    units.push_back(unit);
  }
  return text::FromUtf16(units);
}

CCredentialCipher ProgramCipher() {
  // sizeof gives the key length only while kCipherKey is an array; a pointer would yield its own
  // size.
  return CCredentialCipher(build_settings::kCipherKey, static_cast<int>(sizeof build_settings::kCipherKey),
                           CCredentialCipher::kModeCbc, build_settings::kCipherIv);
}
