// The floor for timing zlt2bin: the tool's own file calls on the same files and nothing else.
// Per pair one pread of 2 bytes at the pair's position; per byte that decodes to 0..255 one
// pwrite of 1 byte at the next output position. The decoding is the tool's digit rule by table
// lookup; there is no prompt, no screen, no line editor and no listing.
//
// With --lines it also writes each byte's pair line to standard output, the lines gathered into
// writes of 64 KiB: the listing's own least cost, and the pair lines the bench checks the
// tool's standard output against. The bench script compiles this with g++ -O2 into its temp dir.
// Usage: zlt2bin_floor [--lines] INPUT OUTPUT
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

constexpr size_t gatherBytes = 64 * 1024;

}  // namespace

int main(int argc, char** argv) {
  const bool listing = argc == 4 && std::strcmp(argv[1], "--lines") == 0;
  if (argc != 3 && !listing) {
    std::fprintf(stderr, "usage: %s [--lines] INPUT OUTPUT\n", argv[0]);
    return 2;
  }
  const int in = ::open(argv[argc - 2], O_RDONLY | O_CLOEXEC);
  const int out = ::open(argv[argc - 1], O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (in < 0 || out < 0) {
    std::perror("open");
    return 1;
  }
  static const Digits digits;
  static const Lines lines;
  static char gathered[gatherBytes + 16];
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
      const unsigned char byte = static_cast<unsigned char>(value);
      if (::pwrite(out, &byte, 1, writePos) != 1) {
        std::perror("pwrite");
        return 1;
      }
      ++writePos;
      if (listing) {
        gathered[used] = static_cast<char>(hi);
        gathered[used + 1] = static_cast<char>(lo);
        std::memcpy(gathered + used + 2, lines.number[value], 8);
        used += static_cast<size_t>(2 + lines.length[value]);
        if (used >= gatherBytes) {
          writeAll(STDOUT_FILENO, gathered, used);
          used = 0;
        }
      }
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
