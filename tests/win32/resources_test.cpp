// The string table under the interface language that Wine derives from LANG,
// and that it holds what the UTF-8 resource files say.
#include "win32/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/language.h"
#include "common/res_text.h"
#include "res/resource.h"

namespace {

using testutil::ExpectKorean;

// The expected texts depend on the interface language, so each test asks ExpectKorean first. A few
// literals pin known entries, the whole table is then compared with the resource files, and last
// come texts with arguments filled in.
TEST(StringTable, LoadsInTheInterfaceLanguage) {
  if (ExpectKorean()) {
    EXPECT_EQ(win32::LoadResString(IDS_APP_TITLE), L"\uBCA8\uD0C0\uB85C7 \uC54C\uB9AC\uBBF8");
    EXPECT_EQ(win32::LoadResString(IDS_LANG_ENGLISH), L"\uC601\uC5B4;en");
  } else {
    EXPECT_EQ(win32::LoadResString(IDS_APP_TITLE), L"Veltaro7 Notifier");
    EXPECT_EQ(win32::LoadResString(IDS_LANG_ENGLISH), L"English;en");
  }
  EXPECT_EQ(win32::AppTitle(), win32::LoadResString(IDS_APP_TITLE));
  EXPECT_EQ(win32::LoadResString(9999), L"");
}

TEST(StringTable, EveryEntryLoadsAsTheResourceFileHasIt) {
  const std::string language = ExpectKorean() ? "ko" : "en";
  // The ids come from the files, so a new string is covered without a change here. An empty list
  // would let the last loop pass unchecked, hence the search for two known ids first.
  const std::vector<unsigned> ids = restext::StringIds(language);
  // Both files of the language were read: the strings and the pages.
  for (unsigned id : {IDS_APP_TITLE, IDS_ENTER_MAX_CHARS})
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  for (unsigned id : ids) EXPECT_EQ(win32::LoadResString(id), restext::String(language, id)) << id;
}

TEST(StringTable, FormatsPercentSAsAWideString) {
  std::wstring text = win32::FormatResString(IDS_MAIL_ONE, L"kim@example.com", L"Lee <lee@example.com>");
  if (ExpectKorean()) {
    EXPECT_EQ(text,
              L"[kim@example.com]\nLee <lee@example.com>\uB85C\uBD80\uD130 \uC0C8 \uBA54\uC77C\uC774 "
              L"\uB3C4\uCC29\uD588\uC2B5\uB2C8\uB2E4.");
  } else {
    EXPECT_EQ(text, L"[kim@example.com]\nA new mail has arrived from Lee <lee@example.com>.");
  }
  // Dividing by 100.0 keeps the fraction, 1.15, where integers would give 1. Only the last four
  // characters are compared, so the text before them may differ by language, but the number must
  // come last.
  std::wstring version = win32::FormatResString(IDS_VERSION_FORMAT, 115 / 100.0);
  EXPECT_EQ(version.substr(version.size() - 4), L"1.15");
}

}  // namespace
