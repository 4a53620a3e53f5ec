// The name is split into components, resolved against the current directory and measured as
// DOS's file system would hold it. No system calls here.
#include "file_names.h"

#include <cstddef>
#include <vector>

#include "error_mapping.h"
#include "path_components.h"

namespace zlt2bin {
namespace {

constexpr std::size_t longestFullPath = 129;
constexpr std::size_t longestNamePart = 8;

bool isForbiddenByte(unsigned char byte) {
  if (byte < 0x20 || byte >= 0x7F) return true;
  for (char c : std::string_view("\"*+,:;<=>?[]|")) {
    if (byte == static_cast<unsigned char>(c)) return true;
  }
  return false;
}

// The component as DOS would spell it: a ninth character before any dot starts the
// extension, so a dot is put in front of it. Returns its length there, or 0 when that leaves a
// second dot.
std::size_t eightThreeLength(std::string_view component) {
  const std::size_t firstDot = component.find('.');
  if (firstDot == std::string_view::npos) {
    return component.size() + (component.size() > longestNamePart ? 1 : 0);
  }
  if (firstDot > longestNamePart) return 0;
  if (component.find('.', firstDot + 1) != std::string_view::npos) return 0;
  return component.size();
}

std::string joinPath(bool absolute, std::size_t climbs, const std::vector<std::string_view>& kept) {
  std::string path = absolute ? "/" : "";
  auto append = [&path, absolute](std::string_view part) {
    if (path.size() > (absolute ? 1u : 0u)) path += '/';
    path += part;
  };
  for (std::size_t i = 0; i < climbs; ++i) append("..");
  for (std::string_view component : kept) append(component);
  return path.empty() ? "." : path;
}

}  // namespace

CheckedName checkFileName(std::string_view name, std::string_view currentDirectory) {
  if (name.size() >= 2 && name[1] == ':') return {errorDeviceUnavailable, {}};
  for (char c : name) {
    if (isForbiddenByte(static_cast<unsigned char>(c))) return {errorBadFileName, {}};
  }

  const bool absolute = !name.empty() && host::isPathSeparator(name.front());
  const std::size_t depthAvailable = absolute ? 0 : host::pathComponents(currentDirectory).size();
  std::vector<std::string_view> kept;
  std::vector<std::size_t> keptLengths;
  std::size_t climbs = 0;
  for (std::string_view component : host::pathComponents(name)) {
    if (component == ".") continue;
    if (component == "..") {
      if (!kept.empty()) {
        kept.pop_back();
        keptLengths.pop_back();
      } else if (climbs < depthAvailable) {
        ++climbs;
      } else {
        return {errorBadFileName, {}};
      }
      continue;
    }
    const std::size_t length = eightThreeLength(component);
    if (length == 0) return {errorBadFileName, {}};
    kept.push_back(component);
    keptLengths.push_back(length);
  }

  std::size_t fullLength = 0;
  for (std::size_t length : keptLengths) fullLength += 1 + length;
  if (fullLength > longestFullPath) return {errorBadFileName, {}};
  return {0, joinPath(absolute, climbs, kept)};
}

}  // namespace zlt2bin
