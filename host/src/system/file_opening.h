// Opening a run's files, the same for both tools: the name is found without regard to case, and
// an output is claimed before a byte of it changes (refused when it is the input, locked against
// another run). Each tool opens the found name in its own way and names its own steps.
#pragma once

#include <sys/stat.h>

#include <string_view>
#include <utility>

#include "file_descriptor.h"
#include "name_lookup.h"

namespace host {

// What opening one of a run's files gives: the file, or the errno of the step that failed.
// Step is the tool's own FileStep.
template <typename Step>
struct OpenResult {
  FileDescriptor file;
  int error = 0;                  // errno when the file could not be opened
  Step step{};                    // the step whose failure error is
  bool directoryMissing = false;  // the look-up found a directory of the path missing
};

// The status of an open file: 0 or errno.
int statusOf(int fd, struct stat& status);

bool sameFile(const struct stat& left, const struct stat& right);

// Whether file is the regular file that standard output writes into.
bool isStandardOutput(const struct stat& file);

// Finds name without regard to case (resolveIgnoringCase) and hands the path found to open,
// which opens it in the tool's way and returns its OpenResult<Step>. A look-up that could not be
// made fails at step with its errno, and nothing is opened: the file may exist in another
// spelling.
template <typename Step, typename Open>
OpenResult<Step> openFound(std::string_view name, Step step, Open&& open) {
  const ResolvedPath resolved = resolveIgnoringCase(name);
  OpenResult<Step> result;
  if (resolved.error != 0) {
    result.error = resolved.error;
    result.step = step;
  } else {
    result = std::forward<Open>(open)(resolved.path);
  }
  result.directoryMissing = resolved.directoryMissing;
  return result;
}

// Whether the regular file that standard output writes into is refused as an output too.
enum class StandardOutput { Allowed, Refused };

// Claims an opened output before a byte of it changes: refused (EACCES) when it is the file that
// input is open on, or (StandardOutput::Refused) the regular file standard output writes into.
// A regular file is then locked (FileDescriptor::lockExclusively) for as long as output stays
// open, so another run on the same name is refused (EAGAIN) before it changes anything; devices
// and pipes are shared by nature and not locked. status receives the output's status. Returns 0
// or errno.
int claimOutput(const FileDescriptor& output, const FileDescriptor& input, StandardOutput standardOutput,
                struct stat& status);

// The one output opening: openFound, then claimOutput. A claim that fails closes the file and
// fails at step.
template <typename Step, typename Open>
OpenResult<Step> openOutput(std::string_view name, const FileDescriptor& input, Step step,
                            StandardOutput standardOutput, struct stat& status, Open&& open) {
  OpenResult<Step> result = openFound(name, step, std::forward<Open>(open));
  if (result.error != 0) return result;
  result.error = claimOutput(result.file, input, standardOutput, status);
  if (result.error != 0) {
    result.file = FileDescriptor();
    result.step = step;
  }
  return result;
}

}  // namespace host
