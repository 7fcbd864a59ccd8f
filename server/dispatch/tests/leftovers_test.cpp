// What a server removes at start from the list of model folders an earlier
// run of its working folder left (Settings/ServerOwnedFolders.txt).
#include "server/dispatch/leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "server/base/log.h"
#include "server/core/context.h"
#include "test_env.h"

namespace server {
namespace {

namespace fs = std::filesystem;

class Leftovers : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.EnableLog();
    work_ = env_.work;
    list_ = CServerContext::OwnedFoldersFile(work_);
    fs::create_directories(work_ + "/Settings");
  }
  // "<device>\t<inode>" of a folder.
  static std::string Identity(const std::string& folder, long long inodeShift = 0) {
    struct stat st {};
    EXPECT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
    return std::to_string(st.st_dev) + "\t" + std::to_string(st.st_ino + inodeShift);
  }
  std::string Log() { return test::ReadFile(log::GeneralLogPath()); }
  // The mark a server leaves in the folder of a report it has not finished.
  static void Mark(const std::string& folder, const std::string& id) {
    test::WriteFile(folder + "/" + CServerContext::kUnfinishedMark,
                    id + "\t" + Identity(folder) + "\n");
  }

  test::TempEnv env_;
  std::string work_, list_;
};

// Only a folder this server recorded, and that is still that folder, is
// removed; every other line is said in the log with its reason, and a list
// reached through a link is not read at all.
TEST_F(Leftovers, OnlyTheFolderThatWasRecordedIsRemoved) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& folder)> line;
    bool removed;
    std::string reason;      // in the log line that says it is not used
    const char* mark = "7";  // the report its mark names; null: none
  };
  const std::string unmarked =
      "Left alone, it holds no mark of a report this server had not "
      "finished (kept for the operator, or listed by an older server)";
  const Case cases[] = {
      {"Recorded", [](const std::string& f) { return "7\t" + Identity(f) + "\t" + f; }, true, ""},
      {"NegativeIdRecorded", [](const std::string& f) { return "-1\t" + Identity(f) + "\t" + f; },
       true, "", "-1"},
      {"KeptForTheOperator", [](const std::string& f) { return "7\t" + Identity(f) + "\t" + f; },
       false, unmarked, nullptr},
      {"MarkOfAnotherReport", [](const std::string& f) { return "7\t" + Identity(f) + "\t" + f; },
       false, unmarked, "8"},
      {"StruckOut", [](const std::string& f) { return "#\t" + Identity(f) + "\t" + f; }, false,
       "struck out: its report is over and the folder kept"},
      {"OlderServer", [](const std::string& f) { return "7\t" + f; }, false,
       "a line of an older server, without the folder's device and inode"},
      {"Relative",
       [this](const std::string& f) {
         return "7\t" + Identity(f) + "\t" + fs::relative(f, work_).string();
       },
       false, "the folder is not an absolute path"},
      {"DotDot",
       [](const std::string& f) {
         const fs::path p(f);
         return "7\t" + Identity(f) + "\t" + (p / ".." / p.filename()).string();
       },
       false, "the folder is not written as the server writes it"},
      {"OtherInode", [](const std::string& f) { return "-5\t" + Identity(f, 1) + "\t" + f; }, false,
       "Left alone, no longer the folder that was recorded"},
      {"IdPast32Bits", [](const std::string& f) { return "4294967297\t" + Identity(f) + "\t" + f; },
       false, "the report id is not a 32-bit number"},
      {"IdPast64Bits",
       [](const std::string& f) { return "18446744073709551623\t" + Identity(f) + "\t" + f; },
       false, "the report id is not a 32-bit number"},
      {"UnknownEscape", [](const std::string& f) { return "7\t" + Identity(f) + "\t" + f + "\\x"; },
       false, "the folder holds a backslash the server does not write"},
      {"Garbage", [](const std::string&) { return std::string("garbage"); }, false,
       "not of the form <report id> <device> <inode> <folder>"},
      {"Temp",
       [this](const std::string&) {
         return "8\t" + Identity(work_ + "/TEMP") + "\t" + work_ + "/TEMP";
       },
       false, "Left alone, it is or holds what the server keeps: " + work_ + "/TEMP"},
  };
  fs::create_directories(work_ + "/TEMP");
  test::WriteFile(work_ + "/TEMP/t1.drm", "live");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = work_ + "/plain" + std::to_string(n++);
    fs::create_directories(folder);
    test::WriteFile(folder + "/keep.txt", "x");
    // The upload settings of report 1 beside it, which a wrapped id would
    // name.
    test::WriteFile(folder + "/FTPInfoSetting_1.ini", "[Config]\n");
    if (c.mark != nullptr) Mark(folder, c.mark);
    const std::string line = c.line(folder);
    test::WriteFile(list_, line + "\n");
    fs::remove(log::GeneralLogPath());
    RemoveLeftovers(work_);
    EXPECT_EQ(fs::exists(folder), !c.removed);
    if (!c.removed) {
      EXPECT_TRUE(fs::exists(folder + "/FTPInfoSetting_1.ini"));
      const std::string log = Log();
      EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    }
    EXPECT_EQ(test::ReadFile(work_ + "/TEMP/t1.drm"), "live");
    EXPECT_FALSE(fs::exists(list_));  // read once, then gone
  }

  // A list that is a link is not followed, and its target stays.
  const std::string folder = work_ + "/linked";
  fs::create_directories(folder);
  const std::string target = env_.root + "/elsewhere.txt";
  test::WriteFile(target, "7\t" + Identity(folder) + "\t" + folder + "\n");
  fs::create_symlink(target, list_);
  fs::remove(log::GeneralLogPath());
  RemoveLeftovers(work_);
  EXPECT_TRUE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_NE(Log().find("ServerOwnedFolders.txt is not read: it is a link"), std::string::npos)
      << Log();

  // Nor is a list of another user: this server never wrote it.
  if (::geteuid() != 0) return;
  fs::remove(list_);
  test::WriteFile(list_, "7\t" + Identity(folder) + "\t" + folder + "\n");
  ASSERT_EQ(::chown(list_.c_str(), 65534, 65534), 0);
  RemoveLeftovers(work_);
  EXPECT_TRUE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(list_));
  EXPECT_NE(
      Log().find("ServerOwnedFolders.txt is not read: it belongs to another user (uid 65534)"),
      std::string::npos)
      << Log();
}

