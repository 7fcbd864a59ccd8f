#include "hoststub/options.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>

#include "hoststub/common.h"

namespace {

namespace fs = std::filesystem;

class Options : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/hoststub_options_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  void Write(const char* name, const std::string& text) { std::ofstream(dir_ / name) << text; }

  fs::path dir_;
  CXml xml_;
};

_sMainOption FilledMain() {
  _sMainOption o;
  o.nMainType = -7;
  // A carriage return is part of a legal folder name.
  o.strLogFolder = "/logs/드라이브\r/b\r\n/c";
  o.strModelFolder = " /models ";
  o.strModelTag = "<tag&\"x\">";
  o.bOption1 = 1;
  o.bOption2 = 255;
  o.bOption3 = 3;
  o.strOption = " ";
  o.nOption = 2147483647;
  return o;
}

_sParseOption FilledParse() {
  _sParseOption o;
  o.bParseType = 9;
  o.MergeParsing = 1;
  o.nSampling = 1000;
  o.nLteRrcVersion = 15;
  o.nLteNasVersion = 65535;
  o.bOption1 = 1;
  o.bOption2 = 2;
  o.bReserved = 0;
  o.bOption3 = 3;
  o.bOption4 = 4;
  o.bOption5 = 5;
  return o;
}

_velkReportSettings FilledReport() {
  _velkReportSettings o;
  o.nReportType = 65535;
  o.bViewAfter = 1;
  o.nBinType = 2;
  o.nBinX = 100;
  o.nBinY = 200;
  o.nAreaSize = 300;
  o.strExportFolder = "/reports";
  o.strText1 = "one";
  o.strText2 = "";
  o.aTexts = {"x", "", "z"};
  for (int i = 0; i < _velkReportSettings::kSwitches; ++i) o.bSwitches[i] = static_cast<uint8_t>(i);
  return o;
}

void ExpectSame(const _sMainOption& a, const _sMainOption& b) {
  EXPECT_EQ(a.nMainType, b.nMainType);
  EXPECT_EQ(a.strLogFolder, b.strLogFolder);
  EXPECT_EQ(a.strModelFolder, b.strModelFolder);
  EXPECT_EQ(a.strModelTag, b.strModelTag);
  EXPECT_EQ(a.bOption1, b.bOption1);
  EXPECT_EQ(a.bOption2, b.bOption2);
  EXPECT_EQ(a.bOption3, b.bOption3);
  EXPECT_EQ(a.strOption, b.strOption);
  EXPECT_EQ(a.nOption, b.nOption);
}

void ExpectSame(const _sParseOption& a, const _sParseOption& b) {
  EXPECT_EQ(a.bParseType, b.bParseType);
  EXPECT_EQ(a.MergeParsing, b.MergeParsing);
  EXPECT_EQ(a.nSampling, b.nSampling);
  EXPECT_EQ(a.nLteRrcVersion, b.nLteRrcVersion);
  EXPECT_EQ(a.nLteNasVersion, b.nLteNasVersion);
  EXPECT_EQ(a.bOption1, b.bOption1);
  EXPECT_EQ(a.bOption2, b.bOption2);
  EXPECT_EQ(a.bReserved, b.bReserved);
  EXPECT_EQ(a.bOption3, b.bOption3);
  EXPECT_EQ(a.bOption4, b.bOption4);
  EXPECT_EQ(a.bOption5, b.bOption5);
}

void ExpectSame(const _velkReportSettings& a, const _velkReportSettings& b) {
  EXPECT_EQ(a.nReportType, b.nReportType);
  EXPECT_EQ(a.bViewAfter, b.bViewAfter);
  EXPECT_EQ(a.nBinType, b.nBinType);
  EXPECT_EQ(a.nBinX, b.nBinX);
  EXPECT_EQ(a.nBinY, b.nBinY);
  EXPECT_EQ(a.nAreaSize, b.nAreaSize);
  EXPECT_EQ(a.strExportFolder, b.strExportFolder);
  EXPECT_EQ(a.strText1, b.strText1);
  EXPECT_EQ(a.strText2, b.strText2);
  EXPECT_EQ(a.aTexts, b.aTexts);
  for (int i = 0; i < _velkReportSettings::kSwitches; ++i)
    EXPECT_EQ(a.bSwitches[i], b.bSwitches[i]);
}

