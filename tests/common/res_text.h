// Test helper: the string tables of the program's UTF-8 resource files
// (src/res), read from the files themselves so that a test feeds the
// product's own texts to the code and compares with literal results.
// Portable: the native sanitizer build uses it as well.
#pragma once

#include <string>
#include <vector>

namespace restext {

// The text of string id in the string table of one interface language ("en",
// "ko"), as the resource compiler reads the .rc files. Throws
// std::runtime_error when the files cannot be read or have no such entry.
std::wstring String(const std::string& language, unsigned id);
// Every string id of that language's string table, in ascending order.
std::vector<unsigned> StringIds(const std::string& language);

}  // namespace restext
