// The name is split into components, resolved against the current directory and measured as
// DOS's file system would hold it.
#include "file_names.h"

#include <cstddef>
#include <vector>

#include "messages.h"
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
// extension, so a dot is put in front of it, and a dot with nothing behind it is no extension
// at all ("D." is "D"). Empty when that leaves a second dot.
std::string eightThreeSpelling(std::string_view component) {
  const std::size_t firstDot = component.find('.');
  if (firstDot == std::string_view::npos) {
    if (component.size() <= longestNamePart) return std::string(component);
    return std::string(component.substr(0, longestNamePart)) + '.' + std::string(component.substr(longestNamePart));
  }
  if (firstDot > longestNamePart) return {};
  if (component.find('.', firstDot + 1) != std::string_view::npos) return {};
  if (firstDot + 1 == component.size() && firstDot > 0) return std::string(component.substr(0, firstDot));
  return std::string(component);
}

std::string joinPath(bool absolute, std::size_t climbs, const std::vector<std::string>& kept) {
  std::string path = absolute ? "/" : "";
  auto append = [&path, absolute](std::string_view part) {
    if (path.size() > (absolute ? 1u : 0u)) path += '/';
    path += part;
  };
  for (std::size_t i = 0; i < climbs; ++i) append("..");
  for (const std::string& component : kept) append(component);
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
  std::vector<std::string> kept;
  std::size_t climbs = 0;
  for (std::string_view component : host::pathComponents(name)) {
    if (component == ".") continue;
    if (component == "..") {
      if (!kept.empty()) {
        kept.pop_back();
      } else if (climbs < depthAvailable) {
        ++climbs;
      } else {
        return {errorBadFileName, {}};
      }
      continue;
    }
    std::string spelling = eightThreeSpelling(component);
    if (spelling.empty()) return {errorBadFileName, {}};
    kept.push_back(std::move(spelling));
  }

  std::size_t fullLength = 0;
  for (const std::string& component : kept) fullLength += 1 + component.size();
  if (fullLength > longestFullPath) return {errorBadFileName, {}};
  return {0, joinPath(absolute, climbs, kept)};
}

}  // namespace zlt2bin