TEST_F(Options, EveryFieldRoundTrips) {
  const _sMainOption main = FilledMain();
  const _sParseOption parse = FilledParse();
  const _velkReportSettings report = FilledReport();
  ASSERT_TRUE(xml_.SaveMainOption(Path("velkMainOption.xml").c_str(), main));
  ASSERT_TRUE(xml_.SaveParseOption(Path("velkParsing.xml").c_str(), parse));
  ASSERT_TRUE(xml_.SaveReportOption(Path("velkCreateReport.xml").c_str(), report));

  _sMainOption main2;
  _sParseOption parse2;
  _velkReportSettings report2;
  ASSERT_TRUE(xml_.LoadMainOption(Path("velkMainOption.xml").c_str(), main2));
  ASSERT_TRUE(xml_.LoadParseOption(Path("velkParsing.xml").c_str(), parse2));
  ASSERT_TRUE(xml_.LoadReportOption(Path("velkCreateReport.xml").c_str(), report2));
  ExpectSame(main, main2);
  ExpectSame(parse, parse2);
  ExpectSame(report, report2);

  // A program that changes only its own fields and saves again keeps the
  // carried ones.
  main2.strModelFolder = "/elsewhere";
  ASSERT_TRUE(xml_.SaveMainOption(Path("velkMainOption.xml").c_str(), main2));
  _sMainOption main3;
  ASSERT_TRUE(xml_.LoadMainOption(Path("velkMainOption.xml").c_str(), main3));
  _sMainOption expected = main;
  expected.strModelFolder = "/elsewhere";
  ExpectSame(expected, main3);
}

TEST_F(Options, MissingOrMalformedFilesGiveTheRecordAsBuilt) {
  Write("broken.xml", "<MainOption><nMainType>1</nMainType>");
  Write("other.xml",
        "<?xml version=\"1.0\"?><ParseOption><nSampling>1000</nSampling></ParseOption>");
  Write("empty.xml", "");
  for (const char* name : {"missing.xml", "broken.xml", "other.xml", "empty.xml"}) {
    SCOPED_TRACE(name);
    _sMainOption main;
    EXPECT_FALSE(xml_.LoadMainOption(Path(name).c_str(), main));
    ExpectSame(main, _sMainOption{});
    _velkReportSettings report;
    EXPECT_FALSE(xml_.LoadReportOption(Path(name).c_str(), report));
    ExpectSame(report, _velkReportSettings{});
  }
  _sParseOption parse;
  EXPECT_FALSE(xml_.LoadParseOption(nullptr, parse));
}

// A file saved before carriage returns were written as references still
// loads: a raw one reads as the line end it stands for.
TEST_F(Options, RawCarriageReturnsOfEarlierFilesReadAsLineEnds) {
  Write("old.xml", "<MainOption>\r\n<strLogFolder>/a\r\nb\rc</strLogFolder>\r\n</MainOption>");
  _sMainOption main;
  ASSERT_TRUE(xml_.LoadMainOption(Path("old.xml").c_str(), main));
  EXPECT_EQ(main.strLogFolder, "/a\nb\nc");
}

