// The Blowfish engine against the published vectors, and the hex text layout
// of the credential cipher that the web access server decrypts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cwctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/blowfish.h"
#include "core/credential_cipher.h"

namespace {

std::vector<unsigned char> Bytes(const std::string& hex) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

uint64_t Word64(const std::string& hex) { return std::stoull(hex, nullptr, 16); }

const unsigned char kZeroIv[8] = {};

// Eric Young's ECB table: key, clear block, cipher block.
struct EcbVector {
  const char* key;
  const char* clear;
  const char* cipher;
};
const EcbVector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

TEST(BlowfishEngine, PublishedBlockVectorsBothWays) {
  for (const EcbVector& v : kEcbVectors) {
    SCOPED_TRACE(std::string(v.key) + " " + v.clear);
    const std::vector<unsigned char> key = Bytes(v.key);
    const CBlowfishEngine engine(key.data(), static_cast<int>(key.size()), kZeroIv);
    const uint64_t clear = Word64(v.clear), cipher = Word64(v.cipher);

    uint32_t left = static_cast<uint32_t>(clear >> 32), right = static_cast<uint32_t>(clear);
    engine.EncryptBlock(left, right);
    EXPECT_EQ((uint64_t{left} << 32) | right, cipher);
    engine.DecryptBlock(left, right);
    EXPECT_EQ((uint64_t{left} << 32) | right, clear);
  }
}

TEST(BlowfishEngine, PublishedCbcVectorBothWaysAndInPlace) {
  const std::vector<unsigned char> key = Bytes("0123456789ABCDEFF0E1D2C3B4A59687");
  const std::vector<unsigned char> iv = Bytes("FEDCBA9876543210");
  const std::string text = "7654321 Now is the time for ";
  std::vector<unsigned char> clear(text.begin(), text.end());
  clear.resize(32, 0);
  const std::vector<unsigned char> expected = Bytes("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");

  CBlowfishEngine engine(key.data(), static_cast<int>(key.size()), iv.data());
  std::vector<unsigned char> cipher(32);
  engine.EncryptBuffer(clear.data(), cipher.data(), cipher.size());
  EXPECT_EQ(cipher, expected);
  // Every call starts again from the IV.
  std::vector<unsigned char> again(32);
  engine.EncryptBuffer(clear.data(), again.data(), again.size());
  EXPECT_EQ(again, expected);

  std::vector<unsigned char> buffer = cipher;
  engine.DecryptBuffer(buffer.data(), buffer.data(), buffer.size());
  EXPECT_EQ(buffer, clear);
  buffer = clear;
  engine.EncryptBuffer(buffer.data(), buffer.data(), buffer.size());
  EXPECT_EQ(buffer, expected);
}

TEST(BlowfishEngine, RejectsBadLengths) {
  const unsigned char key[4] = {1, 2, 3, 4};
  EXPECT_THROW(CBlowfishEngine(key, 0, kZeroIv), std::runtime_error);
  try {
    CBlowfishEngine engine(key, 0, kZeroIv);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Incorrect key length");
  }

  CBlowfishEngine engine(key, 4, kZeroIv);
  unsigned char in[24] = {}, out[24] = {};
  for (size_t n : {size_t{0}, size_t{7}, size_t{9}, size_t{23}}) {
    SCOPED_TRACE(n);
    try {
      engine.EncryptBuffer(in, out, n);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Incorrect buffer length");
    }
    EXPECT_THROW(engine.DecryptBuffer(in, out, n), std::runtime_error);
  }
}

TEST(BlowfishEngine, KeysLongerThan56BytesAreCut) {
  std::vector<unsigned char> key(60);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i * 7 + 1);
  const CBlowfishEngine full(key.data(), 60, kZeroIv), cut(key.data(), 56, kZeroIv), shorter(key.data(), 55, kZeroIv);
  uint32_t l1 = 1, r1 = 2, l2 = 1, r2 = 2, l3 = 1, r3 = 2;
  full.EncryptBlock(l1, r1);
  cut.EncryptBlock(l2, r2);
  shorter.EncryptBlock(l3, r3);
  EXPECT_EQ(l1, l2);
  EXPECT_EQ(r1, r2);
  EXPECT_NE(l1, l3);
}

// A fixed 24-byte key, so the layout is pinned independently of the build's key.
const std::vector<unsigned char> kTestKey = Bytes("0123456789ABCDEFF0E1D2C3B4A596870F1E2D3C4B5A6978");
const std::vector<unsigned char> kTestIv = Bytes("FEDCBA9876543210");

