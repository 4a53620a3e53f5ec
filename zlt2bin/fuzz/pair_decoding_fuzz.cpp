// Fuzz target: arbitrary bytes as NAME.zlt, decoded by the program's own loop (decodePairs) with
// its own positioned reads of 2 bytes and writes of 1 byte, between two in-memory files.
//
// The bytes written must equal a plain reference: the input paired by position (bytes 1 and
// 2, 3 and 4, ...), a lone last byte paired with 0x00, one more empty read after an even
// input, each digit worth its byte less 55 above 64 and less 48 otherwise, and the k-th value in 0..255
// at byte k of the output with no gap. Every pair must decode within -816..3400.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "decoding_run.h"
#include "files.h"
#include "property_broken.h"

using namespace zlt2bin;

namespace {

using host::testing::fail;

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

  // The program's own loop, between the program's own positioned reads and writes.
  std::int64_t bytesPut = 0;
  const auto readPair = [&](std::int64_t offset, unsigned char(&pair)[2]) {
    pair[0] = pair[1] = 0xEE;  // readPairAt must set what it does not read
    const PairRead read = readPairAt(input, pair, offset);
    if (read.error != 0) fail("read failed");
    const auto at = static_cast<std::size_t>(offset);
    for (std::size_t i = 0; i < 2; ++i) {
      const unsigned char expected = at + i < size ? data[at + i] : 0x00;
      if (pair[i] != expected) fail("the pair read is not the bytes at its position, NUL-filled");
    }
    for (std::size_t i = 0; i < 2; ++i) {
      const unsigned char before = pair[i];
      const bool lower = before >= 'a' && before <= 'z';
      if (upperCase(before) != (lower ? before - 32 : before)) fail("upper-casing changed more than a..z");
    }
    if (int value = decodePair(upperCase(pair[0]), upperCase(pair[1])); value < -816 || value > 3400)
      fail("decodePair outside -816..3400");
    return read;
  };
  const auto putByte = [&](unsigned char, unsigned char, unsigned char value, std::int64_t offset) {
    if (offset != bytesPut) fail("a byte placed out of order");
    ++bytesPut;
    return writeByteAt(output, value, offset);
  };
  if (decodePairs(readPair, putByte).failed != DecodingOutcome::Failed::Nothing) fail("write failed");

  const std::string expected = reference(data, size);
  if (static_cast<std::size_t>(bytesPut) != expected.size()) fail("number of bytes written differs");
  const off_t length = ::lseek(output, 0, SEEK_END);
  if (length != bytesPut) fail("the output is not exactly the bytes written, without gaps");
  std::string written(static_cast<std::size_t>(length), '\0');
  if (length > 0 && ::pread(output, written.data(), written.size(), 0) != length) fail("pread");
  if (written != expected) fail("the bytes written differ from the reference");
  return 0;
}
