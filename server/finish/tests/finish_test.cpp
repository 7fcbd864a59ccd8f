#include "server/finish/finish.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "server/base/log.h"
#include "server/core/context.h"
#include "server/core/settings.h"
#include "test_env.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using platform::Clock;

std::set<std::string> ZipNames(const std::string& path) {
  std::set<std::string> names;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (z == nullptr) return names;
  const auto n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) names.insert(zip_get_name(z, i, 0));
  zip_close(z);
  return names;
}

// A report's worker output, the collection client's end of the connection and
// the uploader stand-in, all inside one private folder tree.
class Finish : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetScale(0.01);
    env_.EnableLog();
    work_ = env_.work;
    ftpRoot_ = env_.root + "/ftp";
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // The report's client, back and waiting: it has sent a keep-alive.
    auto& ctx = CServerContext::GetInstance();
    ctx.SetDMSocket(std::make_shared<platform::Socket>(sv[0]), kClient);
    ASSERT_TRUE(ctx.ClientPacket(DMPacketHeader::Read(BuildBare(CMD_KEEP_ALIVE, {})), false));
    dm_ = sv[1];
    fenv_.uploaderPath = LOGFERRY_PATH;
    fenv_.workerPath = work_ + "/tovanwork.exe";
    // Far beyond what the stand-in needs, even on a loaded machine.
    fenv_.uploadLimit = std::chrono::seconds(6000);
    fenv_.extraEnvironment = {"LOGFERRY_FTP_ROOT=" + ftpRoot_};
  }
  // The report's packets came from the client served, as the receive
  // thread notes them.
  static void FinishReport(std::int32_t report, const FinishEnvironment& env) {
    CServerContext::GetInstance().NoteReportClient(report, 0, kClient);
    AfterReportFinish(report, env);
  }
  static constexpr const char* kClient = "127.0.0.1";

  void TearDown() override {
    auto& ctx = CServerContext::GetInstance();
    ctx.SetDMSocket(nullptr);
    ::close(dm_);
    std::lock_guard<CServerContext> lock(ctx);
    ctx.m_mapModelPath.clear();
    ctx.m_mapFTPInfo.clear();
    ctx.m_mapAutomationStop.clear();
  }

  // A model folder under the work folder with the worker's two ini files;
  // the report files themselves lie in its folder "out".
  std::string MakeModel(const std::string& name, const std::string& precontion = "TC-1") {
    const std::string model = work_ + "/Model/" + name;
    const std::string out = model + "/out";
    fs::create_directories(model);
    fs::create_directories(out);
    for (const char* f : {"sum.xlsm", "sum.xml", "a.xlsx", "b.xml", "cfg.xml"}) {
      test::WriteFile(out + "/" + f, std::string("content of ") + f);
    }
    test::WriteFile(model + "/FTPInfoSetting.ini",
                    "[Config]\nSummaryReportFTPFullPath=" + out + "/sum.xlsm\n" +
                        "ReportFTPFullPath=" + out + "/a.xlsx;" + out + "/b.xml;\n" +
                        "reportconfigFullPath=" + out + "/cfg.xml\n");
    test::WriteFile(model + "/PrecontionIni.ini", "[" + precontion + "]\nx=1\n");
    return model;
  }

  void SetReport(std::int32_t report, const std::vector<std::string>& models, bool upload = true) {
    auto& ctx = CServerContext::GetInstance();
    std::lock_guard<CServerContext> lock(ctx);
    auto& slots = ctx.m_mapModelPath[report];
    for (const auto& m : models) slots.emplace(1, m);
    FTPInfo ftp{};
    ftp.FTP_Uploadfile = upload ? 1 : 0;
    std::strcpy(reinterpret_cast<char*>(ftp.FTP_IP), "10.0.0.9");
    ftp.FTP_Port = 21;
    std::strcpy(reinterpret_cast<char*>(ftp.FTP_ID), "tester");
    std::strcpy(reinterpret_cast<char*>(ftp.FTP_PW), "s3cr3t-pw");
    std::strcpy(reinterpret_cast<char*>(ftp.FTP_UploadPath), "up/load");
    ctx.m_mapFTPInfo[report] = ftp;
    ctx.SetAutomationStop(1, 1, report);
  }

  std::vector<DMReply> Replies() {
    std::vector<DMReply> out;
    Packet p(1046);
    for (;;) {
      const ssize_t n = ::recv(dm_, p.data(), p.size(), MSG_DONTWAIT | MSG_WAITALL);
      if (n != 1046) break;
      out.push_back(ParseReply(p));
    }
    return out;
  }

  test::TempEnv env_;
  std::string work_, ftpRoot_;
  int dm_ = -1;
  FinishEnvironment fenv_;
};

