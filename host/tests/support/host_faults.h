// For tests that meet the programs with a host that does not answer as it usually does: faults
// injected by strace, a user who may not list a directory, a lock another run or program holds,
// memory that runs out, reads cut short (halved_reads.cpp, preloaded).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "polling.h"
#include "text_search.h"

namespace host::testing {

// Whether this build runs under the address sanitizer, which reserves far more address space
// than any limit a test of running out of memory sets.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool underAddressSanitizer = true;
#else
inline constexpr bool underAddressSanitizer = false;
#endif
#else
inline constexpr bool underAddressSanitizer = false;
#endif

// The shared library that halves every read of the program it is preloaded into.
inline constexpr const char* halvedReadsLibrary = HALVED_READS_LIBRARY;

// An ASAN_OPTIONS setting for env(1): the options in force (a sanitizer build's test run sets
// them) with more behind them.
inline std::string sanitizerOptionsWith(const std::string& more) {
  const char* const inForce = std::getenv("ASAN_OPTIONS");
  return "ASAN_OPTIONS=" + (inForce != nullptr ? std::string(inForce) + ":" : std::string()) + more;
}

// The words that start a program with it preloaded, by env(1). A sanitizer runtime would
// otherwise insist on being loaded first.
inline std::vector<std::string> withHalvedReads() {
  return {"env", std::string("LD_PRELOAD=") + halvedReadsLibrary, sanitizerOptionsWith("verify_asan_link_order=0")};
}

inline bool straceWorks() {
  return std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

// The words that start a program under strace with one injection (strace's -e inject=...),
// limited to the system calls that touch one of paths when there are any; env(1) comes first.
inline std::vector<std::string> straceInjecting(const std::string& injection, const std::vector<std::string>& paths) {
  // The leak checker of a sanitizer build cannot work under a tracer.
  std::vector<std::string> words{"env", sanitizerOptionsWith("detect_leaks=0"), "strace", "-qq", "-o", "/dev/null"};
  for (const std::string& path : paths) words.insert(words.end(), {"-P", path});
  words.insert(words.end(), {"-e", "inject=" + injection});
  return words;
}

inline std::vector<std::string> straceInjecting(const std::string& injection, const std::string& path = {}) {
  return straceInjecting(injection, path.empty() ? std::vector<std::string>{} : std::vector<std::string>{path});
}

// The words that start a program under strace, writing to traceFile a line for each of the
// system calls named in calls (comma-separated) that touches one of paths.
inline std::vector<std::string> straceTracing(const std::string& traceFile, const std::string& calls,
                                              const std::vector<std::string>& paths) {
  std::vector<std::string> words{"env", sanitizerOptionsWith("detect_leaks=0"), "strace", "-qq", "-o", traceFile};
  for (const std::string& path : paths) words.insert(words.end(), {"-P", path});
  words.insert(words.end(), {"-e", "trace=" + calls});
  return words;
}

// One injection for each system call a trace of straceTracing shows, in its order:
// "NAME:FAULT:when=N", the calls of each name counted apart, so that the injection meets that
// one call in a run that makes the same calls.
inline std::vector<std::string> injectionAtEachCall(const std::string& trace, const std::string& fault) {
  std::vector<std::string> injections;
  std::vector<std::pair<std::string, int>> counts;
  for (const std::string& line : linesOf(trace)) {
    const std::size_t open = line.find('(');
    if (open == std::string::npos || open == 0) continue;
    const std::string name = line.substr(0, open);
    auto known = counts.begin();
    while (known != counts.end() && known->first != name) ++known;
    if (known == counts.end()) known = counts.insert(counts.end(), {name, 0});
    injections.push_back(name + ":" + fault + ":when=" + std::to_string(++known->second));
  }
  return injections;
}

// As root, mode bits do not stop a user: the program is then started as nobody, for whom they
// do. The words that start it so (empty when the tests do not run as root).
inline std::vector<std::string> asAnOrdinaryUser() {
  if (::geteuid() != 0) return {};
  return {"setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups"};
}

// A directory where that user may create and open names but not list them (a drop box): 0733
// for nobody, who is one of the others; the owner's own bits when the tests run as that owner.
inline mode_t searchOnlyMode() {
  return ::geteuid() == 0 ? 0733 : 0333;
}

// The kinds of the locks that /proc/locks shows on the file, in its order: "FLOCK" (a BSD
// lock, flock), "POSIX" (a record lock of a process, lockf or fcntl F_SETLK), "OFDLCK" (a
// record lock of an open file description). Waiters are left out.
inline std::vector<std::string> locksOn(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(status.st_dev), ::minor(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  std::vector<std::string> kinds;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, id;
    fields >> number >> kind >> mode >> access >> pid >> id;
    if (kind != "->" && id == file) kinds.push_back(kind);
  }
  return kinds;
}

// Whether someone (the test itself holds none) holds a lock of any kind on the file.
inline bool lockedByAnother(const std::string& path) {
  return !locksOn(path).empty();
}

// Another program that holds a lock on the file, as a user's would, for as long as the object
// lives: flock(1), which takes a BSD lock, or one that took a record lock with lockf(3) first.
enum class LockKind { Bsd, Record };

class LockHolder {
 public:
  LockHolder(const std::string& path, LockKind kind) : path_(path), kind_(kind) {
    Pipe input = makePipe();
    ChildSetup setup;
    setup.standardInput = ChildHandle::onto(input.readEnd.get());
    if (kind == LockKind::Bsd) {
      setup.argv = {"flock", "--exclusive", path, "cat"};
    } else {
      setup.argv = {"cat"};
      setup.beforeExec = [file = path] {
        // Without O_CLOEXEC: the lock is the process's and stays with it through exec.
        const int fd = ::open(file.c_str(), O_WRONLY);
        if (fd < 0 || ::lockf(fd, F_TLOCK, 0) != 0) ::_exit(126);
      };
    }
    pid_ = startChild(setup);
    input_ = std::move(input.writeEnd);
  }
  ~LockHolder() {
    (void)input_.close();  // cat ends at the end of its input, and with it the lock
    (void)waitForChild(pid_);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Waits until /proc/locks shows the lock of its kind.
  bool holds() const {
    const std::string kind = kind_ == LockKind::Bsd ? "FLOCK" : "POSIX";
    return pollUntil([&] {
      const std::vector<std::string> kinds = locksOn(path_);
      return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    });
  }

 private:
  std::string path_;
  LockKind kind_;
  pid_t pid_ = -1;
  FileDescriptor input_;
};

// The smallest address-space limit, in KiB and a multiple of stepKiB, under which completes()
// holds, searched by halving between 0 and 1 GiB. A run that cannot even start fails it.
inline long smallestLimitThatCompletes(const std::function<bool(long limitKiB)>& completes, long stepKiB) {
  long failing = 0;
  long working = 1024L * 1024;
  if (!completes(working)) return -1;
  while (working - failing > stepKiB) {
    const long middle = (failing + working) / 2 / stepKiB * stepKiB;
    if (middle <= failing) break;
    (completes(middle) ? working : failing) = middle;
  }
  return working;
}

// For a test that memory running out at any step of a run ends it with its report: the
// smallest limit under which completes() holds (as smallestLimitThatCompletes finds it, -1 when
// there is none), and the band of limits just below it, from one step under it bandKiB deep,
// where allocations of the run meet the limit one after another. Further down the dynamic
// loader itself gives up before the program runs.
struct LimitBand {
  long leastKiB = -1;
  std::vector<long> belowKiB;
};

inline LimitBand limitsJustBelowTheLeast(const std::function<bool(long limitKiB)>& completes, long stepKiB,
                                         long bandKiB) {
  LimitBand band;
  band.leastKiB = smallestLimitThatCompletes(completes, stepKiB);
  if (band.leastKiB <= 0) return band;
  for (long limitKiB = band.leastKiB - stepKiB; limitKiB > 0 && limitKiB >= band.leastKiB - bandKiB;
       limitKiB -= stepKiB)
    band.belowKiB.push_back(limitKiB);
  return band;
}

}  // namespace host::testing
