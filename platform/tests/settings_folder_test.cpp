#include "platform/settings_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "testkit/testkit.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `body` in a child as an ordinary user (nobody, when the test is root:
// root may write anywhere, so no folder would be the user's). The child's
// status: `body`'s result, 77 when no ordinary user can be had.
int AsOrdinaryUser(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// An installed program (a folder the user cannot write, holding default
// option files) and a home of the user's.
class SettingsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = dir_.Path() + "/program";
    home_ = dir_.Path() + "/home";
    ::mkdir(program_.c_str(), 0755);
    ::mkdir((program_ + "/Settings").c_str(), 0755);
    ::mkdir(home_.c_str(), 0777);
    std::ofstream(program_ + "/Settings/velkParsing.xml") << "installed";
    ::chmod(dir_.Path().c_str(), 0755);
    ::chmod(home_.c_str(), 0777);
    ::chmod((program_ + "/Settings").c_str(), 0555);
    ::chmod(program_.c_str(), 0555);
    for (const char* v : {"HOME", "TOVAN_CONFIG_DIR", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(v);
      saved_.emplace_back(v, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("TOVAN_CONFIG_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    ::chmod(program_.c_str(), 0755);
    ::chmod((program_ + "/Settings").c_str(), 0755);
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  testkit::TempDir dir_{"settings_folder_test_"};
  std::string program_, home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Installed, the options are the user's, with the installed files as the
// defaults of a first start; a copied program folder keeps its own.
TEST_F(SettingsFolderTest, InstalledTheOptionsAreTheUsers) {
  const std::string user = home_ + "/.config/tovan/Settings";
  const int status = AsOrdinaryUser([&] {
    // A copy that waits on a named pipe ends here.
    ::alarm(30);
    std::string error = "stale";
    int failed = 0;
    // Whatever stands where a copy might put its temporary file is left
    // alone: a pipe is not waited on, a link to a file of the user's is not
    // written through.
    const std::string pipe = user + "/velkParsing.xml.tmp" + std::to_string(::getpid());
    const std::string link = pipe + "-0";
    const std::string mine = home_ + "/mine";
    std::ofstream(mine) << "mine";
    if (!platform::paths::MakeFolders(user) || ::mkfifo(pipe.c_str(), 0600) != 0 ||
        ::link(mine.c_str(), link.c_str()) != 0) {
      return 101;
    }
    if (platform::SettingsFolder(program_, &error) != user || !error.empty()) failed |= 1;
    if (ReadAll(user + "/velkParsing.xml") != "installed") failed |= 2;
    struct stat st {};
    if (ReadAll(mine) != "mine" || ::lstat(pipe.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
      failed |= 64;
    // A change of the user's is not undone by the defaults.
    std::ofstream(user + "/velkParsing.xml") << "mine";
    platform::SettingsFolder(program_);
    if (ReadAll(user + "/velkParsing.xml") != "mine") failed |= 4;
    if (platform::DataFolder(program_) != home_ + "/Tovan") failed |= 8;
    const std::string copied = home_ + "/copy";
    ::mkdir(copied.c_str(), 0755);
    if (platform::SettingsFolder(copied) != copied + "/Settings") failed |= 16;
    if (platform::DataFolder(copied) != copied) failed |= 32;
    return failed;
  });
  if (status == 77) GTEST_SKIP() << "cannot become an ordinary user here";
  EXPECT_EQ(status, 0) << "1 not the user's folder, 2 no default, 4 the change undone, "
                          "8 the data folder, 16 or 32 a copied program's folders, 64 what "
                          "stood at a temporary name was touched";
}

// A relative XDG_CONFIG_HOME is no configuration folder (it would put the
// options under whatever folder the program was started in), and a folder
// that cannot be made is said with its true reason.
TEST_F(SettingsFolderTest, WhereTheUsersFolderComesFromAndWhyItCannotBeMade) {
  const std::string locked = dir_.Path() + "/locked";
  ::mkdir(locked.c_str(), 0555);
  ::chmod(locked.c_str(), 0555);
  const int status = AsOrdinaryUser([&] {
    int failed = 0;
    if (::chdir(home_.c_str()) != 0) return 100;
    ::setenv("XDG_CONFIG_HOME", "conf", 1);
    if (platform::SettingsFolder(program_) != home_ + "/.config/tovan/Settings") failed |= 1;
    struct stat st {};
    if (::stat((home_ + "/conf").c_str(), &st) == 0) failed |= 2;
    ::setenv("XDG_CONFIG_HOME", (locked + "/conf").c_str(), 1);
    std::string error;
    if (platform::SettingsFolder(program_, &error) != locked + "/conf/tovan/Settings") failed |= 4;
    if (error != locked + "/conf: Permission denied") failed |= 8;
    ::setenv("TOVAN_CONFIG_DIR", (program_ + "/Settings/velkParsing.xml/x").c_str(), 1);
    platform::SettingsFolder(program_, &error);
    if (error != program_ + "/Settings/velkParsing.xml/x: Not a directory") failed |= 16;
    return failed;
  });
  if (status == 77) GTEST_SKIP() << "cannot become an ordinary user here";
  EXPECT_EQ(status, 0) << "1 or 2 a relative XDG_CONFIG_HOME used, 4 the folder, 8 or 16 the "
                          "reason";
}

}  // namespace
