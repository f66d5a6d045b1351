// Command-line face of the program's cipher for the interoperability check:
//   cipher_tool encrypt:<clear text as UTF-8 hex> decrypt:<cipher hex> ...
// prints one line per argument: the cipher hex, or the clear text as UTF-8 hex.
// Texts travel as hex so that no console code page touches them; one process
// for all the operations, as each Wine start costs seconds.
#include <cstdio>
#include <exception>
#include <string>

#include "core/credential_cipher.h"
#include "core/text.h"

namespace {

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const CCredentialCipher cipher = ProgramCipher();
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      const size_t colon = arg.find(':');
      const std::string mode = arg.substr(0, colon), value = colon == std::string::npos ? "" : arg.substr(colon + 1);
      if (mode == "encrypt") {
        std::printf("%s\n", text::WideToUtf8(cipher.EncryptToHex(text::Utf8ToWide(FromHex(value)))).c_str());
      } else if (mode == "decrypt") {
        std::printf("%s\n", ToHex(text::WideToUtf8(cipher.DecryptFromHex(text::Utf8ToWide(value)))).c_str());
      } else {
        std::fprintf(stderr, "usage: cipher_tool encrypt:HEX|decrypt:HEX...\n");
        return 2;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
