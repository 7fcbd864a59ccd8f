/*
 * Runs the uploader program as a child process in a fresh temporary folder and judges it by what
 * it leaves behind: exit status, ini, copied zip and journal. Each test writes the ini before it
 * starts the child, which gets its knobs through the environment. Only the path mapping is also
 * called directly. Waits are given in scaled clock time, so long limits stay short in real time.
 */
#include "logferry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/ini.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;
using platform::Clock;
using namespace std::chrono_literals;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Logferry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scale belongs to the whole test process, so TearDown puts the old one back.
    oldScale_ = Clock::Scale();
    Clock::SetScale(0.01);
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/logferry_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    zip_ = dir_ / "r" / "20261214101010_F5.zip";
    fs::create_directories(zip_.parent_path());
    // Five bytes are enough: the uploader copies the file without looking inside.
    std::ofstream(zip_, std::ios::binary) << "PK..x";
    ini_ = dir_ / "r" / "FTPInfoSetting_7.ini";
  }
  void TearDown() override {
    Clock::SetScale(oldScale_);
    fs::remove_all(dir_);
  }
  void WriteIni(const std::string& zipPath, const std::string& uploadPath) {
    // Opening the stream truncates the file, so a result code left by an earlier run in the same
    // test is gone and cannot pass for a new one.
    std::ofstream(ini_) << "[Config]\nFTPUploadfile=1\nFTPIP=10.1.2.3\nFTPPort=21\nFTPID=user\n"
                           "FTPPW=secret\nFTPUploadPath="
                        << uploadPath
                        << "\nFTPPassive=1\nReportFTPFullPath=\nSummaryReportFTPFullPath="
                        << zipPath << "\n";
    fs::permissions(ini_,
                    fs::perms::owner_read | fs::perms::owner_write);  // as the server writes it
  }
  std::unique_ptr<ChildProcess> Start(const std::string& result,
                                      std::vector<std::string> args = {}) {
    // An empty list stands for the valid pair, so a run with no arguments at all cannot be asked
    // for here.
    if (args.empty()) args = {"-v2", ini_.string()};
    platform::SpawnOptions options;
    options.extraEnvironment = {"LOGFERRY_FTP_ROOT=" + (dir_ / "ftp").string(),
                                "LOGFERRY_RESULT=" + result,
                                "LOGFERRY_JOURNAL=" + (dir_ / "journal").string()};
    auto child = ChildProcess::Start(LOGFERRY_PATH, args, options);
    EXPECT_NE(child, nullptr);
    return child;
  }
  int RunToEnd(const std::string& result, std::vector<std::string> args = {}) {
    auto child = Start(result, std::move(args));
    // A fatal assertion cannot be used in a function that returns a value, so a failed start is
    // reported by the EXPECT in Start and by -1, which no test expects.
    if (child == nullptr) return -1;
    EXPECT_TRUE(child->WaitFor(1000s));  // 10 s real, a bound only
    return child->Status().code;
  }
  std::optional<std::string> ErrorCode() {
    // Section and key are in lower case here but not where Run writes them, so this lookup relies
    // on the ini reader ignoring case. No value means that no code was written.
    return platform::ini::Read(ini_.string(), "config", "ftp error code");
  }

  double oldScale_ = 1;
  fs::path dir_, zip_, ini_;
};

