#include "batch_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "dialog_channel.h"
#include "hoststub/options.h"
#include "platform/clock.h"

namespace {

namespace fs = std::filesystem;
using desktop::CBatchRunner;
using desktop::RunnerKind;
using platform::Clock;
using namespace std::chrono_literals;

// A batch dialog without a window: its list rows, its message channel, and a
// history of each row's progress texts.
class TestDialog : public desktop::BatchDialog {
 public:
  explicit TestDialog(CBatchRunner& runner) : runner_(runner) {
    const uint32_t consoleToControl = platform::RegisterWindowMessage(desktop::kConsoleToControl);
    EXPECT_TRUE(channel_.Open([this, consoleToControl](const platform::WindowMessage& m) {
      if (m.message == consoleToControl) {
        runner_.SetStatus(static_cast<uint8_t>(m.wParam & 0xFF), static_cast<int32_t>(m.lParam));
      }
    }));
  }
  ~TestDialog() override { channel_.Close(); }

  void AddRows(const std::vector<std::string>& files) {
    for (const auto& f : files) rows_.InsertRow({f, "Pending"});
  }

  int GetItemCount() override { return rows_.Count(); }
  std::string GetItemText(int row, int column) override { return rows_.Text(row, column); }
  void SetItemText(int row, int column, const std::string& text) override {
    rows_.SetText(row, column, text);
    std::lock_guard<std::mutex> lock(mu_);
    auto& h = history_[row];
    if (h.empty() || h.back() != text) h.push_back(text);
  }
  void EnsureVisible(int row) override { rows_.EnsureVisible(row); }
  void SendToDialog(uint32_t message, int64_t, int64_t) override {
    channel_.Dispatcher().Send([this, message] {
      if (message == desktop::kProgressDotsMessage) ++dotMessages_;
      if (message == desktop::kAllProcessedMessage) allProcessed_ = true;
      if (message == desktop::kRunStoppedMessage) stopped_ = true;
    });
  }
  bool OnDialogThread() override { return channel_.Dispatcher().OnOwnThread(); }
  void PumpUntil(const std::function<bool()>& done) override {
    channel_.Dispatcher().PumpUntil(done);
  }
  std::string ControlSocketPath() override { return channel_.SocketPath(); }

  // Pumps until all rows are processed (bounded in real time).
  bool RunToEnd(std::chrono::seconds limit = 120s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    channel_.Dispatcher().PumpUntil(
        [&] { return allProcessed_.load() || std::chrono::steady_clock::now() > until; });
    return allProcessed_;
  }
  // Pumps until the runner has stopped the run (bounded in real time).
  bool RunToStop(std::chrono::seconds limit = 120s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    channel_.Dispatcher().PumpUntil(
        [&] { return stopped_.load() || std::chrono::steady_clock::now() > until; });
    return stopped_;
  }
  void PumpFor(std::chrono::milliseconds real) {
    const auto until = std::chrono::steady_clock::now() + real;
    channel_.Dispatcher().PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
  }

  std::vector<std::string> History(int row) {
    std::lock_guard<std::mutex> lock(mu_);
    return history_[row];
  }
  std::string Progress(int row) { return rows_.Text(row, 1); }
  int DotMessages() const { return dotMessages_; }

