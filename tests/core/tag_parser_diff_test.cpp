// The tag parser against the previous one on the fuzz corpus and on summary
// answers broken in many ways: both must build the same tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "core/tag_tree_compare.h"
#include "core/text.h"

namespace {

// Gives the same text to two parsers through tag_tree::Compare, which returns an empty string when
// result, nodes and attributes agree and otherwise names where they part; hence the comparisons
// with "". The texts are corpus files, random edits of one well-formed answer, and generated names
// and nesting. Summary builds that answer with perKind mail entries and as many board entries,
// putting entities, a quoted and an unquoted attribute, tabs and line breaks in it, so that an
// edit can land on any of these.
std::wstring Summary(int perKind) {
  std::wstring out = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<summary>\r\n\t<mail>\r\n";
  for (int i = 0; i < perKind; ++i) {
    const std::wstring id = std::to_wstring(i);
    out += L"\t\t<e><id>" + id + L"</id><from>Kim &lt;k@example.com&gt;</from><subject>R\uBCA8 " + id +
           L"</subject></e>\r\n";
  }
  out += L"\t</mail>\r\n\t<board>\r\n";
  for (int i = 0; i < perKind; ++i) {
    out +=
        L"\t\t<e><bid>" + std::to_wstring(i) + L"</bid><btid>7</btid><bname a=\"&dq;x\" b=y>N &amp; B</bname></e>\r\n";
  }
  return out + L"\t</board>\r\n</summary>\r\n";
}

TEST(TagParserDifferential, AgreesOnTheFuzzCorpus) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DEVOVIZA_FUZZ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::wstring text = text::Utf8ToWide(bytes);
    EXPECT_EQ(tag_tree::Compare(text), "") << entry.path().string();
    // The bytes as UTF-16 code units, as the fuzz target feeds them too.
    std::wstring units;
    // Low byte first: 3C 00 becomes "<". The unsigned char casts keep bytes from 80 up from
    // sign-extending, and i + 1 < size() drops an odd last byte and copes with an empty file.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      units.push_back(
          static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    EXPECT_EQ(tag_tree::Compare(units), "") << entry.path().string() << " as UTF-16";
    ++files;
  }
  // Without this an empty folder would pass with nothing compared.
  EXPECT_GT(files, 0);
}

TEST(TagParserDifferential, AgreesOnBrokenSummaries) {
  // Characters that steer the parser, and a few that do not.
  const std::wstring steering = L"<>/?=\"& \r\n\tamp;lt;gt;dq;xA\u00e9\uBCA8";
  // The fixed seed makes a failing round fail again when the same build is rerun.
  std::mt19937 random(20261215);
  const std::wstring base = Summary(6);
  for (int round = 0; round < 4000; ++round) {
    std::wstring text = base;
    const int edits = 1 + static_cast<int>(random() % 12);
    // An erase can empty the text, and the modulo below would then divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      switch (random() % 4) {
        case 0:
          text.erase(at, 1 + random() % 8);
          break;
        case 1:
          text.insert(at, 1, steering[random() % steering.size()]);
          break;
        case 2:
          text[at] = steering[random() % steering.size()];
          break;
        default:
          // substr copies the piece first, so inserting it into its own source is well defined; it
          // also clamps a length that runs past the end.
          text.insert(at, text.substr(random() % text.size(), random() % 40));
          break;
      }
    }
    // The + 1 allows the full length as well as zero, and keeps the divisor above zero for an
    // empty text.
    if (random() % 4 == 0) text.resize(random() % (text.size() + 1));  // cut anywhere
    const std::string difference = tag_tree::Compare(text);
    ASSERT_EQ(difference, "") << "round " << round << ": " << text::WideToUtf8(text);
  }
}

TEST(TagParserDifferential, AgreesOnLongNamesAndDeepNesting) {
  std::wstring deep;
  for (int i = 0; i < 50000; ++i) deep += L"<a x=\"" + std::to_wstring(i % 7) + L"\">";
  EXPECT_EQ(tag_tree::Compare(deep + L"t"), "");
  // The lengths lie on both sides of the 50 characters at which a tag name is cut.
  for (size_t length : {49, 50, 51, 120}) {
    const std::wstring name(length, L'n');
    EXPECT_EQ(tag_tree::Compare(L"<r><" + name + L" a=1>x</" + name + L"></r>"), "") << length;
  }
}

}  // namespace
