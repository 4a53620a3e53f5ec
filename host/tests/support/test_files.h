// Files for the tests: a scratch folder removed with everything in it, and whole files read and
// written in one call.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host::testing {

// A new, empty folder under parent (the system's temporary folder, TMPDIR when set, unless
// given), named prefix-XXXXXX; removed, with all it holds, when the object goes.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(std::string_view prefix = "zelta-test",
                              const std::filesystem::path& parent = std::filesystem::temp_directory_path());
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The file's bytes, or nullopt when it cannot be opened (as when it does not exist).
std::optional<std::string> readFile(const std::filesystem::path& path);

// The file's bytes, empty when it cannot be opened: for the checks where a missing file and an
// empty one fail alike.
std::string readFileOrEmpty(const std::filesystem::path& path);

// Creates or empties the file, with the folders above it, and writes the bytes; throws when
// that fails, so a test never runs on a file it did not get.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// True when something (a dangling link too) has this name.
bool fileExists(const std::filesystem::path& path);

// Sets or clears the immutable attribute, which stops root as well; false where the file system
// or the process's capabilities refuse it.
bool setImmutable(const std::filesystem::path& path, bool on);

}  // namespace host::testing
