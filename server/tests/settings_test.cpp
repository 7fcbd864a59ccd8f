#include "server/core/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/ini.h"
#include "server/app/settings_dialog.h"
#include "server/base/log.h"
#include "server/core/context.h"
#include "test_env.h"

namespace server {
namespace {

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    ini_ = env_.docs + "/Quenby/Tovan/Settings/TovanServer.ini";
    std::filesystem::create_directories(env_.docs + "/Quenby/Tovan/Settings");
    // Each test is a process of its own as far as Start goes: no Start has
    // run yet.
    CServerContext::GetInstance().m_bStartSettingsRead = false;
  }
  void Put(const std::string& text) { test::WriteFile(ini_, text); }
  std::string Get(const char* key) {
    return platform::ini::Read(ini_, "CONFIG", key).value_or("<missing>");
  }
  CDVKSETTINGdlg Dialog() {
    CDVKSETTINGdlg::Host h;
    h.enumerateDrives = [] { return std::set<std::string>{"/data", "/"}; };
    h.currentDrive = [] { return std::string("/"); };
    h.isExportDriveUsable = [](const std::string& d) { return d == "/data" || d == "d:"; };
    h.hostAddress = [] { return std::string("10.0.0.5"); };
    return CDVKSETTINGdlg(h);
  }
  test::TempEnv env_;
  std::string ini_;
};

TEST_F(Settings, PathRule) {
  EXPECT_EQ(GetServerIniPath(), ini_);
  ::setenv("TOVAN_DOCUMENTS_DIR", "", 1);  // no Documents folder
  EXPECT_EQ(GetServerIniPath(true), env_.work + "/Settings/TovanServer.ini");
  EXPECT_FALSE(std::filesystem::exists(env_.work + "/Settings"));
  EXPECT_EQ(GetStartStopIniPath(), env_.work + "/Settings/StartStoppMsg.ini");
}

TEST_F(Settings, Defaults) {
  EXPECT_EQ(ReadServerPort(), 3000);
  EXPECT_EQ(ReadClientPort(), 3500);
  EXPECT_EQ(ReadListenAddress(), "127.0.0.1");
  EXPECT_EQ(ReadAllowedClients(), "127.0.0.1");
  const StartSettings s = ReadStartSettings();
  EXPECT_EQ(s.maxProcessCnt, 5);
  EXPECT_EQ(s.psExcutePlusCpuMin, 10);
  EXPECT_EQ(s.psExcutePlusCpuMax, 40);
  EXPECT_EQ(s.psExcuteMinusCpuMin, 60);
  EXPECT_EQ(s.psExcuteMinusCpuMax, 90);
  EXPECT_EQ(s.psExcuteMode, 0);
  EXPECT_EQ(s.psExcuteCheckTime, 60);
  EXPECT_EQ(s.batchSummary, 0);
}

TEST_F(Settings, NumbersAtStartAndInTheDialog) {
  struct {
    const char* value;
    int atStart;
    const char* inDialog;
  } cases[] = {{"7", 7, "2"}, {"abc", 0, "2"}, {"3", 3, "3"}, {"4x", 4, "4"}, {"", 5, "2"}};
  for (const auto& c : cases) {
    Put(std::string("[CONFIG]\nMaxProcessCnt=") + c.value + "\nServerPort=12x\n");
    EXPECT_EQ(ReadStartSettings().maxProcessCnt, c.atStart) << c.value;
    EXPECT_EQ(ReadServerPort(), 12);
    auto dlg = Dialog();
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_comboProcessCount.text, c.inDialog) << c.value;
  }
  Put("[CONFIG]\nMaxProcessCnt=7\nDrive=/data\n");
  LoadStartSettings();
  EXPECT_EQ(CServerContext::GetInstance().m_nMaxProcessCnt, 7);
  auto dlg = Dialog();
  dlg.OnInitDialog();
  ASSERT_TRUE(dlg.OnOK());
  EXPECT_EQ(Get("MaxProcessCnt"), "2");
}