TEST_F(Finish, ZipsNamedFilesUploadsAndReplies) {
  const std::string model = MakeModel("m1");
  fs::create_directories(work_ + "/TEMP");
  for (const char* f :
       {"abc_ReportName.txt", "velkParsing_R5.xml", "SMSPair.dat", "t1.drm", "velkparsing.xml",
        "CheckReverse1", "ReportStartDate.txt", "velkCreateReport.xml",
        // Log copies whose names hold a marker: two of ended reports, one
        // that a live report writes.
        "ReportName_x.drm", "t_SMSPair_SIM1.drm", "SMSPair-log"}) {
    test::WriteFile(work_ + "/TEMP/" + f, "x");
  }
  fs::create_directories(work_ + "/TEMP/ReportName_dir");
  SetReport(5, {model});
  auto& ctx = CServerContext::GetInstance();
  const ReportKey live{1, 6, 0};
  ctx.m_mapCopyInUse[work_ + "/TEMP/SMSPair-log"] = CopyUse{live, false};

  FinishReport(5, fenv_);

  const auto replies = Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].header.Command, CMD_STATUS);
  EXPECT_EQ(replies[0].header.nMobileID, 0);
  EXPECT_EQ(replies[0].header.nReportID, 5);
  EXPECT_EQ(replies[0].nStatus, 10);
  ASSERT_TRUE(test::MatchesDigits(replies[0].szMessage.substr(0, 10), "up/load/99"));
  const std::string zipName = replies[0].szMessage.substr(8);
  EXPECT_EQ(replies[1].header.Command, CMD_AUTOMATION_STOP);
  EXPECT_EQ(replies[1].header.nReportID, 5);
  EXPECT_EQ(replies[1].nStatus, 0);

  // The zip was named <stamp>_F<size>.zip beside the report files and sent
  // (made in the model folder, it went with it).
  const std::string local = ftpRoot_ + "/up/load/" + zipName;
  ASSERT_TRUE(fs::exists(local));
  EXPECT_EQ(zipName.find("_F" + std::to_string(fs::file_size(local)) + ".zip"), 14u);
  EXPECT_EQ(ZipNames(local),
            (std::set<std::string>{"sum.xlsm", "sum.xml", "a.xlsx", "b.xml", "cfg.xml"}));
  EXPECT_TRUE(fs::exists(ftpRoot_ + "/up/load/" + zipName));

  // The upload ini is gone, the model folder too, the shared state forgets
  // the report.
  EXPECT_FALSE(fs::exists(model + "/out/FTPInfoSetting_5.ini"));
  EXPECT_FALSE(fs::exists(model));
  EXPECT_EQ(ctx.m_mapModelPath.count(5), 0u);
  EXPECT_EQ(ctx.m_mapFTPInfo.count(5), 0u);
  EXPECT_EQ(ctx.m_mapAutomationStop.count(5), 0u);

  // Only the side files named by the workers' markers left TEMP.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(work_ + "/TEMP")) {
    left.insert(e.path().filename());
  }
  EXPECT_EQ(left, (std::set<std::string>{"t1.drm", "velkparsing.xml", "ReportName_dir",
                                         "ReportName_x.drm", "t_SMSPair_SIM1.drm", "SMSPair-log"}));
  ctx.ReleaseCopies(live, false);

  // The password went to the uploader only.
  EXPECT_EQ(test::ReadFile(log::GeneralLogPath()).find("s3cr3t-pw"), std::string::npos);
}

// Paths a worker names, with bytes of no UTF-8 and a C1 control in them,
// and those made from them: the log says them all (zip, upload settings,
// files not zipped, a folder kept, removal) without one raw byte.
TEST_F(Finish, WorkerPathsReachTheLogEscaped) {
  const std::string odd = "\xFF\xC2\x9B\xC0";
  const std::string model = MakeModel("m" + odd);
  const std::string out = model + "/out" + odd;
  fs::create_directories(out);
  test::WriteFile(out + "/sum.xlsm", "summary");
  test::WriteFile(model + "/FTPInfoSetting.ini", "[Config]\nSummaryReportFTPFullPath=" + out +
                                                     "/sum.xlsm\nReportFTPFullPath=" + out +
                                                     "/gone.xlsx\n");
  SetReport(5, {model});
  FinishReport(5, fenv_);
  const std::string done = MakeModel("n" + odd);
  SetReport(6, {done});
  FinishReport(6, fenv_);
  const auto replies = Replies();
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0].szMessage, "ERROR");  // gone.xlsx is not in the zip
  EXPECT_TRUE(fs::exists(out + "/sum.xlsm"));
  EXPECT_EQ(replies[2].nStatus, 10);
  EXPECT_NE(replies[2].szMessage, "ERROR");
  EXPECT_FALSE(fs::exists(done));
  const std::string log = test::ReadFile(log::GeneralLogPath());
  EXPECT_EQ(test::RawByteInLog(log), "");
  const std::string shown = "\\xFF\\xC2\\x9B\\xC0";
  const std::string modelShown = work_ + "/Model/m" + shown;
  for (const std::string& said :
       {"strNewIni : " + modelShown + "/out" + shown + "/FTPInfoSetting_5.ini\n",
        "not zipped : " + modelShown + "/out" + shown + "/gone.xlsx (",
        "Model folder kept, its report was not uploaded : " + modelShown + "\n",
        "Delete model : " + work_ + "/Model/n" + shown + "\n"}) {
    EXPECT_NE(log.find(said), std::string::npos) << said;
  }
}

// Every zip, and every file the finishing step writes, under a folder.
std::set<std::string> ZipsAndUploadSettings(const std::string& folder) {
  std::set<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find(".zip") != std::string::npos || name.rfind("FTPInfoSetting_", 0) == 0) {
      found.insert(it->path().string());
    }
  }
  return found;
}

