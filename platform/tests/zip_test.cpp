/*
 * Runs ZipWriter against real files in a temporary directory and reads the archives back through
 * libzip. The tests call Create first, then AddFile for their inputs, and look at the archive only
 * after Close or after the writer is gone. The fixture writes the input files and turns a finished
 * archive into a map of names and contents to compare.
 */
#include "platform/zip.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

class Zip : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = temp_.Path(); }
  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  // Name -> content of every entry.
  static std::map<std::string, std::string> ReadBack(const fs::path& path) {
    // An archive that cannot be opened gives the same empty map as one without entries, so the
    // tests assert the entry count before they look at contents.
    std::map<std::string, std::string> out;
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (z == nullptr) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
      zip_stat_t st;
      zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
      // The buffer starts as zeros at the entry's full size, so a short read shows up as a content
      // mismatch.
      std::string data(st.size, '\0');
      zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
      zip_fread(f, data.data(), st.size);
      zip_fclose(f);
      out[st.name] = data;
    }
    zip_close(z);
    return out;
  }
  testkit::TempDir temp_{"zip_test_"};
  fs::path dir_;
};

TEST_F(Zip, HoldsEachFileUnderItsName) {
  const auto a = Write("a.xlsx", std::string(100000, 'x'));
  const auto b = Write("b.xml", "<b/>");
  platform::ZipWriter w;
  std::string error;
  ASSERT_TRUE(w.Create((dir_ / "out.zip").string(), &error)) << error;
  EXPECT_TRUE(w.AddFile(a.string(), "a.xlsx", &error)) << error;
  // The stored name comes from the second argument, not from the path: b.xml goes in as
  // renamed.xml.
  EXPECT_TRUE(w.AddFile(b.string(), "renamed.xml", &error)) << error;
  ASSERT_TRUE(w.Close(&error)) << error;
  const auto entries = ReadBack(dir_ / "out.zip");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.at("a.xlsx"), std::string(100000, 'x'));
  EXPECT_EQ(entries.at("renamed.xml"), "<b/>");
}

TEST_F(Zip, BadFilesFailAloneAndTheRestIsKept) {
  const auto a = Write("a.txt", "A");
  platform::ZipWriter w;
  ASSERT_TRUE(w.Create((dir_ / "out.zip").string()));
  std::string error;
  EXPECT_FALSE(w.AddFile((dir_ / "missing.txt").string(), "missing.txt", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(w.AddFile(dir_.string(), "folder", &error));  // not a regular file
  EXPECT_TRUE(w.AddFile(a.string(), "a.txt"));
  // The refused duplicate must not add a second entry or spoil the first; the count of 1 below
  // depends on it.
  EXPECT_FALSE(w.AddFile(a.string(), "a.txt", &error));  // name taken
  // The file is read as it was when added, even if it goes meanwhile.
  fs::remove(a);
  ASSERT_TRUE(w.Close(&error)) << error;
  const auto entries = ReadBack(dir_ / "out.zip");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.at("a.txt"), "A");
}

TEST_F(Zip, EmptyArchiveIsStillWritten) {
  platform::ZipWriter w;
  ASSERT_TRUE(w.Create((dir_ / "empty.zip").string()));
  ASSERT_TRUE(w.Close());
  ASSERT_TRUE(fs::exists(dir_ / "empty.zip"));
  // A zip without entries is just its end-of-central-directory record, which takes 22 bytes when
  // it has no comment.
  EXPECT_EQ(fs::file_size(dir_ / "empty.zip"), 22u);
  int err = 0;
  zip_t* z = zip_open((dir_ / "empty.zip").c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(zip_get_num_entries(z, 0), 0);
  zip_close(z);
}

TEST_F(Zip, UnclosedArchiveLeavesNothingAndBadPathFails) {
  {
    // The inner scope destroys the writer without a Close, which must leave no archive behind.
    platform::ZipWriter w;
    ASSERT_TRUE(w.Create((dir_ / "dropped.zip").string()));
    EXPECT_TRUE(w.AddFile(Write("a", "A").string(), "a"));
  }
  EXPECT_FALSE(fs::exists(dir_ / "dropped.zip"));
  platform::ZipWriter w;
  std::string error;
  // Either call may be the one to report the missing directory; Close runs only if Create
  // succeeded.
  EXPECT_TRUE(!w.Create((dir_ / "no" / "such" / "x.zip").string(), &error) || !w.Close(&error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
