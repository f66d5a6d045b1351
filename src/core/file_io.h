// Whole-file reading and writing by wide path, the same on every platform:
// _wfsopen on Windows; natively the path goes to fopen as UTF-8 with each
// backslash read as a separator, so Windows-formatted paths work in tests.
// No Win32 header here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace file_io {

// The whole content of a file; false when it cannot be opened or read.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);

// Creates the file or empties it, then writes the bytes, sharing it with no
// one while it is open; false when it cannot be created or written.
bool WriteWholeFile(const std::wstring& path, std::string_view bytes);

// Adds the bytes at the end of the file, creating it when missing; others may
// read it meanwhile. false when it cannot be opened or written.
bool AppendToFile(const std::wstring& path, std::string_view bytes);

// The size of an existing file; false when it cannot be opened.
bool FileSize(const std::wstring& path, std::uintmax_t& size);

// Renames from to to, removing an existing to first; false when from could
// not be renamed (to is then gone or unchanged).
bool MoveReplacing(const std::wstring& from, const std::wstring& to);

// Deletes the file; false when it was not there or could not be deleted.
bool RemoveFile(const std::wstring& path);

}  // namespace file_io