TEST_F(Options, FieldsOutsideTheirWidthKeepTheirValue) {
  Write("p.xml",
        "<ParseOption><MergeParsing>256</MergeParsing><nSampling>12x</nSampling>"
        "<nLteRrcVersion>-1</nLteRrcVersion><nLteNasVersion>6</nLteNasVersion></ParseOption>");
  _sParseOption parse;
  parse.MergeParsing = 1;
  parse.nSampling = 1;
  parse.nLteRrcVersion = 3;
  ASSERT_TRUE(xml_.LoadParseOption(Path("p.xml").c_str(), parse));
  EXPECT_EQ(parse.MergeParsing, 1);
  EXPECT_EQ(parse.nSampling, 1);
  EXPECT_EQ(parse.nLteRrcVersion, 3);
  EXPECT_EQ(parse.nLteNasVersion, 6);
}

TEST_F(Options, LogFileAndModelLists) {
  std::vector<CString> files{"/l/a.drm", "/l/b c.dlf", "/l/\r\nc\r.drm"};
  ASSERT_TRUE(xml_.SaveLogFilesSetting(Path("velkLogFiles.xml").c_str(), files));
  std::vector<CString> read{"stale"};
  ASSERT_TRUE(xml_.LoadLogFilesSetting(Path("velkLogFiles.xml").c_str(), read));
  EXPECT_EQ(read, files);

  ASSERT_TRUE(xml_.SaveLogFilesSetting(Path("one.xml").c_str(), CString("/l/a.drm;/l/b.drm")));
  ASSERT_TRUE(xml_.LoadLogFilesSetting(Path("one.xml").c_str(), read));
  EXPECT_EQ(read, std::vector<CString>{"/l/a.drm;/l/b.drm"});

  EXPECT_FALSE(xml_.LoadLogFilesSetting(Path("missing.xml").c_str(), read));
  EXPECT_EQ(read, std::vector<CString>{"/l/a.drm;/l/b.drm"});

  ASSERT_TRUE(xml_.SaveModelOpenSetting(Path("velkOpen.xml").c_str(), {"/m/1", "/m/2"}));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(Path("velkOpen.xml").c_str()));
  std::vector<std::string> models;
  for (pugi::xml_node n : doc.child("ModelOpen").children("Model"))
    models.push_back(n.child_value());
  EXPECT_EQ(models, (std::vector<std::string>{"/m/1", "/m/2"}));
}

