// The floor for timing srec2zlt: the same read and write calls on the same files and nothing
// else. The input is read in blocks of up to 10240 bytes until its end; OUTPUT_BYTES of it (the
// size of the tool's NAME.ZLT, so the same amount) are handed to the system in 10240-byte blocks
// and the remainder at the close. Like the tool, the output is opened without O_TRUNC and an
// existing file that holds bytes is emptied with ftruncate. There is no line splitting and no
// conversion: what a run of the tool costs beyond this is its own work. The bench script
// compiles this with g++ -O2 into its temp dir.
// Usage: srec2zlt_floor INPUT OUTPUT OUTPUT_BYTES
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t blockSize = 10240;

bool writeAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT OUTPUT_BYTES\n", argv[0]);
    return 2;
  }
  const unsigned long long outputBytes = std::strtoull(argv[3], nullptr, 10);
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (in < 0 || out < 0) {
    std::perror("open");
    return 1;
  }
  struct stat status;
  if (::fstat(out, &status) != 0 || (S_ISREG(status.st_mode) && status.st_size > 0 && ::ftruncate(out, 0) != 0)) {
    std::perror("ftruncate");
    return 1;
  }
  static unsigned char input[blockSize];
  static unsigned char output[blockSize];
  size_t used = 0;
  unsigned long long handed = 0;  // bytes put into the output buffer so far
  for (;;) {
    const ssize_t got = ::read(in, input, blockSize);
    if (got < 0) {
      std::perror("read");
      return 1;
    }
    if (got == 0) break;
    size_t from = 0;
    while (from < static_cast<size_t>(got) && handed < outputBytes) {
      size_t count = blockSize - used;
      if (count > static_cast<size_t>(got) - from) count = static_cast<size_t>(got) - from;
      if (count > outputBytes - handed) count = static_cast<size_t>(outputBytes - handed);
      std::memcpy(output + used, input + from, count);
      used += count;
      from += count;
      handed += count;
      if (used == blockSize) {
        if (!writeAll(out, output, blockSize)) {
          std::perror("write");
          return 1;
        }
        used = 0;
      }
    }
  }
  if (!writeAll(out, output, used)) {
    std::perror("write");
    return 1;
  }
  return ::close(in) == 0 && ::close(out) == 0 ? 0 : 1;
}
