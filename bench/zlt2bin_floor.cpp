// The floor for timing zlt2bin: the same read and write calls on the same files and nothing
// else. Per pair one pread of 2 bytes at the pair's position; per byte that decodes to 0..255
// one pwrite of 1 byte at the next output position, its pair line gathered with the others and
// written to standard output in writes of 3 KiB, as the tool gathers its listing. The
// decoding is the tool's digit rule by table lookup; there is no prompt, no screen and no line
// editor. The bench script compiles this with g++ -O2 into its temp dir.
// Usage: zlt2bin_floor INPUT OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// The tool's digit value of every byte after upper-casing (letters above 64 count from 10).
struct Digits {
  int value[256];
  Digits() {
    for (int b = 0; b < 256; ++b) {
      const int up = b >= 'a' && b <= 'z' ? b - 32 : b;
      value[b] = up > 64 ? up - 55 : up - 48;
    }
  }
};

// The pair line of a byte: the two upper-cased characters, the number item " N " and CR LF.
struct Lines {
  char number[256][8];
  int length[256];
  Lines() {
    for (int v = 0; v < 256; ++v) length[v] = std::snprintf(number[v], sizeof number[v], " %d \r\n", v);
  }
};

unsigned char upper(unsigned char b) {
  return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 32) : b;
}

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
    return 2;
  }
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (in < 0 || out < 0) {
    std::perror("open");
    return 1;
  }
  static const Digits digits;
  static const Lines lines;
  static char gathered[3 * 1024 + 16];
  size_t used = 0;
  off_t readPos = 0;
  off_t writePos = 0;
  bool atEnd = false;
  do {
    unsigned char pair[2] = {0, 0};
    const ssize_t got = ::pread(in, pair, 2, readPos);
    if (got < 0) {
      std::perror("pread");
      return 1;
    }
    atEnd = got < 2;
    const unsigned char hi = upper(pair[0]);
    const unsigned char lo = upper(pair[1]);
    const int value = 16 * digits.value[hi] + digits.value[lo];
    if (value >= 0 && value <= 255) {
      char line[16];
      line[0] = static_cast<char>(hi);
      line[1] = static_cast<char>(lo);
      std::memcpy(line + 2, lines.number[value], static_cast<size_t>(lines.length[value]));
      const size_t length = static_cast<size_t>(2 + lines.length[value]);
      std::memcpy(gathered + used, line, length);
      used += length;
      if (used >= 3 * 1024) {
        writeAll(STDOUT_FILENO, gathered, used);
        used = 0;
      }
      const unsigned char byte = static_cast<unsigned char>(value);
      if (::pwrite(out, &byte, 1, writePos) != 1) {
        std::perror("pwrite");
        return 1;
      }
      ++writePos;
    }
    readPos += 2;
  } while (!atEnd);
  writeAll(STDOUT_FILENO, gathered, used);
  // Like the tool, an older and longer output file loses its tail.
  if (::ftruncate(out, writePos) != 0) {
    std::perror("ftruncate");
    return 1;
  }
  return ::close(in) == 0 && ::close(out) == 0 ? 0 : 1;
}