// What the server writes is what it reads back: the folders it recorded,
// whatever their names (a tab or a line break would otherwise split the
// line), with their device and inode; and the upload settings beside their
// reports' files go with them.
TEST_F(Leftovers, RecordedFoldersAreReadBack) {
  auto& ctx = CServerContext::GetInstance();
  const std::pair<std::int32_t, std::string> recorded[] = {
      {-1, work_ + "/Model/a"},        {2147483647, work_ + "/Model/b"},
      {3, work_ + "/Model/tab\there"}, {4, work_ + "/Model/line\nbreak\n"},
      {5, work_ + "/Model/cr\r\n"},    {6, work_ + "/Model/back\\tslash\\"},
  };
  for (const auto& [id, folder] : recorded) {
    fs::create_directories(folder);
    test::WriteFile(folder + "/FTPInfoSetting_" + std::to_string(id) + ".ini", "[Config]\n");
    ctx.RecordOwnedFolder(id, folder);
  }
  const std::string model = work_ + "/Model/";
  EXPECT_EQ(test::ReadFile(list_),
            "-1\t" + Identity(recorded[0].second) + "\t" + model + "a\n" + "2147483647\t" +
                Identity(recorded[1].second) + "\t" + model + "b\n" + "3\t" +
                Identity(recorded[2].second) + "\t" + model + "tab\\there\n" + "4\t" +
                Identity(recorded[3].second) + "\t" + model + "line\\nbreak\\n\n" + "5\t" +
                Identity(recorded[4].second) + "\t" + model + "cr\\r\\n\n" + "6\t" +
                Identity(recorded[5].second) + "\t" + model + "back\\\\tslash\\\\\n");
  RemoveLeftovers(work_);
  for (const auto& [id, folder] : recorded) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(fs::exists(folder));
    ctx.ForgetOwnedFolders(id);
  }
  EXPECT_TRUE(fs::is_empty(work_ + "/Model")) << Log();
}

