// The Blowfish block cipher with CBC chaining, as the web access server runs
// it: big-endian 32-bit halves, the standard key schedule, no padding scheme.
// Platform-free. Errors are std::runtime_error ("Incorrect key length",
// "Incorrect buffer length").
#pragma once

#include <cstddef>
#include <cstdint>

class CBlowfishEngine {
 public:
  // Runs the key schedule; keys longer than 56 bytes are cut to 56. The IV is
  // the initial chaining value of every EncryptBuffer / DecryptBuffer call.
  CBlowfishEngine(const unsigned char* key, int keyLength, const unsigned char iv[8]);

  // CBC over n bytes, n a positive multiple of 8. in and out may be the same
  // buffer; otherwise they must not overlap.
  void EncryptBuffer(const unsigned char* in, unsigned char* out, size_t n);
  void DecryptBuffer(const unsigned char* in, unsigned char* out, size_t n);

  // The raw block function (left = first four bytes, big-endian).
  void EncryptBlock(uint32_t& left, uint32_t& right) const;
  void DecryptBlock(uint32_t& left, uint32_t& right) const;

 private:
  uint32_t F(uint32_t x) const;

  uint32_t m_nInitLeft = 0, m_nInitRight = 0;
  uint32_t m_nChainLeft = 0, m_nChainRight = 0;
  uint32_t m_P[18];
  uint32_t m_S[4][256];
};
