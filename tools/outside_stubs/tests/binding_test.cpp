// Binding of outside libraries by the family's libraries: only from the
// library's own folder, a missing one skipped, and each library's exports
// bound to itself.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using BindFn = int (*)(const char*, char*, int);
using TextFn = const char* (*)();

struct Lib {
  explicit Lib(const char* name, int flags = RTLD_NOW | RTLD_LOCAL)
      : h(dlopen((std::string(STUB_DIR) + "/libfamtest_" + name + ".so").c_str(), flags)) {}
  ~Lib() {
    if (h) dlclose(h);
  }
  template <class T>
  T fn(const char* n) const {
    return reinterpret_cast<T>(dlsym(h, n));
  }
  void* h;
};

TEST(OutsideBinding, OnlyTheOwnFolder) {
  // The decoy folder is on LD_LIBRARY_PATH and becomes the current folder.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(DECOY_DIR), 0);
  Lib a("A");
  ASSERT_NE(a.h, nullptr) << dlerror();
  auto bind = a.fn<BindFn>("BindAndPrint");
  ASSERT_NE(bind, nullptr);
  char out[256];
  const std::string journal = std::string(cwd) + "/outside_binding.journal";
  std::remove(journal.c_str());
  setenv("TOVAN_OUTSIDE_JOURNAL", journal.c_str(), 1);
  ASSERT_GT(bind("Stratalink", out, sizeof out), 0);
  unsetenv("TOVAN_OUTSIDE_JOURNAL");
  EXPECT_EQ(std::string(out), "Stratalink NAS 0 of 2 octets\n");
  // The stub journals the call; a "fail" setting answers without text.
  std::ifstream j(journal);
  std::string line;
  std::getline(j, line);
  EXPECT_EQ(line, "Stratalink PrintNASMessage 0 2 0741");
  std::remove(journal.c_str());
  setenv("TOVAN_OUTSIDE_MODE_Stratalink", "fail", 1);
  EXPECT_EQ(bind("Stratalink", out, sizeof out), 0);
  unsetenv("TOVAN_OUTSIDE_MODE_Stratalink");
  // Present only in the decoy folder: missing, the step is skipped.
  EXPECT_EQ(bind("OnlyInDecoy", out, sizeof out), -1);
  EXPECT_EQ(bind("NoSuchLibrary", out, sizeof out), -1);
  EXPECT_EQ(bind("../decoy/Stratalink", out, sizeof out), -1);
  EXPECT_EQ(chdir(cwd), 0);
}

TEST(OutsideBinding, EachLibraryAnswersItsOwnCall) {
  Lib a("A", RTLD_NOW | RTLD_GLOBAL);
  Lib b("B");
  ASSERT_NE(a.h, nullptr);
  ASSERT_NE(b.h, nullptr);
  EXPECT_STREQ(b.fn<TextFn>("CallOwnSigvane")(), "library B");
  EXPECT_STREQ(a.fn<TextFn>("CallOwnSigvane")(), "library A");
}

}  // namespace