// A Settings that is a link to a folder of the server's user (the lock
// follows it) keeps the list as a plain one does: after a server ended
// unfinished, the next one removes its model folders. Two working folders
// may share that Settings: each server removes its own and keeps the
// other's listed. A link to a folder of another user is not read, and the
// server that writes the list there says so.
TEST_F(Leftovers, ListKeptThroughALinkedSettings) {
  auto& ctx = CServerContext::GetInstance();
  const std::string shared = env_.root + "/shared-settings";
  const std::string other = env_.root + "/work2";
  fs::remove_all(work_ + "/Settings");
  fs::create_directories(shared);
  fs::create_directories(other);
  fs::create_directory_symlink(shared, work_ + "/Settings");
  fs::create_directory_symlink(shared, other + "/Settings");
  const std::string mine = work_ + "/Model/a";
  const std::string theirs = other + "/Model/b";
  for (const std::string& f : {mine, theirs}) {
    fs::create_directories(f);
    test::WriteFile(f + "/FTPInfoSetting.ini", "[Config]\n");
  }
  // Both servers' records in the one list, as two killed servers leave it.
  ctx.SetWorkingDirectory(other);
  ctx.RecordOwnedFolder(2, theirs);
  ctx.SetWorkingDirectory(work_);
  ctx.RecordOwnedFolder(1, mine);
  ASSERT_NE(test::ReadFile(shared + "/ServerOwnedFolders.txt").find(mine), std::string::npos);

  RemoveLeftovers(work_);
  EXPECT_FALSE(fs::exists(mine)) << Log();
  EXPECT_TRUE(fs::exists(theirs + "/FTPInfoSetting.ini"));
  ctx.ForgetOwnedFolders(1);  // the live records of this test's one context
  ctx.ForgetOwnedFolders(2);
  EXPECT_EQ(test::ReadFile(shared + "/ServerOwnedFolders.txt"),
            "2\t" + Identity(theirs) + "\t" + theirs + "\n");
  Mark(theirs, "2");  // as the other server, killed, left it

  ctx.SetWorkingDirectory(other);
  RemoveLeftovers(other);
  ctx.SetWorkingDirectory(work_);
  EXPECT_FALSE(fs::exists(theirs)) << Log();
  EXPECT_FALSE(fs::exists(shared + "/ServerOwnedFolders.txt"));

  if (::geteuid() != 0) GTEST_SKIP() << "another user's folder needs root";
  ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
  fs::create_directories(mine);
  fs::remove(log::GeneralLogPath());
  ctx.RecordOwnedFolder(3, mine);
  ctx.RecordOwnedFolder(4, mine);  // written twice, said once
  const std::string said = "is a link to a folder of another user (uid 65534)";
  const std::string written = "unfinished will not read it: " + work_ + "/Settings " + said;
  std::string log = Log();
  ASSERT_NE(log.find(written), std::string::npos) << log;
  EXPECT_EQ(log.find(written), log.rfind(written));
  RemoveLeftovers(work_);
  ctx.ForgetOwnedFolders(3);
  ctx.ForgetOwnedFolders(4);
  EXPECT_TRUE(fs::exists(mine));
  log = Log();
  EXPECT_NE(log.find("ServerOwnedFolders.txt is not read: " + work_ + "/Settings " + said),
            std::string::npos)
      << log;
}