CCredentialCipher TestCipher() {
  return CCredentialCipher(kTestKey.data(), 24, CCredentialCipher::kModeCbc, kTestIv.data());
}

TEST(CredentialCipher, KnownAnswersOfTheTextLayout) {
  // UTF-16LE with its zero terminator, zero fill to whole blocks, upper-case hex.
  struct Case {
    std::wstring text;
    std::wstring hex;
  };
  const Case cases[] = {
      {L"", L"74D0FBE4CFD742AE"},
      {L"abc", L"4D52BA308C991B4F"},
      {L"abcd", L"51948A083DD71269E557B0248AC55205"},
      {L"user@example.com|secret",
       L"41454E63E185CC93140424F8AA1F720FF36A5E0E23ED616958CD7C7F845F8E156A9ED332142F3280B64C634E83EF73BE"},
      {L"\uD55C\uAD6D\uC5B4 \U0001F600", L"9D7DB9FB6EB54F7CE1C1221ABDAA7C2A"},
  };
  const CCredentialCipher cipher = TestCipher();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(cipher.EncryptToHex(c.text), c.hex);
    EXPECT_EQ(cipher.DecryptFromHex(c.hex), c.text);
  }
}

TEST(CredentialCipher, HexLengthGrowsByOneBlockPerFourCharacters) {
  const CCredentialCipher cipher = ProgramCipher();
  const struct {
    size_t length;
    size_t digits;
  } cases[] = {{0, 16}, {1, 16}, {3, 16}, {4, 32}, {7, 32}, {8, 48}, {11, 48}, {12, 64}, {100, 416}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::wstring hex = cipher.EncryptToHex(std::wstring(c.length, L'x'));
    EXPECT_EQ(hex.size(), c.digits);
    EXPECT_EQ(hex.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);
  }
}

TEST(CredentialCipher, RoundTripsEveryKindOfText) {
  const CCredentialCipher cipher = ProgramCipher();
  const std::wstring texts[] = {
      L"",
      L"a",
      L"pass",
      L"p@ss|w0rd with spaces and a long tail of characters",
      L"\uBE44\uBC00\uBC88\uD638",  // Korean
      L"\U0001F511key\U00020000",   // outside the Basic Multilingual Plane: two code units each
      L"\u00E9\u00FC\u4E2D\uFFFD\u007F",
  };
  for (const std::wstring& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(cipher.DecryptFromHex(cipher.EncryptToHex(text)), text);
  }
}

TEST(CredentialCipher, EqualTextsAndEqualFirstBlocks) {
  const CCredentialCipher cipher = ProgramCipher();
  EXPECT_EQ(cipher.EncryptToHex(L"secret"), cipher.EncryptToHex(L"secret"));
  // "abcd" fills the first 8 bytes of both texts alike.
  const std::wstring a = cipher.EncryptToHex(L"abcdXY"), b = cipher.EncryptToHex(L"abcdZW");
  EXPECT_EQ(a.substr(0, 16), b.substr(0, 16));
  EXPECT_NE(a.substr(16), b.substr(16));
  // The text ends at its first zero character, as a zero-terminated string does.
  EXPECT_EQ(cipher.EncryptToHex(std::wstring(L"ab\0cd", 5)), cipher.EncryptToHex(L"ab"));
}

TEST(CredentialCipher, ReadsDamagedHexWithoutChecking) {
  const CCredentialCipher cipher = ProgramCipher();
  const std::wstring hex = cipher.EncryptToHex(L"abcdefg");
  ASSERT_EQ(hex.size(), 32u);

  // A 33rd digit is ignored.
  EXPECT_EQ(cipher.DecryptFromHex(hex + L"F"), L"abcdefg");

  // Lower-case letters count as 0: other text, no error.
  std::wstring lower = hex;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
  ASSERT_NE(lower, hex) << "the cipher text happens to have no letter";
  EXPECT_NE(cipher.DecryptFromHex(lower), L"abcdefg");

  // A wrong key decrypts to other text too.
  EXPECT_NE(TestCipher().DecryptFromHex(hex), L"abcdefg");
}

TEST(CredentialCipher, RejectsHexThatIsNotWholeBlocks) {
  const CCredentialCipher cipher = ProgramCipher();
  const std::wstring hex = cipher.EncryptToHex(L"abcdefg");
  for (const std::wstring& bad : {std::wstring(), hex.substr(0, 1), hex.substr(0, 15), hex.substr(0, 24)}) {
    SCOPED_TRACE(testing::PrintToString(bad));
    try {
      cipher.DecryptFromHex(bad);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Incorrect buffer length");
    }
  }
}

}  // namespace