 private:
  CBatchRunner& runner_;
  desktop::DialogChannel channel_;
  desktop::ListRows rows_;
  std::mutex mu_;
  std::map<int, std::vector<std::string>> history_;
  std::atomic<int> dotMessages_{0};
  std::atomic<bool> allProcessed_{false};
  std::atomic<bool> stopped_{false};
};

class BatchRunnerTest : public ::testing::TestWithParam<RunnerKind> {
 protected:
  void SetUp() override {
    oldScale_ = Clock::Scale();
    Clock::SetScale(0.005);
    char tmpl[] = "/tmp/batchrunner_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    program_ = dir_ + "/program";
    fs::create_directories(program_ + "/Settings");
    fs::create_symlink(TOVANWORK_PATH, program_ + "/tovanwork.exe");
    // The default model folder, which holds only what runs made.
    model_ = program_ + "/Model";
    fs::create_directories(model_ + "/sub");
    std::ofstream(model_ + "/sub/report.xlsx") << "x";
    std::ofstream(model_ + "/top.txt") << "y";
    // A link in the model folder to a file outside it: the link goes, the
    // file stays.
    fs::create_directories(dir_ + "/kept");
    std::ofstream(dir_ + "/kept/target.txt") << "t";
    fs::create_symlink(dir_ + "/kept/target.txt", model_ + "/sub/link.txt");
    fs::create_directory_symlink(dir_ + "/kept", model_ + "/keptdir");
    _sMainOption main;
    main.strModelFolder = model_.c_str();
    CXml().SaveMainOption((program_ + "/Settings/velkMainOption.xml").c_str(), main);
    journal_ = dir_ + "/journal.txt";
    ::setenv("TOVAN_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    ::setenv("TOVANWORK_JOURNAL", journal_.c_str(), 1);
    ::setenv("TOVANWORK_MESSAGE_GAP_S", "1", 1);
    ::setenv("TOVANWORK_MAX_LIFE_S", "2000", 1);
    // Each worker makes a model in the model folder, as a real one does.
    ::setenv("TOVANWORK_DESKTOP_MODEL", "1", 1);
    ::unsetenv("TOVANWORK_MODE");
    ::unsetenv("TOVANWORK_MESSAGES");
  }
  void TearDown() override {
    for (const char* v : {"TOVAN_RUNTIME_DIR", "TOVANWORK_JOURNAL", "TOVANWORK_MESSAGE_GAP_S",
                          "TOVANWORK_MAX_LIFE_S", "TOVANWORK_MODE", "TOVANWORK_MESSAGES",
                          "TOVANWORK_DESKTOP_MODEL"}) {
      ::unsetenv(v);
    }
    Clock::SetScale(oldScale_);
    fs::remove_all(dir_);
  }

  bool Automatic() const { return GetParam() == RunnerKind::kAutomatic; }

  std::unique_ptr<CBatchRunner> MakeRunner() {
    auto r = std::make_unique<CBatchRunner>(GetParam(), program_);
    r->SetListFilePath(dir_ + "/list_Singula.xml");
    r->SetDebugSink([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(debugMu_);
      debug_.push_back(line);
    });
    return r;
  }
  std::string ListFile() const {
    return Automatic() ? dir_ + "/list_Singula.xml"
                       : program_ + "/Settings/velkLogFiles_Singular.xml";
  }

  // The journal lines without their process ids, and the ids of the workers
  // in start order.
  std::vector<std::string> Journal(std::vector<pid_t>* starts = nullptr) {
    std::ifstream in(journal_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      const size_t blank = line.find(' ');
      const std::string event = line.substr(blank + 1);
      if (starts && event == "start") starts->push_back(std::stoi(line.substr(0, blank)));
      lines.push_back(event);
    }
    return lines;
  }
  std::vector<std::string> Debug() {
    std::lock_guard<std::mutex> lock(debugMu_);
    return debug_;
  }
  static std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
  }
  // What the workers made is gone; what was in the model folder before the
  // run is all there, and so is what its links point at.
  void ExpectOnlyWhatWasThereBefore(size_t madeAtLeast = 1) {
    EXPECT_TRUE(fs::is_directory(model_));
    EXPECT_EQ(Names(model_), (std::set<std::string>{"keptdir", "sub", "top.txt"}));
    EXPECT_EQ(Names(model_ + "/sub"), (std::set<std::string>{"link.txt", "report.xlsx"}));
    EXPECT_TRUE(fs::exists(dir_ + "/kept/target.txt"));
    size_t made = 0;
    for (const std::string& line : Journal()) {
      if (line.rfind("made ", 0) != 0) continue;
      ++made;
      EXPECT_FALSE(fs::exists(fs::symlink_status(line.substr(5)))) << line;
    }
    EXPECT_GE(made, madeAtLeast);
  }
  static bool Gone(pid_t pid) { return ::kill(pid, 0) != 0; }