// A report is told uploaded only when every file its worker named is in the
// zip: a folder name with a line break (the upload list's paths come cut),
// a named file that is not there, or nothing to zip at all give "ERROR",
// send nothing, and leave the model folder with the report's files.
TEST_F(Finish, ReportIsToldUploadedOnlyWithItsFilesInTheZip) {
  struct Case {
    const char* name;
    std::string folder;      // the model folder's name
    std::string reportList;  // ReportFTPFullPath below the model folder
    const char* precontion;
    const char* reason;
  } cases[] = {
      {"LineFeedInTheName", "lf\nname", "/Report.xlsx;", "TC-1", "is refused"},
      {"CarriageReturnInTheName", "cr\rname", "/Report.xlsx;", "TC-1", "is refused"},
      {
          "NamedFileMissing",
          "gone",
          "/Report.xlsx;/Gone.xlsx",
          "TC-1",
          "Gone.xlsx (",
      },
      {"NothingToZip", "empty", "", "ATT-1", "no report file to put in it"},
  };
  std::int32_t report = 1801;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written as the worker writes it: the folder's name as it stands.
    const std::string m = work_ + "/Model/" + c.folder;
    fs::create_directories(m);
    test::WriteFile(m + "/Summary.xlsm", "summary");
    test::WriteFile(m + "/Report.xlsx", "report");
    std::string list;
    if (!c.reportList.empty()) {
      for (const auto& piece : {std::string("/Report.xlsx"), std::string("/Gone.xlsx")}) {
        if (c.reportList.find(piece) != std::string::npos) list += m + piece + ";";
      }
    }
    test::WriteFile(m + "/FTPInfoSetting.ini", "[Config]\nSummaryReportFTPFullPath=" + m +
                                                   "/Summary.xlsm\nReportFTPFullPath=" + list +
                                                   "\n");
    test::WriteFile(m + "/PrecontionIni.ini", std::string("[") + c.precontion + "]\n");
    SetReport(report, {m});
    FinishReport(report, fenv_);
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].nStatus, 10);
    EXPECT_EQ(replies[0].szMessage, "ERROR");
    EXPECT_EQ(replies[1].header.Command, CMD_AUTOMATION_STOP);
    EXPECT_EQ(test::ReadFile(m + "/Summary.xlsm"), "summary");
    EXPECT_EQ(test::ReadFile(m + "/Report.xlsx"), "report");
    EXPECT_EQ(ZipsAndUploadSettings(work_), std::set<std::string>{});
    const std::string log = test::ReadFile(log::GeneralLogPath());
    const std::string line =
        "GetFTPUploadFile report id : " + std::to_string(report) + ", upload reply ERROR : ";
    const auto at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.substr(at, log.find('\n', at) - at).find(c.reason), std::string::npos);
    ++report;
  }
  EXPECT_FALSE(fs::exists(ftpRoot_));  // nothing was sent
}

// The folder for the zip comes from the worker's upload list; the zip and
// the upload settings (with the FTP password) are written only in the
// report's own model folder or a folder inside it. Any other folder is
// refused with "ERROR" and a reason, and nothing is written there.
TEST_F(Finish, ZipIsMadeOnlyInTheReportsOwnModelFolder) {
  const std::string outside = env_.root + "/outside";
  const std::string other = MakeModel("other");
  fs::create_directories(outside);
  fs::create_directories(work_ + "/Settings");
  fs::create_directories(work_ + "/TEMP");
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> folder;  // from the model folder
    bool refused;
  } cases[] = {
      {"WorkingFolder", [&](const std::string&) { return work_; }, true},
      {"Settings", [&](const std::string&) { return work_ + "/Settings"; }, true},
      {"TEMP", [&](const std::string&) { return work_ + "/TEMP"; }, true},
      {"Outside", [&](const std::string&) { return outside; }, true},
      {"AnotherModelFolder", [&](const std::string&) { return other + "/out"; }, true},
      {"UpAndOut", [&](const std::string& m) { return m + "/../other/out"; }, true},
      {"LinkInside",
       [&](const std::string& m) {
         fs::create_directory_symlink(outside, m + "/linked");
         return m + "/linked";
       },
       true},
      {"RelativeToTheWorkFolder", [&](const std::string&) { return std::string("Settings"); },
       true},
      {"FolderInsideTheModel",
       [&](const std::string& m) {
         fs::create_directories(m + "/deep/er");
         return m + "/deep/er";
       },
       false},
  };
  std::int32_t report = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string m = MakeModel("z" + std::to_string(report));
    const std::string folder = c.folder(m);
    const std::string real = folder[0] == '/' ? folder : work_ + "/" + folder;
    for (const char* f : {"sum.xlsm", "a.xlsx"}) test::WriteFile(real + "/" + f, "x");
    test::WriteFile(m + "/FTPInfoSetting.ini", "[Config]\nSummaryReportFTPFullPath=" + folder +
                                                   "/sum.xlsm\nReportFTPFullPath=" + folder +
                                                   "/a.xlsx\n");
    SetReport(report, {m});
    FinishReport(report, fenv_);
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].nStatus, 10);
    if (c.refused) {
      EXPECT_EQ(replies[0].szMessage, "ERROR");
      const std::string log = test::ReadFile(log::GeneralLogPath());
      const std::string line = "GetFTPUploadFile report id : " + std::to_string(report) +
                               ", upload reply ERROR : the folder for the zip ";
      const auto at = log.find(line);
      ASSERT_NE(at, std::string::npos) << log;
      EXPECT_NE(log.substr(at, log.find('\n', at) - at).find(" is refused: "), std::string::npos);
      EXPECT_TRUE(fs::exists(m + "/FTPInfoSetting.ini"));  // the report stays
      EXPECT_EQ(ZipsAndUploadSettings(work_), std::set<std::string>{});
      EXPECT_EQ(ZipsAndUploadSettings(outside), std::set<std::string>{});
      EXPECT_FALSE(fs::exists(ftpRoot_));
    } else {
      EXPECT_NE(replies[0].szMessage, "ERROR");
      EXPECT_FALSE(fs::exists(m));
      EXPECT_EQ(ZipNames(ftpRoot_ + "/up/load/" + replies[0].szMessage.substr(8)),
                (std::set<std::string>{"sum.xlsm", "a.xlsx"}));
    }
    ++report;
  }
  EXPECT_EQ(test::ReadFile(log::GeneralLogPath()).find("s3cr3t"), std::string::npos);
}

