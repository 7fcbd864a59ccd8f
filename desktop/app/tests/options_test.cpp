/*
 * Checks how the options are loaded from three XML files in a Settings folder, filled in with
 * defaults, edited through a grid dialog and saved again. The tests lay out files in a temporary
 * folder, call Load, change fields directly or through the dialog's Values, call Save with the
 * ticked report types and look at what came of it on disk. Problems are taken from TakeProblems or
 * from captured standard error. Tests that need folders without write permission work in a forked
 * child, because root passes over such permissions and a process that gives up root cannot take it
 * back.
 */
#include "options.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace desktop {
namespace {

// The option files hold an index into these version tables, so the order binds as much as the
// names: 15 has to go on meaning "v9E1" and 6 "va50". The switch list is fifteen bytes long
// whatever is ticked. "Attach Success Report" sets the byte at index 4, and the four names
// together give just three ones, so one of them adds no byte of its own.
TEST(DesktopOptionsTest, TablesAndSwitches) {
  EXPECT_EQ(LteRrcVersions().size(), 21u);
  EXPECT_EQ(LteRrcVersions()[15], "v9E1");
  EXPECT_EQ(LteNasVersions().size(), 7u);
  EXPECT_EQ(LteNasVersions()[6], "va50");
  const std::vector<uint8_t> attach = ReportSwitches({"Attach Success Report"});
  EXPECT_EQ(attach, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const std::vector<uint8_t> all =
      ReportSwitches({"LTE RAN LAB Regression Test", "Attach Success Report",
                      "VoLTE Success Report", "Pass Decision r4 Quastel"});
  EXPECT_EQ(all, (std::vector<uint8_t>{1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Nothing is prepared here, not even a Settings folder, so Load itself has to choose the two
// folder names below the program folder and create them on disk.
TEST(DesktopOptionsTest, EmptyFoldersBecomeModelAndReportAndAreMade) {
  testkit::TempDir dir;
  DesktopOptions options(dir.Path());
  options.Load();
  EXPECT_EQ(options.modelFolder, dir.Path() + "/Model");
  EXPECT_EQ(options.exportFolder, dir.Path() + "/Report");
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/Model"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/Report"));
  EXPECT_EQ(options.merge, 0);
  EXPECT_EQ(options.sampling, 0);
}

// A damaged option file holds the user's folders: the save at the end keeps
// it beside the new one instead of writing the defaults over it, and an
// option "file" that is a folder is left as it is.
TEST(DesktopOptionsTest, UnreadableFilesAreKeptNotWrittenOver) {
  testkit::TempDir dir;
  const std::string settings = dir.Path() + "/Settings";
  // A folder in the place of the file cannot be read or written as a file by any user, root
  // included, which permission bits would not ensure.
  std::filesystem::create_directories(settings + "/velkParsing.xml");
  // The closing tag is cut off, so this is not well-formed XML, yet it still holds a folder name
  // the user would lose if the defaults were written over it.
  const std::string damaged = "<MainOption><strModelFolder>/my/models</strModel";
  {
    std::FILE* f = std::fopen((settings + "/velkMainOption.xml").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(damaged.data(), 1, damaged.size(), f);
    std::fclose(f);
  }
  DesktopOptions options(dir.Path());
  // The capture spans Load and Save, so the checks on the text below do not depend on which of the
  // two spoke.
  testing::internal::CaptureStderr();
  options.Load();
  options.Save({});
  const std::string said = testing::internal::GetCapturedStderr();

  EXPECT_NE(said.find("velkMainOption.xml"), std::string::npos) << said;
  EXPECT_NE(said.find("velkMainOption.xml.damaged"), std::string::npos) << said;
  EXPECT_NE(said.find("velkParsing.xml"), std::string::npos) << said;
  std::FILE* f = std::fopen((settings + "/velkMainOption.xml.damaged").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The buffer is larger than the 48 bytes of the damaged text, so bytes added to the kept copy
  // would show up in the comparison as well as missing ones.
  char buf[256] = {};
  const size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), damaged);
  CXml xml;
  _sMainOption reread;
  EXPECT_TRUE(xml.LoadMainOption((settings + "/velkMainOption.xml").c_str(), reread));
  EXPECT_TRUE(std::filesystem::is_directory(settings + "/velkParsing.xml"));
  // There was no report option file before. Its presence shows that Save goes on to the other
  // files after one of them could not be written.
  EXPECT_TRUE(std::filesystem::is_regular_file(settings + "/velkCreateReport.xml"));

  // A second run reads the new file and says nothing.
  DesktopOptions again(dir.Path());
  // Just the main option file is looked for in this text: velkParsing.xml is still a folder, so it
  // may be reported again.
  testing::internal::CaptureStderr();
  again.Load();
  const std::string second = testing::internal::GetCapturedStderr();
  EXPECT_EQ(second.find("velkMainOption"), std::string::npos) << second;
}

// A damaged option file is said once, when it is read, with where it will
// be kept; keeping it aside at the save says nothing more.
TEST(DesktopOptionsTest, ADamagedFileIsSaidOnceWhenRead) {
  testkit::TempDir dir;
  const std::string settings = dir.Path() + "/Settings";
  std::filesystem::create_directories(settings);
  std::FILE* f = std::fopen((settings + "/velkParsing.xml").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("<damaged", f);
  std::fclose(f);
  DesktopOptions options(dir.Path());
  testing::internal::CaptureStderr();
  options.Load();
  // TakeProblems hands over the list and leaves it empty. Taking it between Load and Save is what
  // separates the problems of the two calls.
  const std::vector<std::string> read = options.TakeProblems();
  options.Save({});
  const std::vector<std::string> saved = options.TakeProblems();
  const std::string said = testing::internal::GetCapturedStderr();
  // Standard error says what was wrong with it at the save too.
  const std::string savedLine = said.substr(said.rfind('\n', said.size() - 2) + 1);
  // savedLine is the last line of the text. The search for a newline begins at size - 2 to pass
  // over the closing one: in "a\nb\n" it starts at 2, finds the newline at 1 and takes "b\n" from
  // 2. With a single line npos + 1 wraps to 0 and the whole text is taken. The rfind with position
  // 0 below is a test for a prefix.
  EXPECT_EQ(savedLine.rfind("TovanStudio: " + settings + "/velkParsing.xml: is not valid XML", 0),
            0u)
      << said;
  EXPECT_NE(savedLine.find("kept as " + settings + "/velkParsing.xml.damaged"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("could not be read"), std::string::npos) << said;
  ASSERT_EQ(read.size(), 1u);
  EXPECT_NE(read[0].find("the defaults are used"), std::string::npos) << read[0];
  EXPECT_NE(read[0].find(settings + "/velkParsing.xml.damaged"), std::string::npos) << read[0];
  // The streamed operand is evaluated on failure, that is when the list has an element, so front()
  // is not called on an empty vector.
  EXPECT_TRUE(saved.empty()) << saved.front();
  EXPECT_TRUE(std::filesystem::is_regular_file(settings + "/velkParsing.xml.damaged"));
}

// The fields that no dialog item edits get values that differ from each other within their file,
// so two of them swapped in Load or Save would be noticed. The files are written with CXml first,
// go through one Load, one edit and one Save, and are then read back into fresh structures.
TEST(DesktopOptionsTest, SaveWritesEditsAndSwitchesAndKeepsCarriedFields) {
  testkit::TempDir dir;
  std::filesystem::create_directories(dir.Path() + "/Settings");
  CXml xml;
  _sMainOption main;
  main.nMainType = 7;
  main.strLogFolder = "/logs";
  main.strModelFolder = "/models";
  main.strModelTag = "tag";
  main.bOption1 = 1;
  main.bOption2 = 2;
  main.bOption3 = 3;
  main.strOption = "kept";
  main.nOption = 99;
  _sParseOption parse;
  parse.bParseType = 4;
  parse.MergeParsing = 1;
  parse.nSampling = 1;
  parse.nLteRrcVersion = 3;
  parse.nLteNasVersion = 2;
  parse.bOption1 = 5;
  parse.bOption2 = 6;
  parse.bReserved = 9;
  parse.bOption3 = 7;
  parse.bOption4 = 8;
  parse.bOption5 = 10;
  _velkReportSettings report;
  report.nReportType = 11;
  report.bViewAfter = 1;
  report.nBinType = 2;
  report.nBinX = 12;
  report.nBinY = 13;
  report.nAreaSize = 14;
  report.strExportFolder = "/reports";
  ASSERT_TRUE(xml.SaveMainOption((dir.Path() + "/Settings/velkMainOption.xml").c_str(), main));
  ASSERT_TRUE(xml.SaveParseOption((dir.Path() + "/Settings/velkParsing.xml").c_str(), parse));
  ASSERT_TRUE(
      xml.SaveReportOption((dir.Path() + "/Settings/velkCreateReport.xml").c_str(), report));

  DesktopOptions options(dir.Path());
  options.Load();
  EXPECT_EQ(options.modelFolder, "/models");
  EXPECT_EQ(options.exportFolder, "/reports");
  EXPECT_EQ(options.lastLogFolder, "/logs");
  EXPECT_EQ(options.lteRrc, 3);

  // The dialog's edits reach the files with the next save.
  GeneralOptionDlg dlg(GeneralOptionDlg::From(options));
  dlg.OnInitDialog();
  EXPECT_TRUE(dlg.SetValue("Parsing", "LTE RRC", "v9E1"));
  EXPECT_TRUE(dlg.SetValue("Parsing", "Sampling", "1Sec"));
  dlg.OnOK();
  // The dialog works on Values taken out of the options by From. OnOK turns the grid into Result,
  // and Into has to put that back into the options before Save, which writes what the options
  // hold.
  GeneralOptionDlg::Into(dlg.Result(), options);
  options.Save({"Attach Success Report"});

  _sMainOption m2;
  _sParseOption p2;
  _velkReportSettings r2;
  ASSERT_TRUE(xml.LoadMainOption((dir.Path() + "/Settings/velkMainOption.xml").c_str(), m2));
  ASSERT_TRUE(xml.LoadParseOption((dir.Path() + "/Settings/velkParsing.xml").c_str(), p2));
  ASSERT_TRUE(xml.LoadReportOption((dir.Path() + "/Settings/velkCreateReport.xml").c_str(), r2));
  // "v9E1" is stored as its table index 15 in place of the 3 written above, and "1Sec" as 1000 in
  // place of 1.
  EXPECT_EQ(p2.nLteRrcVersion, 15);
  EXPECT_EQ(p2.nSampling, 1000);
  // Unlike the option bytes around it, this field is not carried over: the 9 written above comes
  // back as 0.
  EXPECT_EQ(p2.bReserved, 0);
  const std::vector<uint8_t> switches(r2.bSwitches, r2.bSwitches + 15);
  // The switches come from the names given to Save and are not an edit of the dialog, so they have
  // to match what ReportSwitches makes of the same names.
  EXPECT_EQ(switches, ReportSwitches({"Attach Success Report"}));
  // Carried fields.
  EXPECT_EQ(m2.nMainType, 7);
  EXPECT_EQ(m2.bOption1, 1);
  EXPECT_EQ(m2.bOption2, 2);
  EXPECT_EQ(m2.bOption3, 3);
  EXPECT_EQ(m2.strOption, "kept");
  EXPECT_EQ(m2.nOption, 99);
  EXPECT_EQ(p2.bParseType, 4);
  EXPECT_EQ(p2.bOption1, 5);
  EXPECT_EQ(p2.bOption2, 6);
  EXPECT_EQ(p2.bOption3, 7);
  EXPECT_EQ(p2.bOption4, 8);
  EXPECT_EQ(p2.bOption5, 10);
  EXPECT_EQ(r2.nReportType, 11);
  EXPECT_EQ(r2.nBinType, 2);
  EXPECT_EQ(r2.nBinX, 12);
  EXPECT_EQ(r2.nBinY, 13);
  EXPECT_EQ(r2.nAreaSize, 14);
  EXPECT_EQ(r2.strExportFolder, "/reports");
}

TEST(GeneralOptionDlgTest, GridAndOkRules) {
  GeneralOptionDlg::Values in;
  in.modelFolder = "/m";
  in.exportFolder = "/e";
  in.viewAfter = 1;
  in.merge = 1;
  in.sampling = 1000;
  in.lteRrc = 40;  // outside the table: shown empty, kept on OK
  in.lteNas = 6;
  in.modelTag = "t";
  GeneralOptionDlg dlg(in);
  dlg.OnInitDialog();
  ASSERT_EQ(dlg.Groups().size(), 2u);
  EXPECT_EQ(dlg.Groups()[0].items.size(), 6u);
  // Stored numbers appear in the grid as texts: merge 1 as "Merge", sampling 1000 as "1Sec" and
  // index 6 as "va50". The RRC table has 21 entries, 0 to 20, so 40 has no text to show.
  EXPECT_EQ(dlg.Find("Parsing", "Parsing Type")->value, "Merge");
  EXPECT_EQ(dlg.Find("Parsing", "Sampling")->value, "1Sec");
  EXPECT_EQ(dlg.Find("Parsing", "LTE RRC")->value, "");
  EXPECT_EQ(dlg.Find("Parsing", "LTE NAS")->value, "va50");
  EXPECT_EQ(dlg.Find("Report - General", "View after processing")->value, "Yes");
  EXPECT_EQ(dlg.Find("Report - General", "Export Folder")->kind, GeneralOptionDlg::Kind::kFolder);

  // A text that is not among an item's choices is refused and the item stays unmodified, so OK
  // gives back the number it came with.
  EXPECT_FALSE(dlg.SetValue("Parsing", "Sampling", "2Sec"));
  EXPECT_FALSE(dlg.SetValue("Parsing", "LTE NAS", "v999"));
  EXPECT_FALSE(dlg.Find("Parsing", "Sampling")->Modified());
  EXPECT_TRUE(dlg.SetValue("Parsing", "Parsing Type", "Separate"));
  EXPECT_TRUE(dlg.Find("Parsing", "Parsing Type")->Modified());
  EXPECT_TRUE(dlg.SetValue("Parsing", "Sampling", "All"));
  EXPECT_TRUE(dlg.SetValue("Parsing", "Model Tag", "free text"));
  // In spite of its name this item sets modelFolder. The export folder is an item of the other
  // group and keeps "/e".
  EXPECT_TRUE(dlg.SetValue("Parsing", "Save Folder", "/m2"));
  EXPECT_TRUE(dlg.SetValue("Report - General", "View after processing", "No"));
  dlg.OnOK();
  const GeneralOptionDlg::Values& out = dlg.Result();
  EXPECT_EQ(out.merge, 0);
  // "All" is stored as 1, and not as the 0 that Load gives when there is no option file.
  EXPECT_EQ(out.sampling, 1);
  // The item was not touched, so its empty text is not turned into an index and the 40 from
  // outside the table survives.
  EXPECT_EQ(out.lteRrc, 40);
  EXPECT_EQ(out.lteNas, 6);
  EXPECT_EQ(out.modelFolder, "/m2");
  EXPECT_EQ(out.modelTag, "free text");
  EXPECT_EQ(out.exportFolder, "/e");
  EXPECT_EQ(out.viewAfter, 0);
  // OnOK clears the grid, so after it the values have to be read from Result and no longer from
  // the items.
  EXPECT_TRUE(dlg.Groups().empty());
}

// Installed where the user cannot write, the options are kept in the
// user's configuration folder, which takes the installed files as its
// defaults, and new models and reports go to a folder of the user's; a
// change is there at the next start. Run as an ordinary user (nobody, when
// the test is root).
TEST(DesktopOptionsTest, AnInstalledProgramKeepsTheOptionsInTheUsersFolder) {
  namespace fs = std::filesystem;
  testkit::TempDir dir;
  const std::string program = dir.Path() + "/program";
  const std::string home = dir.Path() + "/home";
  fs::create_directories(program + "/Settings");
  fs::create_directories(home);
  // 1000 differs from the 0 that Load gives without a file, so finding it later proves that the
  // installed file was read.
  _sParseOption installed;
  installed.nSampling = 1000;
  ASSERT_TRUE(CXml().SaveParseOption((program + "/Settings/velkParsing.xml").c_str(), installed));
  // The child may run as another user, who needs to pass through the temporary folder and to
  // create entries in home. Setting the permissions afterwards makes them independent of the
  // umask.
  fs::permissions(dir.Path(), fs::perms(0755));
  fs::permissions(home, fs::perms(0777));
  fs::permissions(program + "/Settings", fs::perms(0555));
  fs::permissions(program, fs::perms(0555));
  // The child can change its user and environment without touching the other tests. A failed
  // expectation in it would not reach this process, so it reports through its exit status, and it
  // leaves by _exit so as not to go on with the test run.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is given up first, since after setuid the process would no longer be allowed to
    // change it. Status 77 tells the parent to skip.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("TOVAN_CONFIG_DIR", (home + "/config").c_str(), 1);
    ::unsetenv("TOVAN_DOCUMENTS_DIR");
    // Each check has a bit of its own and their sum, at most 31, fits an exit status: 12 would
    // mean that the change was lost and the model folder is not the expected one.
    int failed = 0;
    {
      // The inner block ends the first options before the second are made, as a restart of the
      // program would.
      DesktopOptions options(program);
      options.Load();
      if (options.sampling != 1000) failed |= 1;
      options.lteRrc = 15;
      options.Save({});
      if (!options.TakeProblems().empty()) failed |= 2;
    }
    DesktopOptions again(program);
    again.Load();
    if (again.lteRrc != 15) failed |= 4;
    if (again.modelFolder != home + "/Tovan/Model" || !fs::is_directory(again.modelFolder)) {
      failed |= 8;
    }
    if (again.exportFolder != home + "/Tovan/Report") failed |= 16;
    ::_exit(failed);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Write permission is put back before the checks that can leave the test, so that an ordinary
  // user can again remove what is in these folders.
  fs::permissions(program, fs::perms(0755));
  fs::permissions(program + "/Settings", fs::perms(0755));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become an ordinary user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 installed default not read, 2 a problem said, 4 the "
                                       "change lost, 8 or 16 the default folders";
  _sParseOption kept;
  EXPECT_TRUE(CXml().LoadParseOption((home + "/config/Settings/velkParsing.xml").c_str(), kept));
  // The user's file holds the edit together with the value that came from the installed file.
  EXPECT_EQ(kept.nLteRrcVersion, 15);
  EXPECT_EQ(kept.nSampling, 1000);
  EXPECT_FALSE(fs::exists(program + "/Settings/velkMainOption.xml"));
}

// Where the user's option folder cannot be written, the save says so with
// the true reason, for each file or, when the folder itself cannot be made,
// once for it. Run as an ordinary user (nobody, when the test is root).
TEST(DesktopOptionsTest, AnOptionFolderTheUserCannotWriteIsSaidWithItsReason) {
  namespace fs = std::filesystem;
  testkit::TempDir dir;
  const std::string program = dir.Path() + "/program";
  fs::create_directories(program + "/Settings");
  fs::permissions(dir.Path(), fs::perms(0755));
  fs::permissions(program + "/Settings", fs::perms(0555));
  fs::permissions(program, fs::perms(0555));
  // The reason is taken from the C library, as its wording is not the same everywhere.
  const std::string denied = std::strerror(EACCES);
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> said;
  };
  const std::string locked = dir.Path() + "/locked";  // holds Settings, not to be written
  const std::string closed = dir.Path() + "/closed";  // Settings cannot be made in it
  fs::create_directories(locked + "/Settings");
  fs::create_directories(closed);
  fs::permissions(locked + "/Settings", fs::perms(0555));
  fs::permissions(closed, fs::perms(0555));
  auto notSaved = [&](const char* file) {
    return locked + "/Settings/" + file + ": could not be written (" + denied +
           "); the options are not saved in it";
  };
  // The texts are compared as a whole, so their order counts: main options, parsing, then report,
  // one line a file. Where Settings itself cannot be made there is a single line for the folder.
  const std::vector<Case> cases = {
      {"the folder cannot be written",
       locked,
       {notSaved("velkMainOption.xml"), notSaved("velkParsing.xml"),
        notSaved("velkCreateReport.xml")}},
      {"the folder cannot be made",
       closed,
       {closed + "/Settings: " + denied + "; the options are not saved"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An exit status has room for one byte, so the child sends the text of its problems through a
    // pipe.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe[0]);
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
      ::setenv("TOVAN_CONFIG_DIR", c.config.c_str(), 1);
      ::setenv("TOVAN_DOCUMENTS_DIR", dir.Path().c_str(), 1);
      DesktopOptions options(program);
      options.Load();
      // What Load had to say is thrown away here, so the list taken after Save holds the problems
      // of the save alone.
      options.TakeProblems();
      options.lteRrc = 15;
      // The messages also go to standard error, where they would clutter the output of the test
      // run.
      if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(1);
      options.Save({});
      std::string said;
      for (const std::string& line : options.TakeProblems()) said += line + "\n";
      const bool sent = ::write(pipe[1], said.data(), said.size()) == ssize_t(said.size());
      ::_exit(sent ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string said;
    char buf[4096];
    // The end of the text is seen when no writer is left, which is why the parent closes its own
    // write end first. Reading comes before waitpid, so a child with a full pipe is not waited for
    // while it waits for a reader.
    for (ssize_t n; (n = ::read(pipe[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
      fs::permissions(program, fs::perms(0755));
      GTEST_SKIP() << "cannot become an ordinary user here";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::string expected;
    for (const std::string& line : c.said) expected += line + "\n";
    EXPECT_EQ(said, expected);
  }
  fs::permissions(program, fs::perms(0755));
  fs::permissions(program + "/Settings", fs::perms(0755));
  fs::permissions(locked + "/Settings", fs::perms(0755));
  fs::permissions(closed, fs::perms(0755));
  // A save that failed must not leave anything behind either, such as a partly written file.
  EXPECT_TRUE(fs::is_empty(locked + "/Settings"));
  EXPECT_TRUE(fs::is_empty(closed));
}

}  // namespace
}  // namespace desktop