  double oldScale_ = 1;
  std::string dir_, program_, model_, journal_;
  std::mutex debugMu_;
  std::vector<std::string> debug_;
};

TEST_P(BatchRunnerTest, RowsRunInTurnWithOnePathEachAndTheExactArgv) {
  ::setenv("TOVANWORK_MESSAGE_GAP_S", "40", 1);  // many cycles of "Parsing"
  auto runner = MakeRunner();
  TestDialog dialog(*runner);
  dialog.AddRows({"/logs/a.drm", "/logs/b.drm", "/logs/c.isf"});
  runner->SetDialog(&dialog);
  runner->SetRowCount(3);
  runner->Begin();
  ASSERT_TRUE(dialog.RunToEnd());
  runner->Finish();

  for (int row = 0; row < 3; ++row) EXPECT_EQ(dialog.Progress(row), "Success") << row;
  std::vector<pid_t> starts;
  const auto journal = Journal(&starts);
  ASSERT_EQ(starts.size(), 3u);
  for (pid_t pid : starts) EXPECT_TRUE(Gone(pid));
  std::vector<std::string> lists;
  for (const auto& l : journal) {
    if (l.rfind("list ", 0) == 0) lists.push_back(l.substr(5));
  }
  EXPECT_EQ(lists, (std::vector<std::string>{"/logs/a.drm", "/logs/b.drm", "/logs/c.isf"}));
  std::vector<std::string> argv = {"argv 1 " + program_ + "/Settings/velkParsing.xml",
                                   "argv 2 " + program_ + "/Settings/velkCreateReport.xml",
                                   "argv 3 " + ListFile(), "argv 4 "};
  if (Automatic()) argv.push_back("argv 5 0");
  std::vector<std::string> firstArgv;
  for (const auto& l : journal) {
    if (l.rfind("argv ", 0) == 0 && firstArgv.size() < argv.size()) firstArgv.push_back(l);
  }
  EXPECT_EQ(firstArgv, argv);

  // "Parsing" gains a dot per cycle up to three, then none, and again.
  const auto h = dialog.History(0);
  const std::vector<std::string> cycle = {"Parsing.", "Parsing..", "Parsing...", "Parsing",
                                          "Parsing."};
  EXPECT_NE(std::search(h.begin(), h.end(), cycle.begin(), cycle.end()), h.end())
      << ::testing::PrintToString(h);
  EXPECT_GT(dialog.DotMessages(), 3);
  ExpectOnlyWhatWasThereBefore(6);
}

struct BatchCase {
  const char* messages;
  RunnerKind kind;
  const char* result;
};

TEST_P(BatchRunnerTest, BatchModeRunsOneWorkerAndEndsOnlyOn200Over200) {
  const std::vector<BatchCase> cases = {
      {"9,200/5,10/101,200/200", RunnerKind::kDesktop, "Success"},
      {"200/200", RunnerKind::kDesktop, "Skip"},
      {"20/1,200/200", RunnerKind::kDesktop, "Skip"},
      {"9,200/5,20/3,200/200", RunnerKind::kAutomatic, "Success"},
      {"20/1,21/1,200/200", RunnerKind::kAutomatic, "Skip"},
      {"20/1,21/0,200/200", RunnerKind::kAutomatic, "Success"},
  };
  for (const BatchCase& c : cases) {
    if (c.kind != GetParam()) continue;
    SCOPED_TRACE(c.messages);
    fs::remove(journal_);
    ::setenv("TOVANWORK_MESSAGES", c.messages, 1);
    ::setenv("TOVANWORK_MESSAGE_GAP_S", "20", 1);  // each status lasts a few cycles
    auto runner = MakeRunner();
    TestDialog dialog(*runner);
    dialog.AddRows({"a", "b", "c"});
    runner->SetDialog(&dialog);
    runner->SetRowCount(3);
    runner->SetBatch(true);
    runner->Begin();
    ASSERT_TRUE(dialog.RunToEnd());
    runner->Finish();
    for (int row = 0; row < 3; ++row) EXPECT_EQ(dialog.Progress(row), c.result);
    std::vector<pid_t> starts;
    const auto journal = Journal(&starts);
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "list a;b;c"), journal.end());
    if (std::string(c.messages).find("200/5") != std::string::npos) {
      // 200/5 shows its text but the row goes on to the next status.
      const auto h = dialog.History(1);
      auto skip = std::find(h.begin(), h.end(), "Skip");
      ASSERT_NE(skip, h.end());
      EXPECT_NE(std::find(skip, h.end(), "Success"), h.end());
    }
  }
}

TEST_P(BatchRunnerTest, ADeadWorkerGivesErrorAfterTheDeadLimitAndTheRunGoesOn) {
  for (const char* mode : {"exit", "hang"}) {
    SCOPED_TRACE(mode);
    ::setenv("TOVANWORK_MODE", mode, 1);
    {
      std::lock_guard<std::mutex> lock(debugMu_);
      debug_.clear();
    }
    auto runner = MakeRunner();
    TestDialog dialog(*runner);
    dialog.AddRows({"/logs/a.drm", "/logs/b.drm"});
    runner->SetDialog(&dialog);
    runner->SetRowCount(2);
    const long long begun = Clock::NowMs();
    runner->Begin();
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (dialog.Progress(0) != "Error" && std::chrono::steady_clock::now() < until) {
      dialog.PumpFor(1ms);
    }
    const long long firstError = Clock::NowMs() - begun;
    ASSERT_TRUE(dialog.RunToEnd());
    runner->Finish();
    // Two counts a cycle (desktop) or one (automatic) up to 500 dead cycles;
    // a worker that still runs is first sampled 50 times (25 s).
    const long long expected =
        (Automatic() ? 250000 : 125000) + (std::string(mode) == "hang" ? 25000 : 0);
    EXPECT_GE(firstError, expected);
    // A loaded machine stretches cycles; the limit only tells "late" from "never".
    EXPECT_LT(firstError, expected * 20);
    EXPECT_EQ(dialog.Progress(0), "Error");
    EXPECT_EQ(dialog.Progress(1), "Error");
    if (Automatic()) {
      const auto debug = Debug();
      ASSERT_FALSE(debug.empty());
      EXPECT_EQ(debug[0], "Tovan_ERROR___/logs/a.drm\n");
    }
    ExpectOnlyWhatWasThereBefore(4);
  }
}