TEST_F(Finish, SummaryFilesDroppedForKindOne) {
  const std::string model = MakeModel("m1", "ATT-1 call");
  SetReport(6, {"ERROR", model});
  FinishReport(6, fenv_);
  const auto replies = Replies();
  ASSERT_EQ(replies.size(), 2u);
  const std::string local = ftpRoot_ + "/up/load/" + replies[0].szMessage.substr(8);
  EXPECT_EQ(ZipNames(local), (std::set<std::string>{"a.xlsx", "b.xml", "cfg.xml"}));
}

TEST_F(Finish, PrecontionKinds) {
  const struct {
    const char* sections;
    int kind;
  } cases[] = {{"[TC-1]\n", 0},       {"[x ATT-1]\n", 1},   {"[VOL-1]\n[NR-1]\n", 1},
               {"[NR-1 ATT-1]\n", 2}, {"[a]\n[NR-1]\n", 2}, {"", 0}};
  for (const auto& c : cases) {
    const std::string model = work_ + "/Model/k";
    fs::create_directories(model);
    test::WriteFile(model + "/PrecontionIni.ini", c.sections);
    ReportFinishData data;
    data.hasModelEntry = true;
    data.modelPaths = {"ERROR", model};
    EXPECT_EQ(LoadPrecontionIni(data, work_), c.kind) << c.sections;
  }
}

TEST_F(Finish, UploadCodesGiveStatuses) {
  const struct {
    const char* result;
    std::int32_t status;
    const char* logLine;
  } cases[] = {{"426", 17, "\tFTP Upload Fail(426: transfer aborted)\n"},
               {"530", 18, "\tFTP Upload Fail(530: login failed)\n"},
               {"550", 19, "\tFTP Upload Fail(550: permission denied)\n"},
               {"552", 20, "\t17: FTP Upload Fail(552: insufficient storage space in system)\n"},
               {"0", 10, nullptr}};
  std::int32_t report = 20;
  for (const auto& c : cases) {
    SetReport(report, {MakeModel("m" + std::to_string(report))});
    FinishEnvironment e = fenv_;
    e.extraEnvironment.push_back(std::string("LOGFERRY_RESULT=") + c.result);
    FinishReport(report, e);
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 2u) << c.result;
    EXPECT_EQ(replies[0].nStatus, c.status) << c.result;
    if (c.logLine != nullptr) {
      EXPECT_NE(test::ReadFile(log::GeneralLogPath()).find(c.logLine), std::string::npos);
    }
    ++report;
  }
  for (int code : {0, 1, 425, 999, -1}) EXPECT_EQ(UploadStatusForCode(code).status, 10);
}

// An uploader that was killed, crashed, ended without leaving its result or
// left one that is no number, or that could not start, has not sent the zip
// for sure: the client gets 17 (transfer aborted), never 10, and the log says
// how the uploader ended.
TEST_F(Finish, FailedUploadIsNeverToldAsDone) {
  const struct {
    const char* result;  // LOGFERRY_RESULT; nullptr: no uploader at all
    std::int32_t status;
    const char* logLine;
  } cases[] = {
      {"signal:9", 17, "\tFTP Upload Fail(Logferry ended by signal 9 (SIGKILL); "},
      {"signal:11", 17, "\tFTP Upload Fail(Logferry ended by signal 11 (SIGSEGV); "},
      {"exit:3", 17,
       "\tFTP Upload Fail(Logferry ended with exit status 3 and left no FTP Error Code; "},
      {"exit:0", 17,
       "\tFTP Upload Fail(Logferry ended with exit status 0 and left no FTP Error Code; "},
      {"code:abc", 17, "left FTP Error Code \"abc\", which is no number: transfer aborted)\n"},
      {"code:4294967722", 17, "left FTP Error Code \"4294967722\", which is no number"},
      {"code:", 17, "left FTP Error Code \"\", which is no number"},
      {nullptr, 17, "\tFTP Upload Fail(Logferry could not start: "},
      {"code: 530 ", 18, "\tFTP Upload Fail(530: login failed)\n"},
      {"0", 10, "\tLogferry ended : pid "},
  };
  std::int32_t report = 80;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result != nullptr ? c.result : "no uploader");
    const std::string model = MakeModel("m" + std::to_string(report));
    SetReport(report, {model});
    FinishEnvironment e = fenv_;
    if (c.result != nullptr) {
      e.extraEnvironment.push_back(std::string("LOGFERRY_RESULT=") + c.result);
    } else {
      e.uploaderPath = env_.root + "/missing/Logferry.exe";
    }
    FinishReport(report, e);
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].header.Command, CMD_STATUS);
    EXPECT_EQ(replies[0].nStatus, c.status);
    EXPECT_EQ(replies[1].header.Command, CMD_AUTOMATION_STOP);
    const std::string log = test::ReadFile(log::GeneralLogPath());
    EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(model + "/out/FTPInfoSetting_" + std::to_string(report) + ".ini"));
    // The report's files go only with an upload that was made.
    EXPECT_EQ(fs::exists(model), c.status != 10);
    ++report;
  }
}