TEST_F(Settings, ConfigStringIsCutAt64Bytes) {
  const std::string longValue(100, 'v');
  Put("[config]\nLong=" + longValue + "\nShort=ab\nUtf=" + std::string(63, 'x') + "\xED\x95\x9C\n");
  CIni ini(ini_);
  char buf[65] = {};
  EXPECT_EQ(ini.GetConfigString("ignored", "long", buf), 64);
  EXPECT_EQ(std::string(buf), longValue.substr(0, 64));
  EXPECT_EQ(ini.GetConfigString("CONFIG", "Short", buf), 2);
  EXPECT_EQ(std::string(buf), "ab");
  EXPECT_EQ(ini.GetConfigString("CONFIG", "Utf", buf), 64);
  EXPECT_EQ(std::string(buf), std::string(63, 'x'));  // the character is not split
  EXPECT_EQ(ini.GetConfigString("CONFIG", nullptr, buf), 0);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(ini.GetString("CONFIG", "long", "d"), longValue);
  EXPECT_EQ(ini.GetString("CONFIG", "none", nullptr), "");
  EXPECT_EQ(ini.GetString(nullptr, "long", "d"), "d");
}

TEST_F(Settings, CIniWritesAndSections) {
  Put("; keep me\n[CONFIG]\nA=1\n[Two]\n");
  CIni ini(ini_);
  EXPECT_EQ(ini.WriteBool("CONFIG", "Flag", 5), 1);
  EXPECT_EQ(ini.WriteBool(nullptr, "Flag", 0), 0);
  EXPECT_EQ(test::ReadFile(ini_), "; keep me\n[CONFIG]\nA=1\nFlag=1\n[Two]\n");
  EXPECT_EQ(ini.GetSectionNameList(), (std::vector<std::string>{"CONFIG", "Two"}));
  const int need = ini.GetSectionNames(nullptr, 0);
  std::vector<char> buf(static_cast<std::size_t>(need));
  EXPECT_EQ(ini.GetSectionNames(buf.data(), need), 11);
  EXPECT_EQ(std::string(buf.data(), 11), std::string("CONFIG\0Two\0\0", 11));
  char small[6];
  EXPECT_EQ(ini.GetSectionNames(small, 6), 4);
  EXPECT_EQ(std::string(small, 6), std::string("CONF\0\0", 6));
  ini.SetPath(nullptr);
  EXPECT_EQ(ini.Path(), "");
}

TEST_F(Settings, SaveServerConfigNormalises) {
  Put("; mine\n[CONFIG]\nServerPort=4000\nSortby=1x\nUsePairIdx=1\nBatchSummary=1\n"
      "PsExcuteMode=1\n[Other]\nk=v\n");
  SaveServerConfig();  // no Start in this process: the file's own values stay
  // Keys the user did not set stay out: a "d:" written for a missing Drive
  // was taken at the next start as a drive that is not there.
  for (const char* key : {"Drive", "CientPort", "MaxProcessCnt", "PsExcuteCheckTime",
                          "PsExcutePlusCpuMin", "ListenAddress", "UploadTimeLimit"}) {
    EXPECT_EQ(Get(key), "<missing>") << key;
  }
  EXPECT_EQ(Get("ServerPort"), "4000");
  EXPECT_EQ(Get("Sortby"), "1");
  EXPECT_EQ(Get("PsExcuteMode"), "1");
  EXPECT_EQ(Get("UsePairIdx"), "1");
  EXPECT_EQ(Get("BatchSummary"), "1");
  EXPECT_EQ(platform::ini::Read(ini_, "Other", "k"), "v");
  EXPECT_EQ(test::ReadFile(ini_).substr(0, 7), "; mine\n");

  // After a Start, the values of that Start are stored, not later edits.
  LoadStartSettings();
  platform::ini::WriteString(ini_, "CONFIG", "PsExcuteMode", "0");
  platform::ini::WriteString(ini_, "CONFIG", "MaxProcessCnt", "3");
  CServerContext::GetInstance().m_nMaxProcessCnt = 9;  // the resource monitor's change
  SaveServerConfig();
  EXPECT_EQ(Get("PsExcuteMode"), "1");
  EXPECT_EQ(Get("MaxProcessCnt"), "3");
}