// Missing or not executable, the worker gives each row "Error" at once, the
// run goes on, and the reason is said once for all the rows.
TEST_P(BatchRunnerTest, AWorkerThatCannotStartGivesErrorAtOnceAndTheRunGoesOn) {
  const std::string worker = program_ + "/tovanwork.exe";
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "not executable");
    fs::remove(worker);
    if (!missing) std::ofstream(worker) << "#!/bin/sh\n";
    auto runner = MakeRunner();
    std::vector<std::string> problems;
    runner->SetProblemSink([&](const std::string& line) { problems.push_back(line); });
    TestDialog dialog(*runner);
    dialog.AddRows({"/logs/a.drm", "/logs/b.drm"});
    runner->SetDialog(&dialog);
    runner->SetRowCount(2);
    const long long begun = Clock::NowMs();
    runner->Begin();
    ASSERT_TRUE(dialog.RunToEnd());
    EXPECT_LT(Clock::NowMs() - begun, 60000);
    runner->Finish();
    EXPECT_EQ(dialog.Progress(0), "Error");
    EXPECT_EQ(dialog.Progress(1), "Error");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("cannot start the worker " + worker + ": "), std::string::npos);
    EXPECT_NE(problems[0].find(missing ? "No such file" : "Permission denied"), std::string::npos)
        << problems[0];
  }
}

TEST_P(BatchRunnerTest, AbortOnTheDialogThreadStopsTheWorkerAndKeepsLaterRowsPending) {
  ::setenv("TOVANWORK_MODE", "hang", 1);
  auto runner = MakeRunner();
  TestDialog dialog(*runner);
  dialog.AddRows({"/logs/a.drm", "/logs/b.drm"});
  runner->SetDialog(&dialog);
  runner->SetRowCount(2);
  runner->Begin();
  // Not pumping: the watch thread is soon blocked sending to this thread.
  std::this_thread::sleep_for(50ms);
  const pid_t worker = runner->WorkerPid();
  ASSERT_GT(worker, 0);
  runner->Finish();
  EXPECT_TRUE(Gone(worker));
  EXPECT_FALSE(runner->Running());
  EXPECT_EQ(dialog.Progress(1), "Pending");
  ExpectOnlyWhatWasThereBefore(0);
}

// A list file that cannot be written stops the run at its row: no worker is
// handed the list of the row before, the row says "Error", the rows after it
// stay "Pending", and why is said.
TEST_P(BatchRunnerTest, AListFileThatCannotBeWrittenStopsTheRunAtItsRow) {
  ::setenv("TOVANWORK_MESSAGE_GAP_S", "20", 1);
  for (const int failAt : {0, 1}) {
    SCOPED_TRACE(failAt);
    fs::remove_all(ListFile());
    fs::remove(journal_);
    auto runner = MakeRunner();
    std::vector<std::string> problems;
    runner->SetProblemSink([&](const std::string& line) { problems.push_back(line); });
    TestDialog dialog(*runner);
    dialog.AddRows({"/logs/a.drm", "/logs/b.drm", "/logs/c.drm"});
    runner->SetDialog(&dialog);
    runner->SetRowCount(3);
    // A folder in its place: the list file cannot be written.
    if (failAt == 0) fs::create_directories(ListFile());
    runner->Begin();
    if (failAt == 1) {
      // Once the first worker has read its list, the place is taken.
      const auto until = std::chrono::steady_clock::now() + 60s;
      while (Journal().empty() || Journal().back() != "list /logs/a.drm") {
        ASSERT_LT(std::chrono::steady_clock::now(), until);
        dialog.PumpFor(1ms);
      }
      fs::remove(ListFile());
      fs::create_directories(ListFile());
    }
    ASSERT_TRUE(dialog.RunToStop());
    runner->Finish();
    const std::vector<std::string> rows = {dialog.Progress(0), dialog.Progress(1),
                                           dialog.Progress(2)};
    const std::vector<std::string> expected =
        failAt == 0 ? std::vector<std::string>{"Error", "Pending", "Pending"}
                    : std::vector<std::string>{"Success", "Error", "Pending"};
    EXPECT_EQ(rows, expected);
    std::vector<pid_t> starts;
    const auto journal = Journal(&starts);
    EXPECT_EQ(starts.size(), static_cast<size_t>(failAt));
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "list /logs/b.drm"), 0);
    const std::string reason = runner->StopReason();
    EXPECT_NE(reason.find(ListFile()), std::string::npos) << reason;
    EXPECT_NE(reason.find(failAt == 0 ? "/logs/a.drm" : "/logs/b.drm"), std::string::npos)
        << reason;
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], reason + "\n");
  }
}