// Folder names in the list are outside text: what the log says of them
// (left alone because missing or a link, removed, an upload file removed)
// holds no control character or byte of no UTF-8 raw.
TEST_F(Leftovers, NamesFromTheListReachTheLogEscaped) {
  const std::string odd = " \x1B]0;x\a\xFF\xC2\x9B";
  const std::string shown = " \\x1B]0;x\\x07\\xFF\\xC2\\x9B";
  const std::string removed = work_ + "/Model/r" + odd;
  fs::create_directories(removed);
  test::WriteFile(removed + "/FTPInfoSetting.ini",
                  "[Config]\nReportFTPFullPath=" + removed + "/a.xlsx\n");
  test::WriteFile(removed + "/FTPInfoSetting_7.ini", "[Config]\n");
  Mark(removed, "7");
  const std::string linked = work_ + "/Model/l" + odd;
  fs::create_directories(work_ + "/Model/target");
  fs::create_symlink(work_ + "/Model/target", linked);
  test::WriteFile(list_, "7\t" + Identity(removed) + "\t" + removed + "\n7\t1\t2\t" + work_ +
                             "/Model/g" + odd + "\n7\t" + Identity(linked) + "\t" + linked + "\n");
  RemoveLeftovers(work_);
  EXPECT_FALSE(fs::exists(removed));
  const std::string log = Log();
  EXPECT_EQ(test::RawByteInLog(log), "");
  for (const std::string& said :
       {"Left alone, " + work_ + "/Model/g" + shown + " does not exist: ",
        "Left alone, " + work_ + "/Model/l" + shown + " is a link: ",
        "Removed the upload file of report 7 left by an earlier run: " + work_ + "/Model/r" + shown,
        "Removed the model folder of report 7: " + work_ + "/Model/r" + shown}) {
    EXPECT_NE(log.find(said), std::string::npos) << said;
  }
}

// The zip and upload settings are written only inside the model folder:
// files of those names in a folder the worker's upload settings name
// elsewhere (the user's own reports) are never the server's, and stay.
TEST_F(Leftovers, NothingOutsideTheModelFolderIsRemoved) {
  const std::string model = work_ + "/Model/R7";
  const std::string reports = env_.root + "/Documents/Reports";
  fs::create_directories(model);
  fs::create_directories(reports);
  test::WriteFile(model + "/FTPInfoSetting.ini", "[Config]\nSummaryReportFTPFullPath=" + reports +
                                                     "/s.xlsm\nReportFTPFullPath=" + reports +
                                                     "/r.xlsx\n");
  test::WriteFile(model + "/FTPInfoSetting_7.ini", "[Config]\n");
  const std::string users[] = {"FTPReportFiles_7.zip", "FTPReportFiles_7x.zip",
                               "FTPInfoSetting_7.ini", "FTPInfoSetting_7.ini.Ab12Cd"};
  for (const std::string& name : users) test::WriteFile(reports + "/" + name, "the user's");
  Mark(model, "7");
  test::WriteFile(list_, "7\t" + Identity(model) + "\t" + model + "\n");
  RemoveLeftovers(work_);
  EXPECT_FALSE(fs::exists(model)) << Log();
  for (const std::string& name : users) {
    EXPECT_EQ(test::ReadFile(reports + "/" + name), "the user's") << name;
  }
}

