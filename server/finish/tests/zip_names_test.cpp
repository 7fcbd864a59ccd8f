// Zip names over the whole core: many reports whose zips have the same size
// finish within the same seconds and upload into one FTP folder. Every report
// must get a name of its own, and the zip of that name must hold its own
// report's files.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <set>

#include "core_fixture.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using platform::Clock;
using namespace std::chrono_literals;

// The text of one file inside a zip; empty when it is not there.
std::string ZipEntry(const std::string& path, const char* name) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (z == nullptr) return {};
  std::string text;
  if (zip_file_t* f = zip_fopen(z, name, 0)) {
    char buf[256];
    for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) {
      text.append(buf, static_cast<std::size_t>(n));
    }
    zip_fclose(f);
  }
  zip_close(z);
  return text;
}

class ZipNames : public test::CoreFixture {
 protected:
  // One collection-client connection of its own, with its keep-alive.
  struct Connection {
    dmclient::Client client;
    std::mutex sendMutex;
    std::atomic<bool> stop{false};
    std::thread keepAlive;

    bool Send(const Packet& p) {
      std::lock_guard<std::mutex> lock(sendMutex);
      return client.Send(p);
    }
    ~Connection() {
      stop = true;
      if (keepAlive.joinable()) keepAlive.join();
      client.Close();
    }
  };

  void SetUp() override {
    // The clock runs slow enough that a loaded machine still keeps each
    // connection's keep-alive and each worker's connect in time.
    PrepareCore(0.1, 10000, 8);
    // 130 worker ports from one base, below the ports the system hands out
    // and apart from those of other test programs running at the same time.
    platform::ini::WriteString(env_.docs + "/Quenby/Tovan/Settings/TovanServer.ini", "CONFIG",
                               "CientPort", std::to_string(20000 + (::getpid() % 60) * 200));
    ftpRoot_ = env_.root + "/ftp";
    Knob("LOGFERRY_FTP_ROOT", ftpRoot_);
    Knob("TOVANWORK_MODEL_DIR", "Model/R%R");
    ASSERT_NO_FATAL_FAILURE(StartCore());
    // The fixture's own connection is not used: each round brings its own.
    StopClient();
  }

  // Sends reports [first, first + count) on a new connection and reads until
  // each has had its final reply.
  void RunConnection(int first, int count) {
    Connection c;
    const int port = receiver_->Receive().ListeningPort();
    ASSERT_TRUE(c.client.Connect("127.0.0.1", port));
    c.keepAlive = std::thread([&c] {
      while (!c.stop) {
        c.Send(BuildBare(CMD_KEEP_ALIVE, {}));
        Clock::SleepFor(5s);
      }
    });
    for (int r = first; r < first + count; ++r) {
      const ReportKey key{1, r, 0};
      ASSERT_TRUE(c.Send(BuildBare(CMD_AUTOMATION_START, {0, r, 0})));
      FTPInfoSpec ftp;
      ftp.upload = true;
      ftp.ip = "127.0.0.1";
      ftp.id = "user";
      ftp.password = "pw";
      ftp.uploadPath = "drop";
      ASSERT_TRUE(c.Send(BuildFTPInfo(CMD_FTP_INFO, key, ftp)));
      ReportStartSpec spec;
      spec.key = key;
      spec.path = "D:\\logs\\z" + std::to_string(r) + ".drm";
      ASSERT_TRUE(c.Send(BuildReportStart(spec)));
      ASSERT_TRUE(c.Send(BuildDMMessage(key, BuildDMRecord(7, 1, 0, "log"))));
      ASSERT_TRUE(c.Send(BuildBare(CMD_REPORT_END, key)));
      ASSERT_TRUE(c.Send(BuildAutomationStop({0, r, 0}, 1)));
    }
    int finals = 0;
    while (finals < count) {
      const auto reply = c.client.ReadReply(test::kWaitLimit);
      ASSERT_TRUE(reply.has_value()) << finals << " of " << count << " reports finished";
      const std::int32_t r = reply->header.nReportID;
      if (reply->header.Command == CMD_AUTOMATION_STOP) {
        ++finals;
        ++finals_[r];
      } else if (reply->header.nMobileID == 0) {
        uploads_[r].push_back(*reply);
      } else {
        statuses_[r].push_back(reply->nStatus);
      }
    }
  }

  std::string ftpRoot_;
  std::map<std::int32_t, int> finals_;
  std::map<std::int32_t, std::vector<std::int32_t>> statuses_;
  std::map<std::int32_t, std::vector<DMReply>> uploads_;
};

TEST_F(ZipNames, EveryReportGetsAZipOfItsOwn) {
  constexpr int kFirst = 100, kReports = 130, kConnections = 3;
  // Three-digit report ids: every report's zip has the same size.
  for (int c = 0, first = kFirst; c < kConnections; ++c) {
    const int count = (kReports - (first - kFirst)) / (kConnections - c);
    ASSERT_NO_FATAL_FAILURE(RunConnection(first, count));
    first += count;
  }

  std::set<std::string> names;
  for (int r = kFirst; r < kFirst + kReports; ++r) {
    SCOPED_TRACE("report " + std::to_string(r));
    EXPECT_EQ(finals_[r], 1);
    // A worker slow to start on a loaded machine may fail a first try
    // (2 and 8); the run that counts ends with 6 and 15.
    ASSERT_GE(statuses_[r].size(), 2u);
    EXPECT_EQ(std::vector<std::int32_t>(statuses_[r].end() - 2, statuses_[r].end()),
              (std::vector<std::int32_t>{6, 15}));
    ASSERT_EQ(uploads_[r].size(), 1u);
    const DMReply& up = uploads_[r][0];
    EXPECT_EQ(up.nStatus, 10);
    ASSERT_EQ(up.szMessage.rfind("drop/", 0), 0u) << up.szMessage;
    const std::string name = up.szMessage.substr(5);
    ASSERT_TRUE(test::MatchesDigits(name.substr(0, 16), "99999999999999_F")) << name;
    names.insert(name);
    // The zip under the name this report was told holds this report's files.
    const std::string zip = ftpRoot_ + "/drop/" + name;
    EXPECT_EQ(ZipEntry(zip, "reportconfig.xml"), "<config report=\"" + std::to_string(r) + "\"/>");
    EXPECT_EQ(ZipEntry(zip, "Summary.xlsm"), "summary");
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kReports));
  std::size_t uploaded = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(ftpRoot_ + "/drop")) ++uploaded;
  EXPECT_EQ(uploaded, static_cast<std::size_t>(kReports));
}

}  // namespace
}  // namespace server
