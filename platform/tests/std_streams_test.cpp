/*
 * Checks that OpenStandardStreams fills closed standard descriptors with /dev/null and leaves open
 * ones alone. Each check runs in a forked child, so the test's own streams survive. In the masks
 * bit n stands for descriptor n: 7 is all three, 4 standard error.
 */
#include "platform/std_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `body` in a child whose descriptors named by `close_mask` are closed
// before it starts; the child's exit status is the body's answer.
int InChild(int close_mask, int (*body)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (int fd = 0; fd <= 2; ++fd)
      if (close_mask & (1 << fd)) close(fd);
    // _exit skips exit handlers and does not flush stdio buffers copied from the parent.
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool IsDevNull(int fd) {
  struct stat a {
  }, b{};
  // The device number identifies /dev/null whatever path the descriptor was opened by.
  return fstat(fd, &a) == 0 && stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) &&
         a.st_rdev == b.st_rdev;
}

TEST(StdStreams, ClosedStreamsGoToDevNullAndNewFilesGetHigherNumbers) {
  EXPECT_EQ(0, InChild(7, [] {
              if (platform::OpenStandardStreams() != 7) return 1;
              if (platform::ClosedStandardStreams() != 7) return 2;
              for (int fd = 0; fd <= 2; ++fd)
                if (!IsDevNull(fd)) return 3 + fd;
              // open returns the lowest free number, so anything above 2 proves that 0 to 2 are
              // occupied.
              const int f = open("/dev/null", O_RDONLY);
              return f > 2 ? 0 : 10;
            }));
}

TEST(StdStreams, OpenStreamsAreLeftAlone) {
  EXPECT_EQ(0, InChild(4, [] {  // standard error only
              struct stat before {
              }, after{};
              if (fstat(1, &before) != 0) return 1;
              if (platform::OpenStandardStreams() != 4) return 2;
              if (fstat(1, &after) != 0 || after.st_ino != before.st_ino) return 3;
              return IsDevNull(2) ? 0 : 4;
            }));
  EXPECT_EQ(0, InChild(0, [] { return platform::OpenStandardStreams(); }));
}

}  // namespace
