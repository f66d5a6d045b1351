// One encryption of a 40-character password as the program does it (key
// schedule, UTF-16 layout, CBC, hex), next to OpenSSL's Blowfish running the
// same key schedule over the same blocks.
#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>

#include <cstring>
#include <string>
#include <vector>

#include "build_settings.h"
#include "core/credential_cipher.h"

namespace {

const std::wstring kText = L"correct-horse-battery-staple-0123456789!";  // 40 characters

// The clear bytes the program encrypts: UTF-16LE, a zero terminator, zero-filled blocks.
std::vector<unsigned char> ClearBytes(const std::wstring& text) {
  std::vector<unsigned char> clear(8 * (text.size() / 4 + 1), 0);
  for (size_t i = 0; i < text.size(); ++i) clear[2 * i] = static_cast<unsigned char>(text[i]);
  return clear;
}

std::vector<unsigned char> OpenSslEncrypt(const std::vector<unsigned char>& clear) {
  BF_KEY key;
  BF_set_key(&key, static_cast<int>(sizeof build_settings::kCipherKey), build_settings::kCipherKey);
  unsigned char iv[8];
  std::memcpy(iv, build_settings::kCipherIv, sizeof iv);
  std::vector<unsigned char> out(clear.size());
  BF_cbc_encrypt(clear.data(), out.data(), static_cast<long>(clear.size()), &key, iv, BF_ENCRYPT);
  return out;
}

std::wstring Hex(const std::vector<unsigned char>& bytes) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring hex;
  for (unsigned char b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0F]);
  }
  return hex;
}

void BM_EncryptToHex(benchmark::State& state) {
  const CCredentialCipher cipher = ProgramCipher();
  // Both sides must do the same work: the same cipher text, or no figure.
  if (cipher.EncryptToHex(kText) != Hex(OpenSslEncrypt(ClearBytes(kText)))) {
    state.SkipWithError("the program's cipher text differs from OpenSSL's");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(cipher.EncryptToHex(kText));
}
BENCHMARK(BM_EncryptToHex)->Unit(benchmark::kMicrosecond);

void BM_OpenSslBlowfishCbc(benchmark::State& state) {
  const std::vector<unsigned char> clear = ClearBytes(kText);
  for (auto _ : state) benchmark::DoNotOptimize(OpenSslEncrypt(clear));
}
BENCHMARK(BM_OpenSslBlowfishCbc)->Unit(benchmark::kMicrosecond);

}  // namespace
