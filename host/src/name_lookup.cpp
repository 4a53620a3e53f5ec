#include "name_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

#include "path_components.h"

namespace host {
namespace {

// ASCII letters only, whatever the locale: the names are byte strings.
char foldCase(char character) {
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - ('a' - 'A')) : character;
}

bool equalIgnoringCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t index = 0; index < left.size(); ++index) {
    if (foldCase(left[index]) != foldCase(right[index])) return false;
  }
  return true;
}

bool nameExists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Whether the path leads to a directory, through symbolic links.
bool leadsToDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The first name in byte order that matches without regard to case, if any.
std::optional<std::string> findIgnoringCase(const std::string& directory, std::string_view wanted) {
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(directory.empty() ? "." : directory.c_str()), ::closedir);
  if (!stream) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string_view candidate = entry->d_name;
    if (!equalIgnoringCase(candidate, wanted)) continue;
    if (!best || candidate.compare(*best) < 0) best = std::string(candidate);
  }
  return best;
}

std::string joined(const std::string& directory, std::string_view component) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += component;
  return path;
}

}  // namespace

ResolvedPath resolveIgnoringCase(std::string_view name) {
  ResolvedPath result;
  if (!name.empty() && isPathSeparator(name.front())) result.path.push_back('/');
  const std::vector<std::string_view> components = pathComponents(name);
  for (std::size_t index = 0; index < components.size(); ++index) {
    const std::string_view component = components[index];
    const bool last = index + 1 == components.size();
    std::string candidate = joined(result.path, component);
    if (!result.directoryMissing && component != "." && component != ".." && !nameExists(candidate)) {
      if (std::optional<std::string> match = findIgnoringCase(result.path, component)) {
        candidate = joined(result.path, *match);
      }
    }
    // A missing directory, a dangling link or a file in its place: nothing below it can exist.
    if (!last && !result.directoryMissing && !leadsToDirectory(candidate)) result.directoryMissing = true;
    result.path = std::move(candidate);
  }
  if (!components.empty() && isPathSeparator(name.back())) result.path += '/';
  return result;
}

}  // namespace host
