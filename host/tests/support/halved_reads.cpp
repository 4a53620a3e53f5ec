// Preloaded into a program under test (LD_PRELOAD): every read of more than one byte returns at
// most half of the bytes asked for, as network and FUSE file systems may. A program that takes
// a short count for the end of its input shows it at once.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

namespace {

std::size_t halved(std::size_t count) {
  return count > 1 ? count / 2 : count;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, std::size_t count) {
  static const auto real = next<ssize_t (*)(int, void*, std::size_t)>("read");
  return real(fd, buffer, halved(count));
}

ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) {
  static const auto real = next<ssize_t (*)(int, void*, std::size_t, off_t)>("pread");
  return real(fd, buffer, halved(count), offset);
}

ssize_t pread64(int fd, void* buffer, std::size_t count, off_t offset) {
  static const auto real = next<ssize_t (*)(int, void*, std::size_t, off_t)>("pread64");
  return real(fd, buffer, halved(count), offset);
}

}  // extern "C"
