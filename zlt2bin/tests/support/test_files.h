// Files for the tests: a temporary folder removed with everything in it, and whole files read
// and written in one call.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace zlt2bin::testing {

// A new, empty folder under parent (the system's temporary folder, TMPDIR when set, unless
// given), named prefix-XXXXXX; removed, with all it holds, when the object goes.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(std::string_view prefix = "zlt2bin-test",
                              const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
    std::string pattern = (parent / prefix).string() + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The file's bytes, or nullopt when it cannot be opened (as when it does not exist).
inline std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's bytes, empty when it cannot be opened: for the checks where a missing file and an
// empty one fail alike.
inline std::string readFileOrEmpty(const std::filesystem::path& path) {
  return readFile(path).value_or("");
}

// Creates or empties the file, with the folders above it, and writes the bytes; throws when
// that fails, so a test never runs on a file it did not get.
inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace zlt2bin::testing