// Only regular files of a bounded size are read: a folder, a device or a pipe
// is refused before any of it is read, and the reason is kept.
TEST_F(Options, FilesThatAreNoRegularFilesAreRefused) {
  fs::create_directories(dir_ / "folder.xml");
  ASSERT_EQ(::mkfifo(Path("pipe.xml").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {Path("folder.xml"), "is a folder"},    {"/dev/null", "is not a regular file"},
      {"/dev/zero", "is not a regular file"}, {Path("pipe.xml"), "is not a regular file"},
      {Path("missing.xml"), "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    _sMainOption main;
    EXPECT_FALSE(xml_.LoadMainOption(c.path.c_str(), main));
    ExpectSame(main, _sMainOption{});
    EXPECT_NE(xmlLastError().str().find(c.reason), std::string::npos) << xmlLastError().str();
    EXPECT_NE(xmlLastError().str().find(c.path), std::string::npos) << xmlLastError().str();
    _sParseOption parse;
    EXPECT_FALSE(xml_.LoadParseOption(c.path.c_str(), parse));
    _velkReportSettings report;
    EXPECT_FALSE(xml_.LoadReportOption(c.path.c_str(), report));
    std::vector<CString> files{"kept"};
    EXPECT_FALSE(xml_.LoadLogFilesSetting(c.path.c_str(), files));
    EXPECT_EQ(files, std::vector<CString>{"kept"});
    EXPECT_EQ(xmlOpen(c.path.c_str(), -1), nullptr);
    EXPECT_NE(xmlLastError().str().find(c.reason), std::string::npos) << xmlLastError().str();
  }
}

TEST_F(Options, OversizedAndDamagedFilesSayWhy) {
  {
    std::ofstream big(dir_ / "big.xml");
    big << "<LogFiles><File>/l/a.drm</File></LogFiles>";
  }
  fs::resize_file(dir_ / "big.xml", hoststub::kMaxXmlFileBytes + 1);
  std::vector<CString> files;
  EXPECT_FALSE(xml_.LoadLogFilesSetting(Path("big.xml").c_str(), files));
  EXPECT_NE(xmlLastError().str().find("larger than"), std::string::npos) << xmlLastError().str();

  Write("cut.xml", "<LogFiles><File>/l/a.drm</Fi");
  EXPECT_FALSE(xml_.LoadLogFilesSetting(Path("cut.xml").c_str(), files));
  EXPECT_NE(xmlLastError().str().find("not valid XML"), std::string::npos) << xmlLastError().str();
  Write("empty.xml", "");
  EXPECT_FALSE(xml_.LoadLogFilesSetting(Path("empty.xml").c_str(), files));
  EXPECT_NE(xmlLastError().str().find("is empty"), std::string::npos) << xmlLastError().str();
  Write("other.xml", "<ParseOption/>");
  EXPECT_FALSE(xml_.LoadLogFilesSetting(Path("other.xml").c_str(), files));
  EXPECT_NE(xmlLastError().str().find("no <LogFiles> element"), std::string::npos)
      << xmlLastError().str();
  Write("ok.xml", "<LogFiles><File>/l/a.drm</File></LogFiles>");
  EXPECT_TRUE(xml_.LoadLogFilesSetting(Path("ok.xml").c_str(), files));
  EXPECT_EQ(xmlLastError(), "");
}

TEST_F(Options, SaveIntoAMissingFolderFailsAndLeavesNothing) {
  EXPECT_FALSE(xml_.SaveMainOption(Path("no/such/velkMainOption.xml").c_str(), _sMainOption{}));
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

// A small file system of its own at `at` while it lives (it needs root).
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& at) : at_(at) {
    fs::create_directories(at_);
    mounted_ =
        ::mount("tovan-options-test", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  bool MakeReadOnly() {
    return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr) == 0;
  }
  // Fills what is left of it.
  void Fill() {
    std::ofstream filler(at_ / "filler", std::ios::binary);
    const std::string block(1024, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The regular files with a temporary name beside a save's target (folders,
// links and pipes standing at such names are not counted).
int TemporaryFiles(const fs::path& folder) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (fs::is_regular_file(entry.symlink_status()) &&
        entry.path().filename().string().find(".tmp") != std::string::npos) {
      ++n;
    }
  }
  return n;
}

// A save that cannot be made whole is a failure that says why, leaves the
// file there before as it was and leaves no temporary file, whichever step
// failed: making the temporary file, writing it (a full disk, where the
// cut file must not replace the good one) or putting it in place.
TEST_F(Options, ASaveThatFailsSaysWhyAndLeavesTheOldFileWhole) {
  const std::string good = "<LogFiles><File>/l/kept.drm</File></LogFiles>";
  std::vector<CString> many;
  for (int i = 0; i < 400; ++i) many.emplace_back("/logs/a drive test file of the ring road.drm");
  struct Case {
    std::string name;
    std::function<std::string(const fs::path& folder)> arrange;  // the reason expected, or skip
  };
  const std::vector<Case> cases = {
      {"every temporary name taken",
       [&](const fs::path& folder) {
         const std::string stem =
             (folder / "velkLogFiles.xml.tmp").string() + std::to_string(::getpid()) + "-";
         for (int n = 0; n < 100; ++n) fs::create_directory(stem + std::to_string(n));
         return std::string("every name for a temporary file beside it is taken");
       }},
      {"a folder in place of the file",
       [&](const fs::path& folder) {
         fs::remove(folder / "velkLogFiles.xml");
         fs::create_directories(folder / "velkLogFiles.xml" / "inside");
         return std::string(std::strerror(EISDIR));
       }},
      {"a read-only folder",
       [&](const fs::path& folder) {
         if (::geteuid() != 0) {
           fs::permissions(folder, fs::perms(0555));
           return std::string(std::strerror(EACCES));
         }
         return std::string();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / "case";
    fs::create_directories(folder);
    std::ofstream(folder / "velkLogFiles.xml") << good;
    const std::string reason = c.arrange(folder);
    if (reason.empty()) {
      fs::remove_all(folder);
      continue;
    }
    const std::string target = (folder / "velkLogFiles.xml").string();
    EXPECT_FALSE(xml_.SaveLogFilesSetting(target.c_str(), many));
    EXPECT_EQ(xmlLastError().str(), target + ": could not be written (" + reason + ")");
    if (fs::is_regular_file(target)) {
      EXPECT_EQ(ReadAll(target), good);
    }
    EXPECT_EQ(TemporaryFiles(folder), 0);
    fs::permissions(folder, fs::perms(0755));
    fs::remove_all(folder);
  }

  // Where the test may mount a small disk: one made read-only, and one
  // that is full.
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "a full disk" : "a read-only disk");
    const fs::path folder = dir_ / "disk";
    SmallDisk disk(folder);
    if (!disk.Mounted()) {
      std::cerr << "a small file system cannot be mounted here (" << disk.Why() << ")\n";
      break;
    }
    std::ofstream(folder / "velkLogFiles.xml") << good;
    if (full) {
      disk.Fill();
    } else {
      ASSERT_TRUE(disk.MakeReadOnly()) << std::strerror(errno);
    }
    const std::string target = (folder / "velkLogFiles.xml").string();
    // A short document too: it fits the buffer of a stream whose failed
    // flush at its close goes unseen.
    for (const auto& files : {std::vector<CString>{"/l/new.drm"}, many}) {
      EXPECT_FALSE(xml_.SaveLogFilesSetting(target.c_str(), files));
      EXPECT_EQ(xmlLastError().str(),
                target + ": could not be written (" + std::strerror(full ? ENOSPC : EROFS) + ")");
      EXPECT_EQ(ReadAll(target), good);
      EXPECT_EQ(TemporaryFiles(folder), 0);
    }
  }
}

// A save that works leaves no reason behind, and the file keeps the access
// of the one it replaces (options may be the user's alone).
TEST_F(Options, ASaveKeepsTheAccessOfTheFileItReplaces) {
  const std::string target = Path("velkMainOption.xml");
  ASSERT_TRUE(xml_.SaveMainOption(target.c_str(), _sMainOption{}));
  fs::permissions(target, fs::perms(0600));
  EXPECT_FALSE(xml_.SaveMainOption(Path("no/such/velkMainOption.xml").c_str(), _sMainOption{}));
  EXPECT_NE(xmlLastError(), "");
  ASSERT_TRUE(xml_.SaveMainOption(target.c_str(), FilledMain()));
  EXPECT_EQ(xmlLastError(), "");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, fs::perms(0600));
  _sMainOption read;
  ASSERT_TRUE(xml_.LoadMainOption(target.c_str(), read));
  ExpectSame(read, FilledMain());
}

// Whatever stands at a temporary name, at the one every save once shared or
// at the names this process tries first, is neither opened nor written: a
// named pipe does not hold the save up, a hard link to a file of the user's
// does not make the save write into that file, and all of it is left as it
// was.
TEST_F(Options, WhatStandsAtATemporaryNameIsLeftAlone) {
  const std::string target = Path("velkMainOption.xml");
  const std::string mine = Path("mine.xml");
  const std::string stem = target + ".tmp" + std::to_string(::getpid()) + "-";
  for (const bool pipeFirst : {true, false}) {
    SCOPED_TRACE(pipeFirst ? "a pipe at the shared name" : "a hard link at the shared name");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Write("mine.xml", "the user's own");
    const std::string pipes[] = {pipeFirst ? target + ".tmp" : stem + "1", stem + "2"};
    const std::string links[] = {pipeFirst ? stem + "1" : target + ".tmp", stem + "0"};
    for (const std::string& p : pipes) ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
    for (const std::string& l : links) ASSERT_EQ(::link(mine.c_str(), l.c_str()), 0) << l;
    ASSERT_EQ(::symlink(mine.c_str(), (stem + "3").c_str()), 0);
    fs::create_directory(stem + "4");

    auto save = std::async(std::launch::async, [&] {
      const BOOL saved = xml_.SaveMainOption(target.c_str(), FilledMain());
      return std::make_pair(saved, xmlLastError().str());
    });
    if (save.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Released by a reader, so that the test ends.
      std::vector<int> readers;
      for (const std::string& p : pipes)
        readers.push_back(::open(p.c_str(), O_RDONLY | O_NONBLOCK));
      save.wait();
      for (const int fd : readers) ::close(fd);
      ADD_FAILURE() << "the save waited on a named pipe";
    }
    const auto [saved, why] = save.get();
    EXPECT_TRUE(saved) << why;
    EXPECT_EQ(ReadAll(mine), "the user's own");
    EXPECT_EQ(fs::hard_link_count(mine), 3u);
    for (const std::string& p : pipes) EXPECT_TRUE(fs::is_fifo(fs::symlink_status(p))) << p;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(stem + "3")));
    EXPECT_TRUE(fs::is_directory(stem + "4"));
    EXPECT_FALSE(fs::equivalent(target, mine));
    _sMainOption read;
    ASSERT_TRUE(xml_.LoadMainOption(target.c_str(), read)) << xmlLastError().str();
    ExpectSame(read, FilledMain());
    EXPECT_EQ(TemporaryFiles(dir_), 2);  // the two links, and no file of the save's
  }
}