// What the user does in a Save Folder while a run goes on is the user's:
// a file saved, a folder made, a file moved in (its only copy), an editor's
// backup made by renaming, a folder renamed. In a folder that held the
// user's files the run's models stay too, and where is said once; in one
// that held nothing the models go, and what was moved in stays.
TEST_P(BatchRunnerTest, WhatTheUserDoesInTheSaveFolderDuringARunStays) {
  ::setenv("TOVANWORK_MODE", "hang", 1);
  auto text = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const bool usersFolder : {true, false}) {
    SCOPED_TRACE(usersFolder ? "the user's folder" : "a folder that held nothing");
    const std::string docs = dir_ + (usersFolder ? "/Documents" : "/Empty");
    const std::string elsewhere = dir_ + "/elsewhere";
    fs::create_directories(docs);
    fs::create_directories(elsewhere + "/old");
    std::ofstream(elsewhere + "/moved.txt") << "only copy";
    std::ofstream(elsewhere + "/old/old.txt") << "older";
    if (usersFolder) {
      fs::create_directories(docs + "/photos");
      std::ofstream(docs + "/photos/p.jpg") << "photo";
      std::ofstream(docs + "/thesis.odt") << "old text";
    }
    _sMainOption main;
    main.strModelFolder = docs.c_str();
    CXml().SaveMainOption((program_ + "/Settings/velkMainOption.xml").c_str(), main);
    fs::remove(journal_);
    // The files moved in were made a clock tick of the file system's before
    // the run began, as a user's older file is.
    std::this_thread::sleep_for(20ms);

    auto runner = MakeRunner();
    std::vector<std::string> problems;
    runner->SetProblemSink([&](const std::string& line) { problems.push_back(line); });
    TestDialog dialog(*runner);
    dialog.AddRows({"/logs/a.drm"});
    runner->SetDialog(&dialog);
    runner->SetRowCount(1);
    runner->Begin();
    std::vector<std::string> made;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (made.size() < 2) {
      ASSERT_LT(std::chrono::steady_clock::now(), until);
      dialog.PumpFor(1ms);
      made.clear();
      for (const std::string& line : Journal()) {
        if (line.rfind("made ", 0) == 0) made.push_back(line.substr(5));
      }
    }
    // The worker has made its models; the user works in the folder.
    fs::rename(elsewhere + "/moved.txt", docs + "/moved.txt");
    // Moved into the run's own model folder: still the user's.
    const std::string modelDir = made[0];
    ASSERT_TRUE(fs::is_directory(modelDir)) << modelDir;
    fs::rename(elsewhere + "/old", modelDir + "/old");
    if (usersFolder) {
      std::ofstream(docs + "/letter.txt") << "dear";
      fs::create_directories(docs + "/letters");
      std::ofstream(docs + "/letters/one.txt") << "one";
      fs::rename(docs + "/thesis.odt", docs + "/thesis.odt~");
      std::ofstream(docs + "/thesis.odt") << "new text";
      fs::rename(docs + "/photos", docs + "/photos-2025");
    }
    runner->Finish();
    runner->Finish();  // the dialog's Close after its Abort

    EXPECT_EQ(text(docs + "/moved.txt"), "only copy");
    EXPECT_EQ(text(modelDir + "/old/old.txt"), "older");
    if (usersFolder) {
      EXPECT_EQ(text(docs + "/letter.txt"), "dear");
      EXPECT_EQ(text(docs + "/letters/one.txt"), "one");
      EXPECT_EQ(text(docs + "/thesis.odt~"), "old text");
      EXPECT_EQ(text(docs + "/thesis.odt"), "new text");
      EXPECT_EQ(text(docs + "/photos-2025/p.jpg"), "photo");
      for (const std::string& m : made) EXPECT_TRUE(fs::exists(m)) << m;
      ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
      EXPECT_NE(problems[0].find("left in " + docs + " ("), std::string::npos) << problems[0];
      EXPECT_NE(problems[0].find(fs::path(made[1]).filename().string()), std::string::npos)
          << problems[0];
      EXPECT_EQ(runner->KeptNotice() + "\n", problems[0]);
    } else {
      // Only what held the user's file stays of the models.
      EXPECT_FALSE(fs::exists(made[1])) << made[1];
      EXPECT_EQ(Names(modelDir), (std::set<std::string>{"old"}));
      EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
      EXPECT_EQ(runner->KeptNotice(), "");
    }
    EXPECT_TRUE(fs::is_empty(program_ + "/Settings/ModelRuns"));
    runner.reset();
    fs::remove_all(elsewhere);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BatchRunnerTest,
                         ::testing::Values(RunnerKind::kDesktop, RunnerKind::kAutomatic),
                         [](const auto& info) {
                           return info.param == RunnerKind::kDesktop ? "Desktop" : "Automatic";
                         });

