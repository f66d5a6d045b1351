// A fresh folder under the system's temporary folder, removed with its
// content at the end of the test.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

// Gives a test its own randomly named directory, creating it on construction and deleting the
// whole tree on destruction. File names are resolved against it, and contents are read and written
// as raw bytes.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    std::ostringstream name;
    name << "devoviza-net-" << std::hex << random() << random();
    m_path = std::filesystem::temp_directory_path() / name.str();
    std::filesystem::create_directories(m_path);
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal, such as a file still open, from throwing out
    // of the destructor.
    std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::wstring Path() const { return m_path.wstring(); }
  std::filesystem::path File(const std::string& name) const { return m_path / name; }

  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    // A missing file reads as an empty string; Exists tells the two apart.
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    // Replaces earlier content. The temporary stream closes at the end of the statement, so the
    // bytes can be read back at once.
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

 private:
  std::filesystem::path m_path;
};