// A count below 1 would queue every report for good: Start takes 1 and says
// so; the file keeps what its owner wrote.
TEST_F(Settings, MaxProcessCountBelowOneIsTakenAsOne) {
  env_.EnableLog();
  for (const char* value : {"0", "-3", "abc", "-2147483648"}) {
    SCOPED_TRACE(value);
    Put(std::string("[CONFIG]\nMaxProcessCnt=") + value + "\n");
    CServerContext::GetInstance().m_nMaxProcessCnt = 0;
    ::testing::internal::CaptureStderr();
    LoadStartSettings();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(CServerContext::GetInstance().m_nMaxProcessCnt.load(), 1);
    EXPECT_NE(err.find("is below 1: 1 report worker at a time is used"), std::string::npos) << err;
    EXPECT_NE(test::ReadFile(log::GeneralLogPath()).find("is below 1"), std::string::npos);
    SaveServerConfig();
    EXPECT_EQ(Get("MaxProcessCnt"), value);
  }
  std::filesystem::remove(log::GeneralLogPath());
  Put("[CONFIG]\nMaxProcessCnt=1\n");
  LoadStartSettings();
  EXPECT_EQ(CServerContext::GetInstance().m_nMaxProcessCnt.load(), 1);
  EXPECT_EQ(test::ReadFile(log::GeneralLogPath()).find("is below 1"), std::string::npos);
}