class AutomaticOnly : public BatchRunnerTest {};

TEST_P(AutomaticOnly, AWorkerThatLingersAfter200Is10SecondsLaterForceClosed) {
  ::setenv("TOVANWORK_MODE", "linger", 1);
  ::setenv("TOVANWORK_MESSAGES", "200/200", 1);
  auto runner = MakeRunner();
  TestDialog dialog(*runner);
  dialog.AddRows({"/logs/a.drm", "/logs/b.drm"});
  runner->SetDialog(&dialog);
  runner->SetRowCount(2);
  runner->Begin();
  ASSERT_TRUE(dialog.RunToEnd());
  runner->Finish();
  const auto debug = Debug();
  EXPECT_NE(std::find(debug.begin(), debug.end(),
                      "Tovan_ERROR___Process appeared to be hanging. Force-closed.\n"),
            debug.end());
  std::vector<pid_t> starts;
  Journal(&starts);
  ASSERT_EQ(starts.size(), 2u);
  for (pid_t pid : starts) EXPECT_TRUE(Gone(pid));
}

INSTANTIATE_TEST_SUITE_P(Kinds, AutomaticOnly, ::testing::Values(RunnerKind::kAutomatic));

class CleanableFolderTest : public BatchRunnerTest {};

TEST_P(CleanableFolderTest, RefusesDangerousFoldersAndLinks) {
  CBatchRunner runner(RunnerKind::kDesktop, program_);
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/root";
  fs::create_directory_symlink(model_, dir_ + "/modellink");
  for (const std::string& refused :
       {std::string(), std::string("/"), home, program_, dir_, program_ + "/../program",
        dir_ + "/modellink", dir_ + "/missing"}) {
    EXPECT_EQ(runner.CleanableFolder(refused), "") << refused;
  }
  EXPECT_EQ(runner.CleanableFolder(dir_ + "/kept/../kept"), fs::canonical(dir_ + "/kept"));
}

INSTANTIATE_TEST_SUITE_P(Desktop, CleanableFolderTest, ::testing::Values(RunnerKind::kDesktop));

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> n;
  for (const auto& e : fs::directory_iterator(folder)) n.insert(e.path().filename());
  return n;
}

