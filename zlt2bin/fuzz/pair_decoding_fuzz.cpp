// Fuzz target: arbitrary bytes as NAME.zlt, decoded by the same calls in the same order as the
// program's decoding loop (positioned reads of 2 bytes, upper-casing, the digit rule, a
// positioned write of 1 byte for every value in 0..255) between two in-memory files.
//
// The bytes written must equal a plain reference: the input paired by position (bytes 1 and
// 2, 3 and 4, ...), a lone last byte paired with 0x00, one more empty read after an even
// input, each digit worth its byte less 55 above 64 and less 48 otherwise, and the k-th value in 0..255
// at byte k of the output with no gap. Every pair must decode within -816..3400.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files.h"
#include "pair_decoding.h"

using namespace zlt2bin;

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// The digit value of a byte as read, before upper-casing, range by range.
int referenceDigit(unsigned char b) {
  if (b >= 'a' && b <= 'z') return b - 'a' + 10;  // through upper-casing
  if (b >= 'A' && b <= 'Z') return b - 'A' + 10;
  if (b <= 64) return static_cast<int>(b) - '0';  // 0x00 is -48, ':' .. '@' are 10 .. 16
  return static_cast<int>(b) - 55;                // '[' .. 0x60 are 36 .. 41, 0x7B up 68 up
}

std::string reference(const std::uint8_t* data, std::size_t size) {
  std::string out;
  for (std::size_t at = 0;; at += 2) {
    const std::size_t got = at >= size ? 0 : (size - at >= 2 ? 2 : 1);
    const unsigned char hi = got >= 1 ? data[at] : 0;
    const unsigned char lo = got >= 2 ? data[at + 1] : 0;
    const int value = 16 * referenceDigit(hi) + referenceDigit(lo);
    if (value >= 0 && value <= 255) out += static_cast<char>(value);
    if (got < 2) return out;
  }
}

int memoryFile(const char* name) {
  const int fd = ::memfd_create(name, 0);
  if (fd < 0) fail("memfd_create");
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int input = memoryFile("zlt");
  static const int output = memoryFile("bin");
  if (::ftruncate(input, 0) != 0 || ::ftruncate(output, 0) != 0) fail("ftruncate");
  if (size > 0 && ::pwrite(input, data, size, 0) != static_cast<ssize_t>(size)) fail("pwrite");

  // The loop, as the program runs it.
  std::int64_t readPos = 1;
  std::int64_t writePos = 0;
  bool atEnd = false;
  do {
    unsigned char pair[2] = {0xEE, 0xEE};  // readPairAt must set what it does not read
    const ssize_t got = readPairAt(input, pair, readPos - 1);
    if (got < 0) fail("read failed");
    atEnd = got < 2;
    const std::size_t at = static_cast<std::size_t>(readPos - 1);
    for (std::size_t i = 0; i < 2; ++i) {
      const unsigned char expected = at + i < size ? data[at + i] : 0x00;
      if (pair[i] != expected) fail("the pair read is not the bytes at its position, NUL-filled");
    }
    const unsigned char hiChar = upperCase(pair[0]);
    const unsigned char loChar = upperCase(pair[1]);
    for (std::size_t i = 0; i < 2; ++i) {
      const unsigned char before = pair[i];
      const unsigned char after = i == 0 ? hiChar : loChar;
      const bool lower = before >= 'a' && before <= 'z';
      if (after != (lower ? before - 32 : before)) fail("upper-casing changed more than a..z");
    }
    const int value = decodePair(hiChar, loChar);
    if (value < -816 || value > 3400) fail("decodePair outside -816..3400");
    if (value >= 0 && value <= 255) {
      ++writePos;
      if (writeByteAt(output, static_cast<unsigned char>(value), writePos - 1) != 0) fail("write failed");
    }
    readPos += 2;
  } while (!atEnd);

  const std::string expected = reference(data, size);
  if (static_cast<std::size_t>(writePos) != expected.size()) fail("number of bytes written differs");
  const off_t length = ::lseek(output, 0, SEEK_END);
  if (length != writePos) fail("the output is not exactly the bytes written, without gaps");
  std::string written(static_cast<std::size_t>(length), '\0');
  if (length > 0 && ::pread(output, written.data(), written.size(), 0) != length) fail("pread");
  if (written != expected) fail("the bytes written differ from the reference");
  return 0;
}
