/*
 * Checks the free functions and CCommFunc helpers for paths, log file types, the saved report
 * choice and XML values, and the journal that records calls. Each test gets a fresh temporary
 * folder, and an environment variable points the journal into it. That variable and the one for
 * the installed path belong to the whole process, so TearDown clears both before the folder goes.
 */
#include "hoststub/common.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "hoststub/mainmodule.h"
#include "hoststub/options.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

class Common : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/hoststub_common_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    journal_ = dir_ / "journal.txt";
    ::setenv("TOVAN_HOST_JOURNAL", journal_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TOVAN_HOST_JOURNAL");
    ::unsetenv("TOVAN_HOST_INSTALLED_PATH");
    fs::remove_all(dir_);
  }
  // Gives an empty text when no journal file has been written yet.
  std::string Journal() {
    std::ifstream in(journal_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path dir_, journal_;
};

TEST_F(Common, FolderPartOfAPath) {
  // Both kinds of slash split a path, and the last one is dropped with what follows it: "/logs/"
  // gives "/logs", while "/a" gives an empty text and not "/".
  const std::pair<const char*, const char*> cases[] = {
      {"/logs/a.drm", "/logs"},
      {"C:\\logs\\a.drm", "C:\\logs"},
      {"/logs/", "/logs"},
      {"a.drm", ""},
      {"", ""},
      {"/a", ""},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(comGetFilePath(path), folder) << path;
  EXPECT_EQ(comGetFilePath(nullptr), "");
}

TEST_F(Common, LogFileTypeByExtension) {
  // Upper and lower case count alike (.DRX is 2), and only the last part of the path is looked at:
  // "/l.drm/a" gives 0.
  const std::pair<const char*, int> cases[] = {
      {"/l/a.drm", 1}, {"/l/a.DRX", 2}, {"a.scx", 3},    {"C:\\l\\a.Dlf", 4},
      {"/l/a.isf", 5}, {"/l/a.txt", 0}, {"/l.drm/a", 0}, {"", 0},
  };
  for (const auto& [path, type] : cases)
    EXPECT_EQ(CCommFunc::CheckLoggingFileType(path), type) << path;
  EXPECT_EQ(CCommFunc::CheckLoggingFileType(nullptr), 0);
}

TEST_F(Common, InstalledPathAndReportChoice) {
  // With the variable unset the answer is the program's own folder, so this check has to come
  // before the setenv.
  EXPECT_EQ(CCommFunc::getInstalledPath(), platform::ProgramFolder().c_str());
  ::setenv("TOVAN_HOST_INSTALLED_PATH", dir_.c_str(), 1);
  EXPECT_EQ(CCommFunc::getInstalledPath(), dir_.c_str());

  EXPECT_TRUE(CCommFunc::SaveReportOPtion("Report_Refresh", "/reports"));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file((dir_ / "Settings" / "velkReportOption.xml").c_str()));
  EXPECT_STREQ(doc.child("ReportChoice").child_value("Report"), "Report_Refresh");
  EXPECT_STREQ(doc.child("ReportChoice").child_value("Path"), "/reports");
  // The whole journal is compared, so the two getInstalledPath calls above must leave no line in
  // it.
  EXPECT_EQ(Journal(), "CCommFunc::SaveReportOPtion(\"Report_Refresh\", \"/reports\")\n");
}

// Installed where the user cannot write, the report choice goes with the
// other options to the user's folder, not beside the program. Run as an
// ordinary user (nobody, when the test is root).
TEST_F(Common, InstalledTheReportChoiceIsKeptInTheUsersFolder) {
  const fs::path installed = dir_ / "installed";
  const fs::path home = dir_ / "home";
  fs::create_directories(installed);
  fs::create_directories(home);
  // mkdtemp makes a folder that its owner alone can enter; the child may run as another user and
  // has to pass through it to reach both folders.
  fs::permissions(dir_, fs::perms(0755));
  fs::permissions(home, fs::perms(0777));
  fs::permissions(installed, fs::perms(0555));
  ::setenv("TOVAN_HOST_INSTALLED_PATH", installed.c_str(), 1);
  ::unsetenv("TOVAN_HOST_JOURNAL");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Root is not held back by the 0555 above, so the child becomes an ordinary user. The group
    // changes first, because setgid is refused once root is given up. Exit code 77 tells the
    // parent to skip the test.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("TOVAN_CONFIG_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
    ::_exit(CCommFunc::SaveReportOPtion("Report_Refresh", "/reports") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  fs::permissions(installed, fs::perms(0755));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become an ordinary user here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file((home / ".config/tovan/Settings/velkReportOption.xml").c_str()));
  EXPECT_STREQ(doc.child("ReportChoice").child_value("Report"), "Report_Refresh");
  EXPECT_FALSE(fs::exists(installed / "Settings"));
}

TEST_F(Common, XmlValues) {
  // The unnamed stream is destroyed at the end of this statement, which flushes the file before
  // xmlOpen reads it.
  std::ofstream(dir_ / "velkRepFiles.xml")
      << "<Rep><Items><SummaryItem>7</SummaryItem></Items></Rep>";
  XMLHANDLE h = xmlOpen((dir_ / "velkRepFiles.xml").c_str(), -1);
  ASSERT_NE(h, nullptr);
  // The element sits two levels below the root and is found by its name alone. The third argument
  // is the answer when nothing is found, or when the handle is null.
  EXPECT_EQ(xmlGetValue(h, "SummaryItem", "1", 0), "7");
  EXPECT_EQ(xmlGetValue(h, "Missing", "1", 0), "1");
  xmlClose(h);
  EXPECT_EQ(xmlOpen((dir_ / "none.xml").c_str(), -1), nullptr);
  EXPECT_EQ(xmlGetValue(nullptr, "SummaryItem", "1", 0), "1");
}

TEST_F(Common, JournalLinesShowEveryArgument) {
  VelkSetProductName("Velk \"R\"\\1");
  VelkParsing(" /a\tb.drm", -9999, 0, -9999, -9999);
  VelkCreateReport(nullptr);
  VelkViewFiles("x\ny\x01");
  WriteLog("text", TRUE);
  // Quotes, backslashes and control characters are escaped, so each call stays on one line; a null
  // text is a bare null, unlike the quoted "null" a real text would give, and TRUE is written as
  // 1.
  EXPECT_EQ(Journal(),
            "VelkSetProductName(\"Velk \\\"R\\\"\\\\1\")\n"
            "VelkParsing(\" /a\\tb.drm\", -9999, 0, -9999, -9999)\n"
            "VelkCreateReport(null)\n"
            "VelkViewFiles(\"x\\ny\\x01\")\n"
            "WriteLog(\"text\", 1)\n");
  ::unsetenv("TOVAN_HOST_JOURNAL");
  VelkCloseAllModel(0);  // no journal: nothing written, nothing fails
  EXPECT_FALSE(Journal().ends_with("VelkCloseAllModel(0)\n"));
}

}  // namespace
