// Drives the parser, the three answer readers, the history file form, the
// credential cipher's hex form and the sign-on address builder with arbitrary
// input. Nothing may crash, hang or read out of bounds, a parse ends in 0 or
// 100 and builds the tree the previous parser builds, every list of
// identifiers reads back as it was written, and enciphered text deciphers.
#include <cstdint>
#include <cstdlib>
#include <list>
#include <stdexcept>
#include <string>

#include "core/credential_cipher.h"
#include "core/notified_history.h"
#include "core/sign_on_address.h"
#include "core/tag_parser.h"
#include "core/tag_tree_compare.h"
#include "core/text.h"
#include "core/xml_result.h"

namespace {

void ParseRaw(const std::wstring& text) {
  CTagDocument document;
  int result = document.Parse(text);
  if (result != 0 && result != 100) std::abort();
  // Walk what was built the way the readers do.
  for (const CTagElement* child = document.Root()->FirstChild(); child; child = child->Next()) {
    (void)GetText(child);
    (void)FindChild(child, L"MAIL");
  }
  if (!tag_tree::Compare(text).empty()) std::abort();
}

void CheckRoundTrip(const std::list<std::wstring>& ids) {
  std::list<std::wstring> back;
  CNotifiedHistory::Deserialize(CNotifiedHistory::Serialize(ids), back);
  if (back != ids) std::abort();
}

void CheckCipher(const std::wstring& text) {
  static const CCredentialCipher cipher = ProgramCipher();
  // Any digits either decipher to something or fail with the length error.
  try {
    (void)cipher.DecryptFromHex(text);
  } catch (const std::runtime_error&) {
  }
  const std::wstring clear = text.substr(0, text.find(L'\0'));
  if (cipher.DecryptFromHex(cipher.EncryptToHex(text)) != clear) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring answer = text::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));

  CXmlResult result;
  result.ReadSummary(answer, L"");  // no folder: nothing is written
  std::wstring key;
  ReadKeyAnswer(answer, key);
  int version = 0;
  std::wstring download, message;
  ReadUpdateAnswer(answer, version, download, message);
  if (!tag_tree::Compare(answer).empty()) std::abort();

  // The same bytes as UTF-16 code units, lone surrogates and all.
  std::wstring units;
  for (size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  ParseRaw(units);

  // Identifiers as the reader produced them, and the answer cut at each "|".
  std::list<std::wstring> ids;
  for (const auto& mail : result.m_listMail) ids.push_back(mail.m_strId);
  for (const auto& article : result.m_listBoard) ids.push_back(article.m_strId);
  size_t start = 0;
  for (size_t bar; (bar = answer.find(L'|', start)) != std::wstring::npos; start = bar + 1) {
    ids.push_back(answer.substr(start, bar - start));
  }
  ids.push_back(answer.substr(start));
  CheckRoundTrip(ids);

  // Whatever bytes a history file holds, reading them never fails.
  std::list<std::wstring> lines;
  CNotifiedHistory::Deserialize(std::string_view(reinterpret_cast<const char*>(data), size), lines);

  // The cipher's key schedule costs more than everything above together: one
  // input in eight (by its first byte) drives the cipher and the addresses.
  if (size == 0 || data[0] % 8 != 0) return 0;
  CheckCipher(answer);

  // The sign-on addresses from the pieces of the input cut at line breaks.
  std::wstring pieces[5];
  size_t piece = 0;
  for (wchar_t c : answer) {
    if (c == L'\n' && piece < 4) {
      ++piece;
    } else {
      pieces[piece].push_back(c);
    }
  }
  const std::wstring address = SignedOnAddress(pieces[0], key, pieces[1], pieces[2], pieces[3], pieces[4]);
  if (address.compare(0, pieces[0].size(), pieces[0]) != 0) std::abort();
  const std::wstring logon = LogonAddress(pieces[0], pieces[1], pieces[3]);
  if (logon.compare(0, pieces[0].size(), pieces[0]) != 0) std::abort();
  (void)EscapeQueryValue(pieces[1]);
  return 0;
}
