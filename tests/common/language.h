// Test helper: the interface language a test binary runs under, as ctest
// tells it (DEVOVIZA_EXPECT_LANG, set with LANG for the Korean runs).
#pragma once

#include <cstdlib>
#include <string>

namespace testutil {

inline bool ExpectKorean() {
  const char* lang = std::getenv("DEVOVIZA_EXPECT_LANG");
  return lang && std::string(lang).rfind("ko", 0) == 0;
}

}  // namespace testutil
