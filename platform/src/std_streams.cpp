#include "platform/std_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {
int g_closed = 0;
bool g_done = false;
}  // namespace

int OpenStandardStreams() {
  if (g_done) return g_closed;
  int closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed |= 1 << fd;
    // The lowest free number is fd itself, as the lower ones are open.
    int got;
    do got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    while (got < 0 && errno == EINTR);
    if (got >= 0 && got != fd) {
      dup2(got, fd);
      close(got);
    }
    // Without /dev/null the descriptor stays closed: there is nothing safer
    // to put there, and the program goes on as it would have.
  }
  g_closed = closed;
  g_done = true;
  return closed;
}

int ClosedStandardStreams() {
  return g_closed;
}

}  // namespace platform