TEST_F(Finish, HungUploaderIsEndedAtItsLimit) {
  const std::string model = MakeModel("m7");
  SetReport(7, {model});
  FinishEnvironment e = fenv_;
  e.uploadLimit = std::chrono::seconds(5);
  e.extraEnvironment.push_back("LOGFERRY_RESULT=hang");
  FinishReport(7, e);
  const auto replies = Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].nStatus, 17);
  EXPECT_EQ(replies[1].header.Command, CMD_AUTOMATION_STOP);
  EXPECT_FALSE(fs::exists(model + "/out/FTPInfoSetting_7.ini"));

  // An uploader that cannot start has sent nothing either.
  SetReport(8, {MakeModel("m8")});
  e.uploaderPath = env_.root + "/missing/Logferry.exe";
  FinishReport(8, e);
  const auto more = Replies();
  ASSERT_EQ(more.size(), 2u);
  EXPECT_EQ(more[0].nStatus, 17);
}

TEST_F(Finish, UploadIniIsPrivateAndNeverZipped) {
  const std::string model = MakeModel("m1");
  // A report list that names the upload ini itself, and a stale one there.
  test::WriteFile(model + "/out/FTPInfoSetting_9.ini", "[Config]\nold=1\n");
  test::WriteFile(model + "/FTPInfoSetting.ini",
                  "[Config]\nSummaryReportFTPFullPath=" + model + "/out/sum.xlsm\n" +
                      "ReportFTPFullPath=" + model + "/out/FTPInfoSetting_9.ini;" + model +
                      "/out/a.xlsx\n");
  SetReport(9, {model});
  const ReportFinishData data = TakeReportFinishData(9);
  FTPUploadJob job;
  const UploadFiles files = GetFTPUploadFile(job, data, work_);
  ASSERT_EQ(files.iniPath, model + "/out/FTPInfoSetting_9.ini");
  struct stat st {};
  ASSERT_EQ(::stat(files.iniPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ZipNames(files.zipPath), (std::set<std::string>{"sum.xlsm", "sum.xml", "a.xlsx"}));
  const std::string ini = test::ReadFile(files.iniPath);
  EXPECT_NE(ini.find("FTPPW=s3cr3t-pw\n"), std::string::npos);
  EXPECT_NE(ini.find("FTPID=tester\n"), std::string::npos);
  EXPECT_NE(ini.find("SummaryReportFTPFullPath=" + files.zipPath + "\n"), std::string::npos);
  EXPECT_EQ(ini.find("old=1"), std::string::npos);

  // The uploader leaves its result without opening the file to others.
  const UploaderRun run = StartUploader(files.iniPath, fenv_);
  EXPECT_TRUE(run.started && run.ended);
  ASSERT_EQ(::stat(files.iniPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(test::ReadFile(files.iniPath).find("FTP Error Code=0"), std::string::npos);
}

TEST_F(Finish, ModelFoldersOutsideTheWorkFolderAreLeftAlone) {
  const std::string outside = env_.root + "/elsewhere";
  fs::create_directories(outside);
  test::WriteFile(outside + "/keep.txt", "x");
  const std::string model = MakeModel("real");
  fs::create_directory_symlink(outside, work_ + "/Model/link");
  fs::create_directory_symlink(work_ + "/Model", work_ + "/ModelLink");

  EXPECT_EQ(ModelFolderInside(model, work_), model);
  EXPECT_EQ(ModelFolderInside("Model/real", work_), model);
  EXPECT_EQ(ModelFolderInside(work_ + "/Model/../Model/real/", work_), model);
  for (const std::string& bad :
       {outside, work_ + "/Model/link", work_ + "/ModelLink/real", work_, work_ + "/",
        work_ + "/..", work_ + "/Model/missing", std::string("../elsewhere"), std::string("")}) {
    EXPECT_FALSE(ModelFolderInside(bad, work_).has_value()) << bad;
  }

  SetReport(11, {outside, work_ + "/Model/link", work_ + "/ModelLink/real"}, false);
  FinishReport(11, fenv_);
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
  EXPECT_TRUE(fs::exists(model + "/FTPInfoSetting.ini"));
  EXPECT_TRUE(fs::is_symlink(work_ + "/Model/link"));
  const auto replies = Replies();
  ASSERT_EQ(replies.size(), 1u);  // no upload asked: only the final reply
  EXPECT_EQ(replies[0].header.Command, CMD_AUTOMATION_STOP);
}

TEST_F(Finish, NoFolderForTheZipGivesTheErrorReply) {
  const std::string model = work_ + "/Model/nofolder";
  fs::create_directories(model);
  test::WriteFile(model + "/FTPInfoSetting.ini",
                  "[Config]\nSummaryReportFTPFullPath=sum.xlsm\nReportFTPFullPath=a.xlsx\n");
  SetReport(12, {model});
  const auto before = fs::current_path();
  FinishReport(12, fenv_);
  const auto replies = Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].nStatus, 10);
  EXPECT_EQ(replies[0].szMessage, "ERROR");
  EXPECT_EQ(replies[1].header.Command, CMD_AUTOMATION_STOP);
  EXPECT_FALSE(fs::exists(before / "FTPInfoSetting_12.ini"));
  EXPECT_FALSE(fs::exists("/FTPInfoSetting_12.ini"));
  EXPECT_FALSE(fs::exists(ftpRoot_));  // the uploader never ran
}

TEST_F(Finish, UnknownReportGetsTheFinalReplyAtOnce) {
  CServerContext::GetInstance().SetAutomationStop(1, 0, 44);
  FinishReport(44, fenv_);
  const auto replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].header.Command, CMD_AUTOMATION_STOP);
  EXPECT_EQ(replies[0].header.nReportID, 44);
  EXPECT_EQ(replies[0].header.nMobileID, 0);
  EXPECT_EQ(replies[0].header.nIndexID, 0);
  EXPECT_EQ(CServerContext::GetInstance().m_mapAutomationStop.count(44), 0u);
  EXPECT_NE(test::ReadFile(log::GeneralLogPath()).find("\tsendToDM( nReportID, 0x18, 0, 0 )\n"),
            std::string::npos);
}

