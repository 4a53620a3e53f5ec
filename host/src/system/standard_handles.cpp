#include "standard_handles.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace host {

void openClosedStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is taken, and every lower one is open by now: this is fd itself.
    // Without /dev/null the handle stays closed, and a later open may take its number.
    (void)::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  }
}

bool isConsole(int fd) {
  if (::isatty(fd) == 0) return false;
  const pid_t session = ::tcgetsid(fd);
  return session != -1 && session == ::getsid(0);
}

}  // namespace host
