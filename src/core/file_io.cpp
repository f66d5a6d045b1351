// Whole-file reads and writes by wide path for the history files and the
// copy of the last answer, and the appends and the move of the diagnostic
// log; the only file access of the core.
#include "core/file_io.h"

#include <cstdio>
#include <memory>
#include <utility>

#ifdef _WIN32
#include <share.h>
#else
#include "core/text.h"
#endif

namespace file_io {
namespace {

// Reads, writes, appends, measures, moves and removes files named by wide paths, using the C
// runtime. The functions that need an open file get it from Open, whose FilePtr closes it on every
// early return; both writing functions finish in WriteAndClose so that a failed close is reported.
// Failures come back as false, and output parameters are set only on success. Empty paths are
// refused.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

enum class Mode { kRead, kWrite, kAppend };

#ifndef _WIN32
// Callers may join paths with a backslash, as the log writer does; here "d\a.log" becomes
// "d/a.log".
std::string NativePath(const std::wstring& path) {
  std::string native = text::WideToUtf8(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}
#endif

// Binary modes keep line ends as they are given. On Windows a rewrite shuts out other readers and
// writers, an append only other writers, so a log can be read meanwhile, and a read shuts out
// nobody.
FilePtr Open(const std::wstring& path, Mode mode) {
  if (path.empty()) return nullptr;
#ifdef _WIN32
  switch (mode) {
    case Mode::kWrite:
      return FilePtr(_wfsopen(path.c_str(), L"wb", _SH_DENYRW));
    case Mode::kAppend:
      return FilePtr(_wfsopen(path.c_str(), L"ab", _SH_DENYWR));
    default:
      return FilePtr(_wfsopen(path.c_str(), L"rb", _SH_DENYNO));
  }
#else
  const char* how = mode == Mode::kWrite ? "wb" : mode == Mode::kAppend ? "ab" : "rb";
  return FilePtr(std::fopen(NativePath(path).c_str(), how));
#endif
}

// Closing flushes: its result is part of whether the bytes arrived.
bool WriteAndClose(FilePtr file, std::string_view bytes) {
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // release keeps the deleter from closing the file a second time. The close stands before "&& ok"
  // so that it also runs after a short write.
  ok = std::fclose(file.release()) == 0 && ok;
  return ok;
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  FilePtr file = Open(path, Mode::kRead);
  if (!file) return false;
  std::string content;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, n);
  // fread returns 0 at the end and on an error alike; only this tells them apart. The caller's
  // bytes are untouched until the whole file has been read.
  if (std::ferror(file.get())) return false;
  bytes = std::move(content);
  return true;
}

// Opening for writing empties an existing file at once, so the former content is gone even when
// the write then fails.
bool WriteWholeFile(const std::wstring& path, std::string_view bytes) {
  FilePtr file = Open(path, Mode::kWrite);
  return file && WriteAndClose(std::move(file), bytes);
}

bool AppendToFile(const std::wstring& path, std::string_view bytes) {
  FilePtr file = Open(path, Mode::kAppend);
  return file && WriteAndClose(std::move(file), bytes);
}

// A missing file gives false, an empty one true with size 0.
bool FileSize(const std::wstring& path, std::uintmax_t& size) {
  FilePtr file = Open(path, Mode::kRead);
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
#ifdef _WIN32
  // long has 32 bits on Windows, so plain ftell could not report sizes of 2 GiB and more.
  const long long end = _ftelli64(file.get());
#else
  const long long end = ftello(file.get());
#endif
  if (end < 0) return false;
  size = static_cast<std::uintmax_t>(end);
  return true;
}

bool MoveReplacing(const std::wstring& from, const std::wstring& to) {
  if (from.empty() || to.empty()) return false;
#ifdef _WIN32
  // _wrename fails when the target exists. The result is ignored because having no target yet is
  // normal.
  _wremove(to.c_str());
  return _wrename(from.c_str(), to.c_str()) == 0;
#else
  // rename replaces an existing file by itself here.
  return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
#endif
}

bool RemoveFile(const std::wstring& path) {
  if (path.empty()) return false;
#ifdef _WIN32
  return _wremove(path.c_str()) == 0;
#else
  return std::remove(NativePath(path).c_str()) == 0;
#endif
}

}  // namespace file_io
