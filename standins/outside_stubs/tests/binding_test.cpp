// Binding of outside libraries by the family's libraries: only from the
// library's own folder, a missing one skipped, and each library's exports
// bound to itself.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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

// A binding is kept between calls while the library's file is unchanged;
// a library installed, replaced or removed between two calls is seen at the
// next one.
TEST(OutsideBinding, AReplacedOrRemovedLibraryIsSeenAtTheNextCall) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/outsideXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const fs::path stub = dir / "libStratalink.so";
  fs::copy_file(fs::path(STUB_DIR) / "libfamtest_A.so", dir / "libfamtest_A.so");
  void* h = dlopen((dir / "libfamtest_A.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  auto bind = reinterpret_cast<BindFn>(dlsym(h, "BindAndPrint"));
  ASSERT_NE(bind, nullptr);
  // A new file, never written over in place: a loaded library's pages are
  // mapped from it.
  auto install = [&](const fs::path& from) {
    fs::remove(stub);
    fs::copy_file(from, dir / "next.so");
    fs::rename(dir / "next.so", stub);
  };
  char out[256];
  EXPECT_EQ(bind("Stratalink", out, sizeof out), -1);
  install(fs::path(STUB_DIR) / "libStratalink.so");
  ASSERT_GT(bind("Stratalink", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), "Stratalink NAS 0 of 2 octets\n");
  ASSERT_GT(bind("Stratalink", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), "Stratalink NAS 0 of 2 octets\n");
  // Another build of the library, with Stratalink's contract.
  install(fs::path(DECOY_DIR) / "libStratalink.so");
  ASSERT_GT(bind("Stratalink", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), "decoy NAS 0 of 2 octets\n");
  fs::remove(stub);
  EXPECT_EQ(bind("Stratalink", out, sizeof out), -1);
  install(fs::path(STUB_DIR) / "libStratalink.so");
  ASSERT_GT(bind("Stratalink", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), "Stratalink NAS 0 of 2 octets\n");
  dlclose(h);
  fs::remove_all(dir);
}

}  // namespace
