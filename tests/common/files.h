// Test helper: the folder of the running test binary, and reading a file that
// another process (a recording browser) may still be writing.
#pragma once

#include <string>

namespace testutil {

// The folder of this executable, without a trailing backslash.
std::wstring BinFolder();
// The whole content of a file opened with full sharing; "" when it is missing.
std::string ReadSharedFile(const std::wstring& path);

}  // namespace testutil