TEST_F(Logferry, ScriptedResults) {
  for (const char* result : {"0", "426", "530", "550", "552"}) {
    // The run with "0" leaves a zip behind; without this, the next run, "426", would find it and
    // fail the check that nothing was copied.
    fs::remove_all(dir_ / "ftp");
    WriteIni(zip_.string(), "/upload/site1");
    EXPECT_EQ(RunToEnd(result), 0) << result;
    EXPECT_EQ(ErrorCode(), result);
    const fs::path uploaded = dir_ / "ftp" / "upload" / "site1" / zip_.filename();
    // Only "0" may put the zip under ftp/upload/site1; the other four codes must leave it absent.
    EXPECT_EQ(fs::exists(uploaded), std::string(result) == "0") << result;
    if (fs::exists(uploaded)) {
      EXPECT_EQ(Slurp(uploaded), "PK..x");
    }
    // The server's keys stay as they were, and so does the file's access:
    // it holds the transfer password.
    EXPECT_EQ(fs::status(ini_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    const std::string text = Slurp(ini_);
    EXPECT_NE(text.find("FTPIP=10.1.2.3\n"), std::string::npos);
    EXPECT_NE(text.find("SummaryReportFTPFullPath=" + zip_.string() + "\n"), std::string::npos);
  }
  // The journal lies outside the ftp folder removed in the loop and is appended to, so one read
  // covers all five runs. "secret" is the password WriteIni puts into the ini.
  const std::string journal = Slurp(dir_ / "journal");
  EXPECT_NE(journal.find("code=530"), std::string::npos);
  EXPECT_EQ(journal.find("secret"), std::string::npos);
}

// The ways an uploader ends without a result, for the server's tests: a
// signal, an exit status, a code that is no number; none sends the zip.
TEST_F(Logferry, EndsWithoutAResultWhenTold) {
  const struct {
    const char* result;
    bool signaled;
    int code;  // the exit status, or the signal
    std::optional<std::string> written;
  } cases[] = {{"signal:9", true, 9, std::nullopt},
               {"signal:11", true, 11, std::nullopt},
               {"exit:3", false, 3, std::nullopt},
               {"exit:0", false, 0, std::nullopt},
               {"code:abc", false, 0, std::string("abc")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    WriteIni(zip_.string(), "up");
    auto child = Start(c.result);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->WaitFor(1000s));
    const platform::ExitStatus status = child->Status();
    EXPECT_EQ(status.signaled, c.signaled);
    // One column serves both kinds of ending: "signal:9" is compared with the signal, "exit:3"
    // with the exit status.
    EXPECT_EQ(c.signaled ? status.signal : status.code, c.code);
    // Tells "exit:0" from a finished upload: both exit with 0, but here the ini has no code.
    EXPECT_EQ(ErrorCode(), c.written);
    // Not even the folder may exist, since these endings leave Run before Upload could create it.
    EXPECT_FALSE(fs::exists(dir_ / "ftp" / "up"));
  }
}

TEST_F(Logferry, FailedCopyReads426AndEmptyZipSendsNothing) {
  WriteIni((dir_ / "missing.zip").string(), "up");
  EXPECT_EQ(RunToEnd("0"), 0);
  EXPECT_EQ(ErrorCode(), "426");

  WriteIni("", "up");
  EXPECT_EQ(RunToEnd("0"), 0);
  EXPECT_EQ(ErrorCode(), "0");
  // Holds for both runs: with the missing zip, Upload gives up before it creates the folder; with
  // the empty path it is not called.
  EXPECT_FALSE(fs::exists(dir_ / "ftp" / "up"));
}

TEST_F(Logferry, UploadPathStaysInsideTheRoot) {
  WriteIni(zip_.string(), "../../escape");
  EXPECT_EQ(RunToEnd("0"), 0);
  // Both ".." parts are dropped, so "../../escape" becomes ftp/escape.
  EXPECT_TRUE(fs::exists(dir_ / "ftp" / "escape" / zip_.filename()));
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape"));
  // The parts are a, ".", b, ".." and c, with empty ones around them. Dropping ".." does not take
  // b away, so the result is a/b/c.
  EXPECT_EQ(logferry::LocalFolderFor("/root", "\\a\\.\\b/../c//"), "/root/a/b/c");
  EXPECT_EQ(logferry::LocalFolderFor("/root", ""), "/root");
}

TEST_F(Logferry, HangsWhenToldAndWritesNothing) {
  WriteIni(zip_.string(), "up");
  const std::string before = Slurp(ini_);
  auto child = Start("hang");
  ASSERT_NE(child, nullptr);
  // False means that the child was still running when the limit passed, which is what a hang has
  // to show.
  EXPECT_FALSE(child->WaitFor(20s));  // 200 ms real
  child->End(1s);
  EXPECT_FALSE(child->Running());
  // Compares the whole file, so any rewrite that changed a byte would show, not just an added
  // code.
  EXPECT_EQ(Slurp(ini_), before);
}

TEST_F(Logferry, WrongArgumentsTouchNothing) {
  WriteIni(zip_.string(), "up");
  const std::string before = Slurp(ini_);
  EXPECT_EQ(RunToEnd("0", {ini_.string()}), 2);
  EXPECT_EQ(RunToEnd("0", {"-v1", ini_.string()}), 2);
  // The arguments are valid here; the unknown scripted result alone leads to exit code 2, before
  // the ini is touched.
  EXPECT_EQ(RunToEnd("bogus"), 2);
  EXPECT_EQ(Slurp(ini_), before);
}

}  // namespace