// A file whose name is as long as a name may be still gets a temporary file
// beside it (its name cut short), and is saved.
TEST_F(Options, AFileNamedAtTheLengthLimitIsSaved) {
  const std::string target = (dir_ / (std::string(251, 'o') + ".xml")).string();
  ASSERT_TRUE(xml_.SaveMainOption(target.c_str(), FilledMain())) << xmlLastError().str();
  ASSERT_TRUE(xml_.SaveMainOption(target.c_str(), FilledMain())) << xmlLastError().str();
  _sMainOption read;
  ASSERT_TRUE(xml_.LoadMainOption(target.c_str(), read)) << xmlLastError().str();
  ExpectSame(read, FilledMain());
  EXPECT_EQ(TemporaryFiles(dir_), 0);
}

// Two programs saving one file at once: every save of each works, and every
// load in between finds a whole file, one program's or the other's.
TEST_F(Options, TwoProgramsSavingOneFileLeaveItWhole) {
  const std::string target = Path("velkMainOption.xml");
  auto program = [&](char tag) {
    _sMainOption mine = FilledMain();
    mine.strOption = std::string(20000, tag);
    for (int i = 0; i < 40; ++i) {
      mine.nOption = i;
      if (!xml_.SaveMainOption(target.c_str(), mine)) return 1;
      _sMainOption read;
      if (!xml_.LoadMainOption(target.c_str(), read)) return 2;
      const std::string option = read.strOption.str();
      if (option.size() != 20000 || option.find_first_not_of(option[0]) != std::string::npos)
        return 3;
    }
    return 0;
  };
  pid_t children[2];
  for (int k = 0; k < 2; ++k) {
    children[k] = ::fork();
    ASSERT_GE(children[k], 0);
    if (children[k] == 0) ::_exit(program(k == 0 ? 'a' : 'b'));
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // 1: a save failed; 2: a load found no whole file; 3: a mixed one.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  _sMainOption read;
  ASSERT_TRUE(xml_.LoadMainOption(target.c_str(), read)) << xmlLastError().str();
  EXPECT_EQ(read.nOption, 39);
  EXPECT_EQ(TemporaryFiles(dir_), 0);
}

}  // namespace
