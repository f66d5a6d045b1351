// Whole-file reads and writes by wide path for the history files and the
// copy of the last answer; the only file access of the core.
#include "core/file_io.h"

#include <cstdio>
#include <memory>

#ifdef _WIN32
#include <share.h>
#else
#include "core/text.h"
#endif

namespace file_io {
namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr Open(const std::wstring& path, bool write) {
  if (path.empty()) return nullptr;
#ifdef _WIN32
  return FilePtr(_wfsopen(path.c_str(), write ? L"wb" : L"rb", write ? _SH_DENYRW : _SH_DENYNO));
#else
  std::string native = text::WideToUtf8(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return FilePtr(std::fopen(native.c_str(), write ? "wb" : "rb"));
#endif
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  FilePtr file = Open(path, false);
  if (!file) return false;
  std::string content;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, n);
  if (std::ferror(file.get())) return false;
  bytes = std::move(content);
  return true;
}

bool WriteWholeFile(const std::wstring& path, std::string_view bytes) {
  FilePtr file = Open(path, true);
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // fclose flushes: its result is part of whether the bytes arrived.
  ok = std::fclose(file.release()) == 0 && ok;
  return ok;
}

}  // namespace file_io