std::string TextOf(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits for a child that runs a clean-up, bounded: a clean-up that hangs is
// killed by its alarm. Its exit code.
int ChildCode(pid_t child) {
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the clean-up did not end (signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a run made goes; what was in the folder before it, or came after a
// run was killed, or stands at a made name now, stays; what a run still
// going on may have made is left to that run; in a folder of the user's,
// a run's own models stay and are told of.
TEST(MadeEntries, RemovesOnlyWhatRunsMadeAndLeavesALiveRunsWork) {
  char tmpl[] = "/tmp/made_entries_test_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, model = dir + "/model", records = dir + "/records";
  const std::string program = dir + "/program";
  fs::create_directories(model);

  // A run killed midway in a folder that held nothing: its record stays
  // behind, unlocked.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    desktop::MadeEntries killed(records, program);
    std::string problem;
    if (!killed.Begin(model, false, &problem) || !problem.empty() || killed.KeepsModels()) {
      ::_exit(1);
    }
    fs::create_directories(model + "/killed_model/inner");
    std::ofstream(model + "/killed_model/inner/model.rsf") << "rsf";
    std::ofstream(model + "/renamed") << "run's";
    killed.Scan(&problem);
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // After the kill: the user's own file, and one put at a made name.
  std::ofstream(model + "/later.txt") << "user's";
  std::ofstream(model + "/renamed.new") << "user's";
  fs::rename(model + "/renamed.new", model + "/renamed");

  {
    // The folder now holds the user's files: the next run keeps its
    // models, but what the killed run made goes.
    desktop::MadeEntries next(records, program);
    std::string problem, notice;
    ASSERT_TRUE(next.Begin(model, false, &problem)) << problem;
    EXPECT_TRUE(next.KeepsModels());
    std::ofstream(model + "/next.rsb") << "next";
    next.CleanUp(&notice);
    EXPECT_EQ(NamesIn(model), (std::set<std::string>{"later.txt", "next.rsb", "renamed"}));
    EXPECT_EQ(TextOf(model + "/renamed"), "user's");
    EXPECT_NE(notice.find("left in " + model + " ("), std::string::npos) << notice;
    EXPECT_NE(notice.find("during the run: next.rsb"), std::string::npos) << notice;
    next.CleanUp(&notice);
    EXPECT_EQ(notice, "");
  }

  // Two runs share a folder that held nothing.
  const std::string shared = dir + "/shared";
  fs::create_directories(shared);
  desktop::MadeEntries first(records, program), second(records, program);
  std::string problem;
  ASSERT_TRUE(first.Begin(shared, false, &problem)) << problem;
  std::ofstream(shared + "/first_only.rsb") << "first";
  first.Scan(&problem);
  std::this_thread::sleep_for(5ms);  // the second run begins after that was seen
  ASSERT_TRUE(second.Begin(shared, false, &problem)) << problem;
  // What stands there is a run's, named by its record: still runs' work.
  EXPECT_FALSE(second.KeepsModels());
  fs::create_directories(shared + "/shared_model");
  first.Scan(&problem);
  second.Scan(&problem);
  EXPECT_TRUE(problem.empty()) << problem;
  EXPECT_EQ(first.Made(), (std::vector<std::string>{"first_only.rsb", "shared_model"}));

  first.CleanUp();
  EXPECT_EQ(NamesIn(shared), (std::set<std::string>{"shared_model"}));
  second.CleanUp();
  EXPECT_TRUE(fs::is_empty(shared));
  // Every record is settled.
  EXPECT_TRUE(fs::is_empty(records));
  fs::remove_all(dir);
}

// A record is obeyed only where it proves the entry is the run's: the
// same device, inode and birth time (an inode number comes back for the
// next file made), in a folder the clean-up may act in, written by this
// user. What is not a record is never waited for.
TEST(MadeEntries, ARecordIsObeyedOnlyWhereItProvesTheEntryIsTheRuns) {
  char tmpl[] = "/tmp/made_records_test_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, records = dir + "/records", program = dir + "/program";
  for (const char* f : {"/records", "/model", "/home", "/other"}) fs::create_directories(dir + f);
  struct Id {
    unsigned long long dev, ino;
    long long birthNs;
  };
  auto idOf = [](const std::string& path) {
    struct statx sx {};
    EXPECT_EQ(::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx),
              0);
    EXPECT_TRUE(sx.stx_mask & STATX_BTIME) << "no birth times on " << path;
    return Id{static_cast<unsigned long long>(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
              static_cast<unsigned long long>(sx.stx_ino),
              static_cast<long long>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec};
  };
  auto hex = [](const std::string& bytes) {
    std::string t;
    char b[3];
    for (unsigned char c : bytes) {
      std::snprintf(b, sizeof b, "%02x", c);
      t += b;
    }
    return t;
  };
  // A record of a run that ended, naming `file` as seen when `seenMs`.
  auto record = [&](const std::string& name, int version, const std::string& file,
                    long long birthShift, const std::string& mode = "clean") {
    struct stat folder {};
    const std::string parent = fs::path(file).parent_path();
    EXPECT_EQ(::stat(parent.c_str(), &folder), 0);
    const Id id = idOf(file);
    std::ofstream out(records + "/" + name);
    const long long startMs = id.birthNs / 1000000 - 60000;
    out << "tovan-made " << version << " " << startMs << " ";
    if (version == 2) out << (startMs - 1000) * 1000000 << " ";
    out << folder.st_dev << " " << folder.st_ino << " " << hex(parent);
    if (version == 2) out << " " << mode;
    out << "\nE " << startMs + 1000 << " " << id.dev << " " << id.ino << " ";
    if (version == 2) out << id.birthNs + birthShift << " ";
    out << hex(fs::path(file).filename()) << "\n";
  };
  auto make = [](const std::string& path, const std::string& text) { std::ofstream(path) << text; };

  // The user's report at the name a killed run had made, with the inode
  // number the run's file had: only its birth time tells them apart.
  make(dir + "/model/report.xlsx", "user's");
  record("reused.run", 2, dir + "/model/report.xlsx", -1000000000);
  // The same for real: a run ends without its clean-up (as when killed), and
  // the user's new file at its name gets the inode number back.
  const std::string reuse = dir + "/reuse";
  fs::create_directories(reuse);
  {
    desktop::MadeEntries killed(records, program);
    std::string problem;
    ASSERT_TRUE(killed.Begin(reuse, false, &problem)) << problem;
    make(reuse + "/report.xlsx", "run's");
    killed.Scan(&problem);
  }
  struct stat runs {};
  ASSERT_EQ(::stat((reuse + "/report.xlsx").c_str(), &runs), 0);
  std::this_thread::sleep_for(20ms);  // a tick of the file system's clock
  for (int i = 0; i < 50; ++i) {
    fs::remove(reuse + "/report.xlsx");
    make(reuse + "/report.xlsx", "user's");
    struct stat now {};
    ASSERT_EQ(::stat((reuse + "/report.xlsx").c_str(), &now), 0);
    if (now.st_ino == runs.st_ino) break;
  }
  // A record of the earlier version proves nothing.
  make(dir + "/model/old.xlsx", "user's");
  record("old.run", 1, dir + "/model/old.xlsx", 0);
  // The home folder is never acted in.
  make(dir + "/home/h.txt", "user's");
  record("home.run", 2, dir + "/home/h.txt", 0);
  // Another user's record is not obeyed, nor are its leftovers swept.
  make(dir + "/other/o.txt", "theirs");
  record("theirs.run", 2, dir + "/other/o.txt", 0);
  ASSERT_EQ(::chown((records + "/theirs.run").c_str(), 12345, 12345), 0);
  make(records + "/theirs.run.new1.1", "x");
  ASSERT_EQ(::chown((records + "/theirs.run.new1.1").c_str(), 12345, 12345), 0);
  fs::last_write_time(records + "/theirs.run.new1.1",
                      fs::file_time_type::clock::now() - std::chrono::hours(2));
  // A run in the user's folder decided its models stay.
  make(dir + "/other/k.rsb", "kept model");
  record("keep.run", 2, dir + "/other/k.rsb", 0, "keep");
  // Nor does such a record make a folder runs' work: what appeared during a
  // run in the user's folder may be a file the user saved meanwhile.
  fs::create_directories(dir + "/kept");
  make(dir + "/kept/saved.odt", "user's");
  record("kept.run", 2, dir + "/kept/saved.odt", 0, "keep");
  {
    desktop::MadeEntries next(records, program);
    std::string problem;
    ASSERT_TRUE(next.Begin(dir + "/kept", false, &problem)) << problem;
    EXPECT_TRUE(next.KeepsModels());
  }
  // Not a record: a named pipe nobody writes.
  ASSERT_EQ(::mkfifo((records + "/x.run").c_str(), 0600), 0);
  // And one that proves its entry is the run's.
  make(dir + "/other/made.rsb", "model");
  record("made.run", 2, dir + "/other/made.rsb", 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);
    ::setenv("HOME", (dir + "/home").c_str(), 1);
    desktop::MadeEntries cleanUp(records, program);
    cleanUp.CleanUp();
    ::_exit(0);
  }
  EXPECT_EQ(ChildCode(child), 0);
  EXPECT_EQ(TextOf(dir + "/model/report.xlsx"), "user's");
  EXPECT_EQ(TextOf(reuse + "/report.xlsx"), "user's");
  EXPECT_EQ(TextOf(dir + "/model/old.xlsx"), "user's");
  EXPECT_EQ(TextOf(dir + "/home/h.txt"), "user's");
  EXPECT_EQ(TextOf(dir + "/other/o.txt"), "theirs");
  EXPECT_EQ(TextOf(dir + "/other/k.rsb"), "kept model");
  EXPECT_EQ(TextOf(dir + "/kept/saved.odt"), "user's");
  EXPECT_FALSE(fs::exists(dir + "/other/made.rsb"));
  // Records that can prove nothing more are dropped; what is not this
  // user's, or not a record, is left as it is.
  EXPECT_EQ(NamesIn(records),
            (std::set<std::string>{"home.run", "theirs.run", "theirs.run.new1.1", "x.run"}));
  fs::remove_all(dir);
}

// A folder that cannot be listed whole when the run begins is never taken
// for empty: nothing in it is removed.
TEST(MadeEntries, AFolderThatCannotBeListedWholeLosesNothing) {
  char tmpl[] = "/tmp/made_list_test_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, model = dir + "/model";
  fs::create_directories(model + "/photos");
  std::ofstream(model + "/budget.xlsx") << "budget";
  std::ofstream(model + "/photos/p.jpg") << "photo";
  std::ofstream(model + "/thesis.odt") << "thesis";

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);
    desktop::MadeEntries made(dir + "/records", dir + "/program");
    fs::create_directories(dir + "/records");
    // One free descriptor: the folder opens, its listing cannot.
    const int lowest = ::open("/dev/null", O_RDONLY);
    ::close(lowest);
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit one = old;
    one.rlim_cur = static_cast<rlim_t>(lowest) + 1;
    ::setrlimit(RLIMIT_NOFILE, &one);
    std::string problem;
    const bool begun = made.Begin(model, false, &problem);
    ::setrlimit(RLIMIT_NOFILE, &old);
    std::ofstream(model + "/run.rsb") << "model";
    made.Scan(nullptr);
    made.CleanUp();
    ::_exit(begun ? 1 : problem.find("cannot be listed whole") == std::string::npos ? 2 : 0);
  }
  EXPECT_EQ(ChildCode(child), 0);
  EXPECT_EQ(NamesIn(model),
            (std::set<std::string>{"budget.xlsx", "photos", "run.rsb", "thesis.odt"}));
  EXPECT_EQ(TextOf(model + "/photos/p.jpg"), "photo");
  fs::remove_all(dir);
}

}  // namespace