TEST_F(Finish, DeleteFolderTreeTakesReadOnlyEntriesButNoLinkTargets) {
  const std::string tree = work_ + "/tree";
  fs::create_directories(tree + "/sub/deeper");
  test::WriteFile(tree + "/sub/deeper/f", "x");
  test::WriteFile(tree + "/ro", "x");
  fs::permissions(tree + "/ro", fs::perms::owner_read);
  fs::permissions(tree + "/sub/deeper", fs::perms::owner_read | fs::perms::owner_exec);
  const std::string target = env_.root + "/target";
  fs::create_directories(target);
  test::WriteFile(target + "/keep", "x");
  fs::create_directory_symlink(target, tree + "/link");
  EXPECT_FALSE(DeleteFolderTree(""));
  EXPECT_TRUE(DeleteFolderTree(tree));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_TRUE(fs::exists(target + "/keep"));
}

TEST_F(Finish, BatchSummaryRunsTheWorkerWithoutArguments) {
  const std::string journal = env_.root + "/summary.txt";
  test::WriteFile(fenv_.workerPath, "#!/bin/sh\necho \"$#\" >> " + journal + "\n");
  fs::permissions(fenv_.workerPath, fs::perms::owner_all);
  auto& ctx = CServerContext::GetInstance();
  ctx.m_nBatchSummary = 1;
  ctx.m_bServerRun = true;  // a stop of the server would end the summary run
  ctx.SetAutomationStop(1, 1, 13);
  FinishReport(13, fenv_);
  ctx.m_bServerRun = false;
  ctx.m_nBatchSummary = 0;
  EXPECT_EQ(test::ReadFile(journal), "0\n");
  EXPECT_EQ(ctx.m_bFinishing.load(), 0);
  EXPECT_EQ(Replies().size(), 1u);
  EXPECT_NE(test::ReadFile(log::GeneralLogPath())
                .find("\t***** Run batch summary program[" + fenv_.workerPath + "]\n"),
            std::string::npos);
}

// Two reports finishing in the same second with zips of the same size must
// not get one name; nor may a server started again within that second give
// out a name of the run before.
TEST_F(Finish, ZipStampsAreNeverGivenTwice) {
  const std::string file = work_ + "/Settings/ZipStamp.txt";
  const std::time_t now = std::time(nullptr);
  auto at = [now](int seconds) { return MakeTimeStamp(now + seconds); };
  {
    ZipStampBook book(file);
    struct Take {
      std::uint64_t size;
      int clock;  // seconds from now
      int stamp;  // seconds from now of the stamp given out
    } takes[] = {{100, 0, 0},
                 {100, 0, 1},
                 {200, 0, 0},
                 {100, 0, 2},
                 {200, 1, 1},
                 // A clock set back gives no earlier stamp.
                 {300, -3600, 1},
                 {100, -3600, 3}};
    for (const auto& t : takes) {
      EXPECT_EQ(book.Take(t.size, now + t.clock), at(t.stamp)) << t.size << " at " << t.clock;
    }
    EXPECT_EQ(test::ReadFile(file), at(3) + "\n");
  }
  // A restart within the same second goes on after the last stamp given out,
  // whatever the size.
  ZipStampBook again(file);
  EXPECT_EQ(again.Take(999, now), at(4));
  EXPECT_EQ(again.Take(999, now), at(5));
  EXPECT_EQ(again.Take(998, now + 5), at(5));
  // A file that names no stamp, or one past tomorrow, is not followed.
  for (const std::string& kept : {std::string("junk\n"), MakeTimeStamp(now + 3 * 86400)}) {
    test::WriteFile(file, kept);
    EXPECT_EQ(ZipStampBook(file).Take(1, now), at(0)) << kept;
  }
}

// When the stamp file cannot be written, no stamp is kept for a restart: a
// stamp is then given out only once the clock has passed it, so a server
// started again at once (its clock no earlier) gives none of them again.
TEST_F(Finish, ZipStampsAreNeverGivenTwiceWithoutAStampFile) {
  test::WriteFile(env_.root + "/a-file", "");
  fs::create_directories(env_.root + "/a-folder/ZipStamp.txt/in-the-way");
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"FolderIsAFile", env_.root + "/a-file/ZipStamp.txt"},
      {"FileIsAFolder", env_.root + "/a-folder/ZipStamp.txt"},
      {"ReadOnlyFileSystem", "/proc/self/tovan-zip-stamps/ZipStamp.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A clock that stands still until the book waits.
    std::time_t clock = std::time(nullptr);
    int pauses = 0;
    ZipStampBook::WallClock wall{[&] { return clock; },
                                 [&] {
                                   ++pauses;
                                   ++clock;
                                 }};
    std::set<std::string> given;
    for (int run = 0; run < 3; ++run) {
      // Each run is a server started again within the second the run before
      // ended in, giving out zips of one size.
      ZipStampBook book(c.file, wall);
      for (int zip = 0; zip < 3; ++zip) {
        const std::string stamp = book.Take(100, clock);
        EXPECT_TRUE(given.insert(stamp).second) << "given twice: " << stamp;
        EXPECT_LT(stamp, MakeTimeStamp(clock)) << "given out before its second was over";
      }
    }
    EXPECT_GT(pauses, 0);
    EXPECT_FALSE(fs::exists(c.file) && fs::is_regular_file(c.file));
  }
  EXPECT_NE(test::ReadFile(log::GeneralLogPath())
                .find("ZipStamp.txt cannot be written (Not a directory): no stamp is kept for a "
                      "restart, so each zip stamp is given out only once the clock has passed "
                      "its second\n"),
            std::string::npos)
      << test::ReadFile(log::GeneralLogPath());
}

