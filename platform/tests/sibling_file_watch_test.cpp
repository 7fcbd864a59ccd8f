#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
// file installed, replaced, removed, its folder created after the first
// look, and a file reached through a symbolic link replaced in another
// folder; and nothing while the file stays as it was.
TEST(SiblingFileWatch, EveryChangeIsSeenAtTheNextLook) {
  const testkit::TempDir temp("sibling_watch_");
  const fs::path base = temp.Path();
  platform::SiblingFileWatch watch;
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
  EXPECT_FALSE(changed(later, "libx.so", lib));
  EXPECT_FALSE(changed(links, "liby.so", linked));
}

}  // namespace
