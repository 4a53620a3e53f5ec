#include "name_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "interrupted_calls.h"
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

// What the look-up learns of one name: that it is missing, that it is a dangling link, that it
// exists, or the errno that kept it from knowing.
struct NameStatus {
  enum class Kind { Missing, Dangling, Existing, Unknown } kind;
  int error = 0;
};

NameStatus nameStatusOf(const std::string& path) {
  struct stat status {};
  if (retryInterrupted([&] { return ::lstat(path.c_str(), &status); }) != 0) {
    if (errno == ENOENT) return {NameStatus::Kind::Missing};
    return {NameStatus::Kind::Unknown, errno};
  }
  if (!S_ISLNK(status.st_mode)) return {NameStatus::Kind::Existing};
  if (retryInterrupted([&] { return ::stat(path.c_str(), &status); }) == 0) return {NameStatus::Kind::Existing};
  // A link to nothing, or through a file as if it were a directory, names nothing yet.
  if (errno == ENOENT || errno == ENOTDIR) return {NameStatus::Kind::Dangling};
  // Any other failure (a loop, a directory that cannot be searched) belongs to the open.
  return {NameStatus::Kind::Existing};
}

struct Matches {
  std::optional<std::string> existing;  // the first in byte order that names a file
  std::optional<std::string> dangling;  // the first in byte order that is a dangling link
  int error = 0;                        // errno when the directory could not be read
};

void keepFirst(std::optional<std::string>& best, std::string_view candidate) {
  if (!best || candidate.compare(*best) < 0) best = std::string(candidate);
}

std::string joined(const std::string& directory, std::string_view component) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += component;
  return path;
}

// Every entry of the directory that matches wanted without regard to case. A directory that
// cannot be opened or read to its end is an error, never "no match".
Matches findIgnoringCase(const std::string& directory, std::string_view wanted) {
  Matches matches;
  const char* const listed = directory.empty() ? "." : directory.c_str();
  const int fd = retryInterrupted([&] { return ::open(listed, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return {std::nullopt, std::nullopt, errno};
  // fdopendir reads the descriptor's status and flags first: an interrupted one is made again,
  // as the open before it and the listing after it are.
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(retryInterrupted([&] { return ::fdopendir(fd); }), ::closedir);
  if (!stream) {
    matches.error = errno;
    ::close(fd);
    return matches;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream.get());
    if (entry == nullptr) {
      if (errno == EINTR) continue;  // nothing was read: the listing goes on where it was
      matches.error = errno;         // 0 at the end of the directory
      break;
    }
    const std::string_view candidate = entry->d_name;
    if (!equalIgnoringCase(candidate, wanted)) continue;
    const NameStatus status = nameStatusOf(joined(directory, candidate));
    if (status.kind == NameStatus::Kind::Dangling) {
      keepFirst(matches.dangling, candidate);
    } else if (status.kind != NameStatus::Kind::Missing) {
      keepFirst(matches.existing, candidate);  // gone meanwhile: passed over
    }
  }
  if (matches.error != 0) return {std::nullopt, std::nullopt, matches.error};
  return matches;
}

// The spelling of one component below directory, or the errno that kept the look-up from
// finding it.
struct Spelling {
  std::string path;
  int error = 0;
};

Spelling spellingOf(const std::string& directory, std::string_view component) {
  std::string exact = joined(directory, component);
  const NameStatus status = nameStatusOf(exact);
  if (status.kind == NameStatus::Kind::Existing) return {std::move(exact)};
  if (status.kind == NameStatus::Kind::Unknown) return {std::move(exact), status.error};
  const Matches matches = findIgnoringCase(directory, component);
  if (matches.error != 0) return {std::move(exact), matches.error};
  if (matches.existing) return {joined(directory, *matches.existing)};
  if (status.kind == NameStatus::Kind::Dangling || !matches.dangling) return {std::move(exact)};
  return {joined(directory, *matches.dangling)};
}

// Whether the path leads to a directory, through symbolic links; the errno of a status that
// cannot be read, which is no answer either way.
struct DirectoryStatus {
  bool isDirectory = false;
  int error = 0;
};

DirectoryStatus directoryStatusOf(const std::string& path) {
  struct stat status {};
  if (retryInterrupted([&] { return ::stat(path.c_str(), &status); }) == 0) return {S_ISDIR(status.st_mode)};
  if (errno == ENOENT || errno == ENOTDIR) return {false};
  return {false, errno};
}

}  // namespace

ResolvedPath resolveIgnoringCase(std::string_view name) {
  ResolvedPath result;
  if (!name.empty() && isPathSeparator(name.front())) result.path.push_back('/');
  const std::vector<std::string_view> components = pathComponents(name);
  for (std::size_t index = 0; index < components.size(); ++index) {
    const std::string_view component = components[index];
    const bool last = index + 1 == components.size();
    const bool lookedUp = !result.directoryMissing && result.error == 0;
    if (lookedUp && component != "." && component != "..") {
      Spelling spelling = spellingOf(result.path, component);
      result.path = std::move(spelling.path);
      result.error = spelling.error;
    } else {
      result.path = joined(result.path, component);
    }
    // A missing directory, a dangling link or a file in its place: nothing below it can exist.
    if (!last && !result.directoryMissing && result.error == 0) {
      const DirectoryStatus directory = directoryStatusOf(result.path);
      result.error = directory.error;
      if (directory.error == 0 && !directory.isDirectory) result.directoryMissing = true;
    }
  }
  if (!components.empty() && isPathSeparator(name.back())) result.path += '/';
  return result;
}

}  // namespace host