// A client that asked for an upload hears of it whenever a run did not end
// in a failure it was told of; a model folder that holds what the server
// keeps (TEMP, with the live log copies) is never deleted.
TEST_F(Finish, UploadAskedIsAlwaysAnswered) {
  const std::string noIni = work_ + "/Model/noini";
  fs::create_directories(noIni);
  fs::create_directories(work_ + "/TEMP");
  test::WriteFile(work_ + "/TEMP/t1.drm", "live");
  struct Case {
    std::vector<std::string> slots;
    bool upload;
    bool uploadReply;  // status 10 with "ERROR"
  } cases[] = {
      {{""}, true, true},                 // the worker's folder was refused
      {{noIni}, true, true},              // a folder without an upload list
      {{work_ + "/TEMP"}, true, true},    // refused here too
      {{"ERROR", ""}, true, true},        // one run failed, one left nothing
      {{"ERROR"}, true, false},           // DM was told of the failure
      {{""}, false, false},               // no upload asked
      {{work_ + "/TEMP"}, false, false},  // nor here
  };
  std::int32_t report = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(report);
    SetReport(report, c.slots, c.upload);
    FinishReport(report, fenv_);
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), c.uploadReply ? 2u : 1u);
    if (c.uploadReply) {
      EXPECT_EQ(replies[0].header.Command, CMD_STATUS);
      EXPECT_EQ(replies[0].header.nMobileID, 0);
      EXPECT_EQ(replies[0].header.nReportID, report);
      EXPECT_EQ(replies[0].nStatus, 10);
      EXPECT_EQ(replies[0].szMessage, "ERROR");
    }
    EXPECT_EQ(replies.back().header.Command, CMD_AUTOMATION_STOP);
    EXPECT_EQ(test::ReadFile(work_ + "/TEMP/t1.drm"), "live");
    ++report;
  }
  EXPECT_FALSE(fs::exists(ftpRoot_));  // nothing was sent
}

// A zip that cannot be made is said in the log with the reason.
TEST_F(Finish, ZipNotMadeIsLoggedWithItsReason) {
  const std::string model = MakeModel("m70");
  fs::create_directories(model + "/out/FTPReportFiles_70.zip/in-the-way");
  SetReport(70, {model});
  FinishReport(70, fenv_);
  const auto replies = Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].szMessage, "ERROR");
  const std::string log = test::ReadFile(log::GeneralLogPath());
  const std::string line =
      "GetFTPUploadFile report id : 70, zip " + model + "/out/FTPReportFiles_70.zip not made : ";
  const auto at = log.find(line);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_NE(log[at + line.size()], '\n');  // a reason follows
}

