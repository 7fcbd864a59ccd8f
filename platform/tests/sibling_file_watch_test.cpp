#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/sibling_library.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

// A new file, never written over in place, as libraries are installed.
void Install(const fs::path& at, const char* content) {
  const fs::path next = at.parent_path() / "next.tmp";
  std::ofstream(next) << content;
  fs::rename(next, at);
}

// What a caller that keeps a library bound must see at its next call: the
// file installed, replaced, written over in place, removed, its folder
// created after the first look, and a file reached through a symbolic link
// replaced or written over in another folder; and nothing while the file
// stays as it was.
void ExpectEveryChangeSeen(platform::SiblingFileWatch& watch, const fs::path& base) {
  auto changed = [&](const fs::path& folder, const char* name,
                     platform::SiblingFileWatch::Seen& seen) {
    return watch.Changed(folder, folder / name, seen);
  };

  platform::SiblingFileWatch::Seen lib;
  const fs::path later = base / "later";
  EXPECT_TRUE(changed(later, "libx.so", lib));  // the first look
  EXPECT_FALSE(lib.id.present);
  EXPECT_FALSE(changed(later, "libx.so", lib));
  fs::create_directory(later);
  EXPECT_FALSE(changed(later, "libx.so", lib));  // an empty folder: still no file
  Install(later / "libx.so", "one");
  EXPECT_TRUE(changed(later, "libx.so", lib));
  EXPECT_TRUE(lib.id.present);
  EXPECT_FALSE(changed(later, "libx.so", lib));
  EXPECT_FALSE(changed(later, "libx.so", lib));
  Install(later / "libx.so", "two");
  EXPECT_TRUE(changed(later, "libx.so", lib));
  std::ofstream(later / "libx.so", std::ios::app) << "written over in place";
  EXPECT_TRUE(changed(later, "libx.so", lib));
  EXPECT_FALSE(changed(later, "libx.so", lib));
  fs::remove(later / "libx.so");
  EXPECT_TRUE(changed(later, "libx.so", lib));
  EXPECT_FALSE(lib.id.present);

  // Another path's changes leave a quiet one as it was.
  platform::SiblingFileWatch::Seen linked;
  const fs::path real = base / "real", links = base / "links";
  fs::create_directory(real);
  fs::create_directory(links);
  Install(real / "lib.so", "one");
  fs::create_symlink(real / "lib.so", links / "liby.so");
  EXPECT_TRUE(changed(links, "liby.so", linked));
  EXPECT_FALSE(changed(links, "liby.so", linked));
  Install(real / "lib.so", "three");
  EXPECT_TRUE(changed(links, "liby.so", linked));
  std::ofstream(real / "lib.so", std::ios::app) << "written over in place";
  EXPECT_TRUE(changed(links, "liby.so", linked));
  EXPECT_FALSE(changed(later, "libx.so", lib));
  EXPECT_FALSE(changed(links, "liby.so", linked));
}

TEST(SiblingFileWatch, EveryChangeIsSeenAtTheNextLook) {
  const testkit::TempDir temp("sibling_watch_");
  platform::SiblingFileWatch watch;
  ExpectEveryChangeSeen(watch, temp.Path());
}

// The thread that made the watch learns of events its own way; another
// thread, even after that one has ended, must see the same.
TEST(SiblingFileWatch, ThreadsOtherThanTheMakersSeeEveryChange) {
  const testkit::TempDir temp("sibling_watch_");
  std::unique_ptr<platform::SiblingFileWatch> watch;
  std::thread([&] { watch = std::make_unique<platform::SiblingFileWatch>(); }).join();
  std::thread([&] { ExpectEveryChangeSeen(*watch, temp.Path()); }).join();
  const fs::path again = fs::path(temp.Path()) / "again";
  fs::create_directory(again);
  ExpectEveryChangeSeen(*watch, again);
}

// A forked child inherits the parent's watch: a change the parent has
// already taken in must still be news to the child, and what the child
// takes in must not be lost to the parent.
TEST(SiblingFileWatch, AForkedChildAndItsParentEachSeeEveryChange) {
  const testkit::TempDir temp("sibling_watch_");
  const fs::path folder = temp.Path();
  platform::SiblingFileWatch watch;
  platform::SiblingFileWatch::Seen lib;
  Install(folder / "libx.so", "one");
  ASSERT_TRUE(watch.Changed(folder, folder / "libx.so", lib));
  ASSERT_FALSE(watch.Changed(folder, folder / "libx.so", lib));

  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c = 0;
    int code = read(go[0], &c, 1) == 1 ? 0 : 10;
    if (!watch.Changed(folder, folder / "libx.so", lib)) code |= 1;
    if (watch.Changed(folder, folder / "libx.so", lib)) code |= 2;
    Install(folder / "libx.so", "three");
    if (!watch.Changed(folder, folder / "libx.so", lib)) code |= 4;
    _exit(code);
  }
  Install(folder / "libx.so", "two");
  EXPECT_TRUE(watch.Changed(folder, folder / "libx.so", lib));
  EXPECT_FALSE(watch.Changed(folder, folder / "libx.so", lib));
  ASSERT_EQ(write(go[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(go[0]);
  close(go[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the parent's change was missed, 2: a change was "
                                       "seen twice, 4: the child's own change was missed";
  EXPECT_TRUE(watch.Changed(folder, folder / "libx.so", lib));  // the child's install
  EXPECT_FALSE(watch.Changed(folder, folder / "libx.so", lib));
}

}  // namespace