// Numbers past 32 bits and ports out of range are said at start with what
// is used instead; the file keeps what its owner wrote.
TEST_F(Settings, OutOfRangeNumbersAreSaidAndKept) {
  env_.EnableLog();
  const std::string file =
      "[CONFIG]\nServerPort=4294991407\nPsExcuteCheckTime=4000000000\nMaxProcessCnt=99999999999\n"
      "CientPort=abc\nListenAddress=\nAllowedClients=127.0.0.1, *, 10.0.0.0/8\n";
  Put(file);
  EXPECT_EQ(ReadServerPort(), -1);  // never 24111
  EXPECT_EQ(ReadServerPortText(), "4294991407");
  EXPECT_EQ(ReadClientPort(), 3500);
  ::testing::internal::CaptureStderr();
  LoadStartSettings();
  const std::string err = ::testing::internal::GetCapturedStderr();
  auto& ctx = CServerContext::GetInstance();
  EXPECT_EQ(ctx.m_nPsExcuteCheckTime.load(), 60);
  EXPECT_EQ(ctx.m_nMaxProcessCnt.load(), 5);
  const std::string lines[] = {
      "PsExcuteCheckTime[4000000000] is past the range of a 32-bit number: 60 is used",
      "MaxProcessCnt[99999999999] is past the range of a 32-bit number: 5 is used",
      "CientPort[abc] is not a port from 1 to 64536 (a report's worker listens on one of the "
      "1000 ports from it): 3500 is used",
      "ListenAddress[]: the server listens for collection clients on every address of this "
      "machine",
      "AllowedClients item [*] is not a numeric address (no wildcards, ranges or names): no "
      "client matches it",
      "AllowedClients item [10.0.0.0/8] is not a numeric address"};
  const std::string log = test::ReadFile(log::GeneralLogPath());
  for (const auto& line : lines) {
    EXPECT_NE(err.find("Server.exe: " + line), std::string::npos) << line << "\n" << err;
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(err.find("[127.0.0.1]"), std::string::npos) << err;
  SaveServerConfig();
  EXPECT_EQ(Get("PsExcuteCheckTime"), "4000000000");
  EXPECT_EQ(Get("ServerPort"), "4294991407");
  EXPECT_EQ(Get("CientPort"), "abc");
  // The highest first worker port still leaves room for 1000 workers.
  for (const auto& [text, port] : std::vector<std::pair<std::string, int>>{
           {"64536", 64536}, {"64537", 3500}, {"65535", 3500}, {"0", 3500}, {"-5", 3500}}) {
    Put("[CONFIG]\nCientPort=" + text + "\n");
    EXPECT_EQ(ReadClientPort(), port) << text;
  }
}

// UploadTimeLimit is range-checked as the other numbers are: said at start
// with what is used instead, and the file keeps what its owner wrote.
TEST_F(Settings, UploadTimeLimitOutsideItsRangeIsSaidAndTheDefaultUsed) {
  env_.EnableLog();
  struct Case {
    const char* value;
    std::int32_t used;
    const char* said;  // nullptr: nothing
  } cases[] = {
      {"42", 42, nullptr},
      {"86400", 86400, nullptr},
      {"", 600, nullptr},
      {"99999999999", 600,
       "UploadTimeLimit[99999999999] is past the range of a 32-bit number: "
       "600 is used"},
      {"4294967896", 600, "UploadTimeLimit[4294967896] is past the range of a 32-bit number"},
      {"0", 600, "UploadTimeLimit[0] is not a number of seconds from 1 to 86400: 600 is used"},
      {"-5", 600, "UploadTimeLimit[-5] is not a number of seconds from 1 to 86400"},
      {"86401", 600, "UploadTimeLimit[86401] is not a number of seconds from 1 to 86400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Put(std::string("[CONFIG]\nUploadTimeLimit=") + c.value + "\n");
    std::filesystem::remove(log::GeneralLogPath());
    EXPECT_EQ(ReadUploadTimeLimit(), c.used);
    ::testing::internal::CaptureStderr();
    LoadStartSettings();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string log = test::ReadFile(log::GeneralLogPath());
    if (c.said != nullptr) {
      EXPECT_NE(err.find(std::string("Server.exe: ") + c.said), std::string::npos) << err;
      EXPECT_NE(log.find(c.said), std::string::npos) << log;
    } else {
      EXPECT_EQ(err.find("UploadTimeLimit"), std::string::npos) << err;
    }
    SaveServerConfig();
    EXPECT_EQ(Get("UploadTimeLimit"), c.value);
  }
}

// Documents may exist without the settings folder: the server then runs on
// its defaults, and says so in its log, naming the file it looked for.
TEST_F(Settings, RunningOnDefaultsIsSaidInTheLog) {
  env_.EnableLog();
  std::filesystem::remove_all(env_.docs + "/Quenby");
  std::filesystem::create_directories(env_.work + "/Settings");
  test::WriteFile(env_.work + "/Settings/TovanServer.ini", "[CONFIG]\nMaxProcessCnt=4\n");
  LoadStartSettings();
  EXPECT_EQ(CServerContext::GetInstance().m_nMaxProcessCnt.load(), 5);
  const std::string line = "Settings file " + ini_ + " does not exist: the defaults are used";
  EXPECT_NE(test::ReadFile(log::GeneralLogPath()).find(line), std::string::npos);
  std::filesystem::remove(log::GeneralLogPath());
  std::filesystem::create_directories(env_.docs + "/Quenby/Tovan/Settings");
  Put("[CONFIG]\nMaxProcessCnt=3\n");
  LoadStartSettings();
  EXPECT_EQ(test::ReadFile(log::GeneralLogPath()).find("does not exist"), std::string::npos);
  // Nothing was written meanwhile.
  SaveServerConfig();
  EXPECT_EQ(test::ReadFile(ini_), "[CONFIG]\nMaxProcessCnt=3\n");
}

// Where the settings name no export folder, the default is the folder the
// server runs in, never the root folder.
TEST_F(Settings, DefaultExportFolderIsWhereTheServerRuns) {
  const std::string drive = CDVKSETTINGdlg::DefaultHost().currentDrive();
  EXPECT_EQ(drive, std::filesystem::current_path().string());
  EXPECT_NE(drive, "/");
}

// A settings file saved with a byte-order mark is read as it stands, and the
// save at close writes into its section, not into a second one.
TEST_F(Settings, FileWithByteOrderMarkIsReadAndKeptWhole) {
  Put("\xEF\xBB\xBF[CONFIG]\r\nServerPort=4100\r\nMaxProcessCnt=3\r\nDrive=/data\r\n");
  EXPECT_EQ(ReadServerPort(), 4100);
  EXPECT_EQ(ReadStartSettings().maxProcessCnt, 3);
  auto dlg = Dialog();
  dlg.LoadSettings(false);
  EXPECT_EQ(dlg.m_strDrive, "/data");
  SaveServerConfig();
  const std::string text = test::ReadFile(ini_);
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF[CONFIG]\r\nServerPort=4100\r\n", 0), 0u) << text;
  EXPECT_EQ(text.find("[CONFIG]"), text.rfind("[CONFIG]")) << text;
  EXPECT_EQ(Get("MaxProcessCnt"), "3");
}

// A settings file that cannot be read is reported, on standard error and in
// the log, and the close leaves it as it is.
TEST_F(Settings, UnreadableFileIsReportedAndLeftAlone) {
  env_.EnableLog();
  std::string big = "[CONFIG]\nServerPort=4100\n";
  big.append(1 << 20, ';');
  struct Case {
    const char* name;
    const char* why;
  };
  // UTF-16 text as a Windows editor saves it, with its byte-order mark.
  std::string utf16 = "\xFF\xFE";
  for (char ch : std::string("[CONFIG]\r\nServerPort=4100\r\n")) utf16 += std::string{ch, '\0'};
  for (const Case& c : {Case{"folder", "is a folder"}, Case{"big", "is larger than 1 MiB"},
                        Case{"utf16", "is UTF-16 text (save it as UTF-8)"}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(ini_);
    std::filesystem::remove(log::GeneralLogPath());
    const std::string content = std::string(c.name) == "big" ? big : utf16;
    if (std::string(c.name) == "folder") {
      std::filesystem::create_directories(ini_ + "/inside");
    } else {
      Put(content);
    }
    EXPECT_EQ(ReadServerPort(), 3000);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(ReportUnreadableSettings("the defaults are used"));
    SaveServerConfig();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line = "Settings file " + ini_ + " " + c.why;
    EXPECT_NE(err.find(line + ": the defaults are used"), std::string::npos) << err;
    EXPECT_NE(err.find(line + ": the configuration is not saved"), std::string::npos) << err;
    const std::string log = test::ReadFile(log::GeneralLogPath());
    EXPECT_NE(log.find(line + ": the defaults are used"), std::string::npos) << log;
    if (std::string(c.name) == "folder") {
      EXPECT_TRUE(std::filesystem::is_directory(ini_ + "/inside"));
    } else {
      EXPECT_EQ(test::ReadFile(ini_), content);
    }
  }
  // A readable or a missing file is not reported.
  std::filesystem::remove_all(ini_);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ReportUnreadableSettings("the defaults are used"));
  Put("[CONFIG]\n");
  EXPECT_FALSE(ReportUnreadableSettings("the defaults are used"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Settings, StartStopStamps) {
  std::filesystem::create_directories(env_.work + "/Settings");
  WriteStartStopMsg(2);
  WriteStartStopMsg(1);
  WriteStartStopMsg(0);
  const std::string path = GetStartStopIniPath();
  for (const char* key : {"init", "Start", "Stop"}) {
    const auto v = platform::ini::Read(path, "CONFIG", key);
    ASSERT_TRUE(v.has_value()) << key;
    EXPECT_TRUE(test::MatchesDigits(*v, "9999-99-99    99:99:99")) << *v;
  }
}

TEST_F(Settings, DialogLoadAndSave) {
  Put("[CONFIG]\nServerPort=3100\nCientPort=3600\nDrive=/data\nSortby=1\nUsePairIdx=1\n");
  auto dlg = Dialog();
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.m_editServerIp.text, "10.0.0.5");
  EXPECT_FALSE(dlg.m_bFtpButtonVisible);
  EXPECT_EQ(dlg.m_editServerPort.text, "3100");
  EXPECT_EQ(dlg.m_editClientPort.text, "3600");
  EXPECT_EQ(dlg.m_comboDrive.text, "/data");
  EXPECT_EQ(dlg.m_comboDrive.items, (std::vector<std::string>{"/", "/data"}));
  EXPECT_EQ(dlg.m_comboProcessCount.items.size(), 5u);
  EXPECT_EQ(dlg.m_comboSortBy.items, (std::vector<std::string>{"Testcase", "Index"}));
  EXPECT_EQ(dlg.m_comboSortBy.selection, 1);
  EXPECT_TRUE(dlg.m_checkUsePairIdx.checked);
  EXPECT_TRUE(dlg.m_checkUsePairIdx.enabled);

  dlg.m_comboSortBy.SetCurSel(0);
  dlg.OnSortBySelChange();
  EXPECT_FALSE(dlg.m_checkUsePairIdx.checked);
  EXPECT_FALSE(dlg.m_checkUsePairIdx.enabled);
  ASSERT_TRUE(dlg.OnOK());
  EXPECT_EQ(Get("UsePairIdx"), "0");
  EXPECT_EQ(Get("Sortby"), "0");
  EXPECT_EQ(Get("ServerPort"), "3100");

  // An unusable drive keeps the dialog open and writes nothing.
  dlg.m_comboDrive.text = "/nowhere";
  dlg.m_editServerPort.text = "1";
  EXPECT_FALSE(dlg.OnOK());
  EXPECT_EQ(dlg.m_strMessage, "Does not use directory");
  EXPECT_EQ(Get("ServerPort"), "3100");
}

TEST_F(Settings, DialogDefaultsAndFolderCreation) {
  std::filesystem::remove_all(env_.docs + "/Quenby");
  auto dlg = Dialog();
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.m_strDrive, "/");  // the current drive
  EXPECT_EQ(dlg.m_editServerPort.text, "3000");
  EXPECT_EQ(dlg.m_comboSortBy.selection, 0);
  EXPECT_FALSE(dlg.m_checkUsePairIdx.enabled);
  dlg.m_comboDrive.text = "d:";
  ASSERT_TRUE(dlg.OnOK());  // creates the Documents sub-folders
  EXPECT_EQ(Get("Drive"), "d:");
  EXPECT_EQ(Get("MaxProcessCnt"), "2");
}

// Settings that cannot be written (a read-only or full Settings folder, or
// one in the way) are said with the reason, and the dialog stays open:
// otherwise the port typed is not the port listened on.
TEST_F(Settings, SettingsThatCannotBeKeptKeepTheDialogOpen) {
  Put("[CONFIG]\nServerPort=3100\n");
  auto dlg = Dialog();
  dlg.OnInitDialog();
  dlg.m_comboDrive.text = "d:";
  dlg.m_editServerPort.text = "3999";
  const std::string settings = env_.docs + "/Quenby/Tovan/Settings";
  std::filesystem::rename(settings, settings + ".away");
  test::WriteFile(settings, "in the way");
  EXPECT_FALSE(dlg.OnOK());
  EXPECT_EQ(dlg.m_strMessage,
            "These settings could not be kept: Server Port, Client Port, Export Drive, Processor "
            "Count, Sort by, Add ID for TC, Allowed Clients, Listen Address, Upload Time "
            "Limit.\n" +
                ini_ + " cannot be written: Not a directory");
  std::filesystem::remove(settings);
  std::filesystem::rename(settings + ".away", settings);
  EXPECT_EQ(Get("ServerPort"), "3100");
  ASSERT_TRUE(dlg.OnOK());
  EXPECT_EQ(Get("ServerPort"), "3999");
}

}  // namespace
}  // namespace server