// A folder kept for the operator (its report's upload failed, on a full
// disk as a rule) leaves the list; when the list cannot be rewritten (a
// full disk, a read-only Settings) the folder is still never removed by a
// later start: its line is struck out in place, or its mark is gone. A
// listed folder of a report still running is removed as before, and a
// folder of which nothing could be recorded is said in the log.
TEST_F(Leftovers, FolderKeptForTheOperatorStaysWhateverCannotBeWritten) {
  auto& ctx = CServerContext::GetInstance();
  // Real mounts where the system allows them (tests run as root), else the
  // list's writer fails with the same error.
  struct Mounted {
    std::vector<std::string> points;
    ~Mounted() {
      for (auto it = points.rbegin(); it != points.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    }
  };
  enum class Trouble { kFullDisk, kReadOnlySettings, kMarkInTheWay, kPipeAtTheList };
  struct Case {
    const char* name;
    Trouble trouble;
    bool live;         // another report's folder is listed and still runs
    std::string kept;  // what the log says of the kept folder
  };
  const Case cases[] = {
      {"FullDisk", Trouble::kFullDisk, true, "is kept for the operator: struck out of the list"},
      {"ReadOnlySettings", Trouble::kReadOnlySettings, false,
       "is kept for the operator: still in the list, but without its mark no later start removes "
       "it"},
      {"MarkInTheWay", Trouble::kMarkInTheWay, false,
       "is kept for the operator, but nothing could record it"},
      // A full disk where a pipe stands at the list's name: neither read
      // (waiting for ever) nor removed, and the mark still goes.
      {"PipeAtTheList", Trouble::kPipeAtTheList, true,
       "is kept for the operator: struck out of the list"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mounted mounted;
    const std::string work = env_.root + "/w" + std::to_string(n++);
    fs::create_directories(work);
    const bool fullDisk = c.trouble == Trouble::kFullDisk || c.trouble == Trouble::kPipeAtTheList;
    const bool tmpfs = fullDisk && ::mount("tmpfs", work.c_str(), "tmpfs", 0, "size=256k") == 0;
    if (tmpfs) mounted.points.push_back(work);
    // Only a real full disk makes the list's own writes fail around a pipe.
    if (!tmpfs && c.trouble == Trouble::kPipeAtTheList) continue;
    fs::create_directories(work + "/Settings");
    const std::string kept = work + "/Model/kept";
    const std::string live = work + "/Model/live";
    fs::create_directories(kept);
    test::WriteFile(kept + "/Report.xlsx", "the only copy");
    if (c.trouble == Trouble::kMarkInTheWay) {
      fs::create_directories(kept + "/" + CServerContext::kUnfinishedMark);
    }
    ctx.SetWorkingDirectory(work);
    ctx.RecordOwnedFolder(1, kept);
    if (c.live) {
      fs::create_directories(live);
      ctx.RecordOwnedFolder(2, live);
    }
    ASSERT_NE(test::ReadFile(CServerContext::OwnedFoldersFile(work)).find(kept), std::string::npos);
    bool seam = false;
    if (tmpfs) {
      if (c.trouble == Trouble::kPipeAtTheList) {
        const std::string list = CServerContext::OwnedFoldersFile(work);
        ASSERT_EQ(::unlink(list.c_str()), 0);
        ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
      }
      const int fill = ::open((work + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fill, 0);
      const std::string block(4096, 'f');
      for (int i = 0; i < 1024 && ::write(fill, block.data(), block.size()) > 0; ++i) {
      }
      ::close(fill);
    } else if (c.trouble == Trouble::kFullDisk) {
      seam = true;
      CServerContext::FailListWritesForTest(ENOSPC);
    } else {
      const std::string settings = work + "/Settings";
      if (::mount(settings.c_str(), settings.c_str(), nullptr, MS_BIND, nullptr) == 0) {
        mounted.points.push_back(settings);
        if (::mount(nullptr, settings.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                    nullptr) != 0) {
          seam = true;
        }
      } else {
        seam = true;
      }
      if (seam) CServerContext::FailListWritesForTest(EROFS);
    }
    fs::remove(log::GeneralLogPath());
    ctx.ForgetOwnedFolders(1);  // its upload failed: the folder stays
    CServerContext::FailListWritesForTest(0);
    std::string log = Log();
    EXPECT_NE(log.find("Model folder " + kept + " of report 1 " + c.kept), std::string::npos)
        << log;

    // The server is killed; the next start reads the list it left.
    RemoveLeftovers(work);
    EXPECT_EQ(test::ReadFile(kept + "/Report.xlsx"), "the only copy") << Log();
    if (c.live && c.trouble != Trouble::kPipeAtTheList) {
      EXPECT_FALSE(fs::exists(live)) << Log();
    }
    if (c.trouble == Trouble::kPipeAtTheList) {
      EXPECT_TRUE(fs::is_fifo(CServerContext::OwnedFoldersFile(work)));
      EXPECT_NE(log.find("is not a regular file: no start reads it"), std::string::npos) << log;
    }
    ctx.ForgetOwnedFolders(2);
    ctx.SetWorkingDirectory(work_);
  }
}

}  // namespace
}  // namespace server
