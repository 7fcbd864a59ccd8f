#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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
  EXPECT_EQ(platform::ini::Read(path_, "config", "bare"), std::nullopt);
  EXPECT_EQ(platform::ini::Read(path_, "other", "K"), "o");
  EXPECT_EQ(platform::ini::Read(path_, "other", "missing"), std::nullopt);
  EXPECT_EQ(platform::ini::Read(path_, "none", "k"), std::nullopt);
  EXPECT_EQ(platform::ini::Read(dir_ + "/absent.ini", "a", "b"), std::nullopt);
  EXPECT_EQ(platform::ini::GetString(path_, "none", "k", "dflt"), "dflt");
  EXPECT_EQ(platform::ini::SectionNames(path_), (std::vector<std::string>{"Config", "Other"}));
  EXPECT_EQ(platform::ini::KeyNames(path_, "CONFIG"), (std::vector<std::string>{"Key", "Q", "S"}));
}

// A stray line holding a key's name but no '=' never hides the real entry
// below it, for a read or a write.
TEST_F(IniTest, LineWithoutEqualsSignIsNoEntry) {
  Put("[CONFIG]\nServerPort\nServerPort=4000\n");
  EXPECT_EQ(platform::ini::Read(path_, "CONFIG", "ServerPort"), "4000");
  ASSERT_TRUE(platform::ini::WriteString(path_, "CONFIG", "ServerPort", "4001"));
  EXPECT_EQ(Get(), "[CONFIG]\nServerPort\nServerPort=4001\n");
}

// Lines that end in a lone CR are lines, and a write keeps their endings.
TEST_F(IniTest, CarriageReturnLineEnds) {
  Put("[CONFIG]\rServerPort=4000\rDrive=x\r");
  EXPECT_EQ(platform::ini::Read(path_, "CONFIG", "ServerPort"), "4000");
  EXPECT_EQ(platform::ini::Read(path_, "CONFIG", "Drive"), "x");
  ASSERT_TRUE(platform::ini::WriteString(path_, "CONFIG", "ServerPort", "4001"));
  ASSERT_TRUE(platform::ini::WriteString(path_, "CONFIG", "Sortby", "0"));
  EXPECT_EQ(Get(), "[CONFIG]\rServerPort=4001\rDrive=x\rSortby=0\r");
}

// UTF-16 text is reported as unreadable and never written into.
TEST_F(IniTest, Utf16FileIsReportedAndNeverRewritten) {
  auto utf16 = [](const std::string& text, bool big, bool mark) {
    std::string out = mark ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char c : text) {
      if (big) out += '\0';
      out += c;
      if (!big) out += '\0';
    }
    return out;
  };
  for (bool big : {false, true}) {
    for (bool mark : {true, false}) {
      SCOPED_TRACE(std::string(big ? "BE" : "LE") + (mark ? " with mark" : ""));
      const std::string text = utf16("[CONFIG]\r\nServerPort=4000\r\n", big, mark);
      Put(text);
      EXPECT_NE(platform::ini::ReadProblem(path_).find("UTF-16"), std::string::npos)
          << platform::ini::ReadProblem(path_);
      EXPECT_EQ(platform::ini::Read(path_, "CONFIG", "ServerPort"), std::nullopt);
      EXPECT_FALSE(platform::ini::WriteString(path_, "CONFIG", "ServerPort", "3000"));
      EXPECT_FALSE(platform::ini::DeleteKey(path_, "CONFIG", "ServerPort"));
      EXPECT_EQ(Get(), text);
    }
  }
}

// A write through a symbolic link changes its target; the link stays.
TEST_F(IniTest, WriteGoesThroughASymbolicLink) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_ + "/real");
  const std::string target = dir_ + "/real/t.ini";
  std::ofstream(target) << "[CONFIG]\nServerPort=4000\n";
  fs::create_symlink("real/t.ini", path_);
  ASSERT_TRUE(platform::ini::WriteString(path_, "CONFIG", "ServerPort", "4001"));
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(platform::ini::Read(target, "CONFIG", "ServerPort"), "4001");
  EXPECT_EQ(Get(), "[CONFIG]\nServerPort=4001\n");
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

