#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/testkit.h"

namespace {

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.Path();
    path_ = temp_.File("a.ini");
  }
  void Put(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Get() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  testkit::TempDir temp_{"ini_test_"};
  std::string dir_, path_;
};

TEST_F(IniTest, ReadsWithProfileRules) {
  Put("; comment\r\n[Config]\r\n Key = value with = sign \r\nQ=\"quoted \"\r\nS='x'\r\n"
      "bare\r\nkey=second\r\n[config]\r\nkey=third\r\n[Other]\r\nk=o");
  EXPECT_EQ(platform::ini::Read(path_, "CONFIG", "KEY"), "value with = sign");
  EXPECT_EQ(platform::ini::Read(path_, "config", "q"), "quoted ");
  EXPECT_EQ(platform::ini::Read(path_, "config", "s"), "x");
  EXPECT_EQ(platform::ini::Read(path_, "config", "bare"), "");
  EXPECT_EQ(platform::ini::Read(path_, "other", "K"), "o");
  EXPECT_EQ(platform::ini::Read(path_, "other", "missing"), std::nullopt);
  EXPECT_EQ(platform::ini::Read(path_, "none", "k"), std::nullopt);
  EXPECT_EQ(platform::ini::Read(dir_ + "/absent.ini", "a", "b"), std::nullopt);
  EXPECT_EQ(platform::ini::GetString(path_, "none", "k", "dflt"), "dflt");
  EXPECT_EQ(platform::ini::SectionNames(path_), (std::vector<std::string>{"Config", "Other"}));
  EXPECT_EQ(platform::ini::KeyNames(path_, "CONFIG"),
            (std::vector<std::string>{"Key", "Q", "S", "bare"}));
}

TEST_F(IniTest, WriteKeepsEveryOtherLine) {
  const std::string before =
      "; head\r\n[CONFIG]\r\nServerPort=3000\r\n; note\r\nDrive=d:\r\n\r\n[Other]\r\nx=1\r\n";
  Put(before);
  ASSERT_TRUE(platform::ini::WriteString(path_, "config", "serverport", "4000"));
  EXPECT_EQ(
      Get(),
      "; head\r\n[CONFIG]\r\nserverport=4000\r\n; note\r\nDrive=d:\r\n\r\n[Other]\r\nx=1\r\n");
  ASSERT_TRUE(platform::ini::WriteString(path_, "CONFIG", "New", "v"));
  EXPECT_EQ(Get(),
            "; head\r\n[CONFIG]\r\nserverport=4000\r\n; note\r\nDrive=d:\r\nNew=v\r\n\r\n"
            "[Other]\r\nx=1\r\n");
  ASSERT_TRUE(platform::ini::WriteString(path_, "Third", "k", ""));
  EXPECT_EQ(Get().substr(Get().size() - 13), "[Third]\r\nk=\r\n");
  ASSERT_TRUE(platform::ini::DeleteKey(path_, "other", "X"));
  ASSERT_TRUE(platform::ini::DeleteSection(path_, "third"));
  EXPECT_EQ(Get(),
            "; head\r\n[CONFIG]\r\nserverport=4000\r\n; note\r\nDrive=d:\r\nNew=v\r\n\r\n"
            "[Other]\r\n");
}

TEST_F(IniTest, WriteCreatesFileButNoFolder) {
  ASSERT_TRUE(platform::ini::WriteString(path_, "CONFIG", "a", "1"));
  EXPECT_EQ(Get(), "[CONFIG]\na=1\n");
  Put("[CONFIG]\na=1");  // unterminated last line
  ASSERT_TRUE(platform::ini::WriteString(path_, "CONFIG", "b", "2"));
  EXPECT_EQ(Get(), "[CONFIG]\na=1\nb=2\n");
  EXPECT_FALSE(platform::ini::WriteString(dir_ + "/missing/x.ini", "CONFIG", "a", "1"));
}

TEST_F(IniTest, RewriteKeepsTheFileMode) {
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}}) {
    SCOPED_TRACE(mode);
    Put("[CONFIG]\nPassword=x\n");
    ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
    ASSERT_TRUE(platform::ini::WriteString(path_, "CONFIG", "Code", "0"));
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(Get(), "[CONFIG]\nPassword=x\nCode=0\n");
  }
}

TEST_F(IniTest, FileOfExactlyTheBoundIsReadWhole) {
  // The key sits in the last octets, past every piece the file is read in.
  std::string full = "[CONFIG]\n;";
  full.append((1 << 20) - full.size() - 8, ';');
  full += "\nLast=ok";
  ASSERT_EQ(full.size(), size_t{1} << 20);
  Put(full);
  EXPECT_EQ(platform::ini::Read(path_, "CONFIG", "Last"), "ok");
}

TEST_F(IniTest, OversizedFileIsNeitherReadNorRewritten) {
  std::string big = "[CONFIG]\nKey=1\n";
  big.append((1 << 20), ';');
  Put(big);
  EXPECT_EQ(platform::ini::Read(path_, "CONFIG", "Key"), std::nullopt);
  EXPECT_FALSE(platform::ini::WriteString(path_, "CONFIG", "Key", "2"));
  EXPECT_EQ(Get(), big);
}

}  // namespace