// Every "ERROR" upload reply has its reason in the log: an upload list left
// empty (a worker on a full disk), one whose paths have no folder, a zip that
// cannot be made, upload settings that cannot be written, no list at all.
TEST_F(Finish, EveryErrorReplyIsLoggedWithItsReason) {
  struct Case {
    const char* name;
    std::function<std::string(std::int32_t)> prepare;  // the model folder
    std::string reason;
    std::function<void(FTPInfo&)> ftp = {};  // the client's FTP info, changed
  };
  auto put = [](std::uint8_t* field, const char* text) {
    std::strcpy(reinterpret_cast<char*>(field), text);
  };
  const Case cases[] = {
      {"EmptyUploadList",
       [&](std::int32_t r) {
         const std::string m = MakeModel("e" + std::to_string(r));
         test::WriteFile(m + "/FTPInfoSetting.ini", "");
         return m;
       },
       "no folder for the zip: neither SummaryReportFTPFullPath nor ReportFTPFullPath of "},
      {"PathsWithoutFolder",
       [&](std::int32_t r) {
         const std::string m = MakeModel("e" + std::to_string(r));
         test::WriteFile(m + "/FTPInfoSetting.ini",
                         "[Config]\nSummaryReportFTPFullPath=sum.xlsm\nReportFTPFullPath=a.xlsx\n");
         return m;
       },
       "names a file in a folder (its paths have no folder part)"},
      {"ZipInTheWay",
       [&](std::int32_t r) {
         const std::string m = MakeModel("e" + std::to_string(r));
         fs::create_directories(m + "/out/FTPReportFiles_" + std::to_string(r) + ".zip/in-the-way");
         return m;
       },
       "zip " + work_ + "/Model/e92/out/FTPReportFiles_92.zip not made : "},
      {"UploadSettingsUnwritable",
       [&](std::int32_t r) {
         const std::string m = MakeModel("e" + std::to_string(r));
         fs::create_directories(m + "/out/FTPInfoSetting_" + std::to_string(r) + ".ini/in-the-way");
         return m;
       },
       "cannot be written : Is a directory"},
      {"ZipFolderWithAControlCharacter",
       [&](std::int32_t r) {
         // The path cut at the escape names a file of its own.
         const std::string m = MakeModel("e" + std::to_string(r));
         const std::string odd = work_ + "/o\x1B" + std::to_string(r);
         fs::create_directories(odd);
         test::WriteFile(odd + "/sum.xlsm", "summary");
         test::WriteFile(work_ + "/o", "not the zip");
         test::WriteFile(m + "/FTPInfoSetting.ini",
                         "[Config]\nSummaryReportFTPFullPath=" + odd + "/sum.xlsm\n");
         return m;
       },
       "holds a control character, which the upload settings cannot carry"},
      // The uploader would take each value cut at the control character:
      // another remote folder, or another login, than the reply names.
      {"UploadPathWithAControlCharacter",
       [&](std::int32_t r) { return MakeModel("e" + std::to_string(r)); },
       "the FTP info's FTPUploadPath up/lo\\x1Bad holds a control character",
       [&](FTPInfo& f) {
         put(f.FTP_UploadPath,
             "up/lo\x1B"
             "ad");
       }},
      {"UploadPathWithATab", [&](std::int32_t r) { return MakeModel("e" + std::to_string(r)); },
       "the FTP info's FTPUploadPath up/lo\\x09ad holds a control character",
       [&](FTPInfo& f) { put(f.FTP_UploadPath, "up/lo\tad"); }},
      {"HostWithAControlCharacter",
       [&](std::int32_t r) { return MakeModel("e" + std::to_string(r)); },
       "the FTP info's FTPIP 10.0.0.9\\x7F holds a control character",
       [&](FTPInfo& f) { put(f.FTP_IP, "10.0.0.9\x7F"); }},
      {"UserWithAControlCharacter",
       [&](std::int32_t r) { return MakeModel("e" + std::to_string(r)); },
       // A line break would add a key of its own: a forged file to send.
       "the FTP info's FTPID me\\x0ASummaryReportFTPFullPath=/x holds a control character",
       [&](FTPInfo& f) { put(f.FTP_ID, "me\nSummaryReportFTPFullPath=/x"); }},
      {"PasswordWithAControlCharacter",
       [&](std::int32_t r) { return MakeModel("e" + std::to_string(r)); },
       "the FTP info's FTPPW holds a control character, which the upload settings cannot carry",
       [&](FTPInfo& f) { put(f.FTP_PW, "s3cr3t\r-pw"); }},
      {"NoUploadList",
       [&](std::int32_t r) {
         const std::string m = work_ + "/Model/e" + std::to_string(r);
         fs::create_directories(m);
         return m;
       },
       "no model folder names files to upload"},
  };
  std::int32_t report = 90;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetReport(report, {c.prepare(report)});
    if (c.ftp) c.ftp(CServerContext::GetInstance().m_mapFTPInfo[report]);
    FinishReport(report, fenv_);
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].nStatus, 10);
    EXPECT_EQ(replies[0].szMessage, "ERROR");
    const std::string log = test::ReadFile(log::GeneralLogPath());
    const std::string line =
        "GetFTPUploadFile report id : " + std::to_string(report) + ", upload reply ERROR : ";
    const auto at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string reason = log.substr(at + line.size(), log.find('\n', at) - at - line.size());
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    ++report;
  }
  EXPECT_FALSE(fs::exists(ftpRoot_));  // nothing was sent
  EXPECT_EQ(test::ReadFile(log::GeneralLogPath()).find("s3cr3t"), std::string::npos);
}

// Blanks at either end of a value, and quotes around it, are the client's
// own: the uploader reads each value as the client sent it, and the reply
// names the remote folder the zip went to.
TEST_F(Finish, FTPInfoReachesTheUploaderWhole) {
  SetReport(7, {MakeModel("m7")});
  const std::pair<const char*, std::string> values[] = {
      {"FTPIP", " 10.0.0.9"}, {"FTPID", "'tester'"}, {"FTPPW", "pw "}, {"FTPUploadPath", " up/x "}};
  {
    auto& ctx = CServerContext::GetInstance();
    std::lock_guard<CServerContext> lock(ctx);
    FTPInfo& f = ctx.m_mapFTPInfo[7];
    std::strcpy(reinterpret_cast<char*>(f.FTP_IP), values[0].second.c_str());
    std::strcpy(reinterpret_cast<char*>(f.FTP_ID), values[1].second.c_str());
    std::strcpy(reinterpret_cast<char*>(f.FTP_PW), values[2].second.c_str());
    std::strcpy(reinterpret_cast<char*>(f.FTP_UploadPath), values[3].second.c_str());
  }
  FTPUploadJob job;
  const UploadFiles upload = GetFTPUploadFile(job, TakeReportFinishData(7), work_);
  ASSERT_FALSE(upload.iniPath.empty()) << upload.errorReason;
  for (const auto& [key, value] : values) {
    EXPECT_EQ(platform::ini::Read(upload.iniPath, "Config", key), value) << key;
  }
  EXPECT_EQ(platform::ini::Read(upload.iniPath, "Config", "SummaryReportFTPFullPath"),
            upload.zipPath);
  EXPECT_EQ(upload.outText.rfind(" up/x /", 0), 0u) << upload.outText;
}

TEST_F(Finish, UploadTimeLimitIsASetting) {
  const std::string ini = GetServerIniPath(true);
  EXPECT_EQ(DefaultFinishEnvironment().uploadLimit, std::chrono::seconds(600));
  platform::ini::WriteString(ini, "CONFIG", "UploadTimeLimit", "42");
  const FinishEnvironment e = DefaultFinishEnvironment();
  EXPECT_EQ(e.uploadLimit, std::chrono::seconds(42));
  EXPECT_EQ(e.uploaderPath, platform::ProgramFolder() + "/Logferry.exe");
  EXPECT_EQ(e.workerPath, work_ + "/tovanwork.exe");
  platform::ini::WriteString(ini, "CONFIG", "UploadTimeLimit", "none");
  EXPECT_EQ(DefaultFinishEnvironment().uploadLimit, std::chrono::seconds(600));
}

}  // namespace
}  // namespace server