// Editors on Windows open a UTF-8 file with a byte-order mark: the first
// section is still found, writes go into it, and the mark stays.
TEST_F(IniTest, ByteOrderMarkIsSkippedAndKept) {
  Put("\xEF\xBB\xBF[CONFIG]\r\nServerPort=4000\r\n");
  EXPECT_EQ(platform::ini::Read(path_, "CONFIG", "ServerPort"), "4000");
  EXPECT_EQ(platform::ini::SectionNames(path_), (std::vector<std::string>{"CONFIG"}));
  EXPECT_EQ(platform::ini::ReadProblem(path_), "");
  ASSERT_TRUE(platform::ini::WriteString(path_, "CONFIG", "ServerPort", "4001"));
  ASSERT_TRUE(platform::ini::WriteString(path_, "config", "Drive", "d:"));
  EXPECT_EQ(Get(), "\xEF\xBB\xBF[CONFIG]\r\nServerPort=4001\r\nDrive=d:\r\n");
  // A mark before a key line outside any section is no part of the key.
  Put("\xEF\xBB\xBFk=v\n[S]\nx=1\n");
  ASSERT_TRUE(platform::ini::DeleteSection(path_, "S"));
  EXPECT_EQ(Get(), "\xEF\xBB\xBFk=v\n");
}

// A settings file that exists but cannot be read says why, reads as empty
// and is left exactly as it is by every write.
TEST_F(IniTest, UnreadableFileIsReportedAndNeverRewritten) {
  namespace fs = std::filesystem;
  std::string big = "[CONFIG]\nKey=1\n";
  big.append((1 << 20), ';');
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* problem;
  };
  std::vector<Case> cases = {
      {"folder", [](const std::string& p) { fs::create_directories(p + "/x"); }, "is a folder"},
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "is no regular file"},
      {"big", [&big](const std::string& p) { std::ofstream(p, std::ios::binary) << big; },
       "is larger than 1 MiB"},
  };
  // The superuser reads whatever the permissions say.
  if (::geteuid() != 0) {
    cases.push_back({"unreadable",
                     [](const std::string& p) {
                       std::ofstream(p) << "[CONFIG]\nKey=1\n";
                       ::chmod(p.c_str(), 0200);
                     },
                     "cannot be opened: Permission denied"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = dir_ + "/" + c.name + ".ini";
    c.make(p);
    struct stat before {};
    ASSERT_EQ(::lstat(p.c_str(), &before), 0);
    EXPECT_EQ(platform::ini::ReadProblem(p), c.problem);
    EXPECT_EQ(platform::ini::Read(p, "CONFIG", "Key"), std::nullopt);
    EXPECT_TRUE(platform::ini::SectionNames(p).empty());
    EXPECT_FALSE(platform::ini::WriteString(p, "CONFIG", "Key", "2"));
    EXPECT_FALSE(platform::ini::DeleteKey(p, "CONFIG", "Key"));
    EXPECT_FALSE(platform::ini::DeleteSection(p, "CONFIG"));
    struct stat after {};
    ASSERT_EQ(::lstat(p.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
  }
  // Neither a readable nor a missing file has a problem.
  Put("[CONFIG]\n");
  EXPECT_EQ(platform::ini::ReadProblem(path_), "");
  EXPECT_EQ(platform::ini::ReadProblem(dir_ + "/absent.ini"), "");
  EXPECT_EQ(platform::ini::ReadProblem(dir_ + "/absent/x.ini"), "");
  // Nothing of the refused writes is left beside the files.
  for (const auto& e : fs::directory_iterator(dir_)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

// A value with a blank at either end (a path that ends in one) reads back
// whole; the file itself reads as it always did.
TEST_F(IniTest, ValuesWithOuterBlanksReadBackWhole) {
  for (const std::string v : {" lead", "trail ", "  both  ", "\ttab", "\"quoted\"", "'single'",
                              " \"mixed' ", "\"", "\"half", "half'", "in side", "plain", ""}) {
    SCOPED_TRACE("[" + v + "]");
    ASSERT_TRUE(platform::ini::WriteString(path_, "Recent File List", "File1", v));
    EXPECT_EQ(platform::ini::Read(path_, "Recent File List", "File1"), v);
  }
  ASSERT_TRUE(platform::ini::WriteString(path_, "Recent File List", "File1", "/logs/a.drm "));
  ASSERT_TRUE(platform::ini::WriteString(path_, "Recent File List", "File2", "/logs/b.drm"));
  EXPECT_EQ(Get(), "[Recent File List]\nFile1=\"/logs/a.drm \"\nFile2=/logs/b.drm\n");
  // Lines written by hand or by earlier versions: as before, trimmed, and
  // one pair of quotes taken off.
  Put("[S]\na = spaced \nb=\" kept \"\nc=''\nd=\"\"x\"\"\ne='a\"\n");
  EXPECT_EQ(platform::ini::Read(path_, "S", "a"), "spaced");
  EXPECT_EQ(platform::ini::Read(path_, "S", "b"), " kept ");
  EXPECT_EQ(platform::ini::Read(path_, "S", "c"), "");
  EXPECT_EQ(platform::ini::Read(path_, "S", "d"), "\"x\"");
  EXPECT_EQ(platform::ini::Read(path_, "S", "e"), "'a\"");
}

}  // namespace
