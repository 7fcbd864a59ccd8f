// Writes the disk does not take: a file size limit stands in for a full disk
// (the same failed and short writes, without needing root to mount one). A
// close that cannot keep the rows puts the file back as it was and says why.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "rowset/rowset.h"
#include "testkit/testkit.h"

namespace {

using testkit::TempDir;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool Exists(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}

// Runs `body` in a child whose files cannot grow past `limit` bytes; its
// exit status is the body's answer.
int Limited(rlim_t limit, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

RsContext* Make(const std::string& path, int32_t extra = 0) {
  RsParamBlock* b = rsAllocParam(1, 2, extra, 0x0001);
  rsSetColumnParam(b, 0, "n", nullptr, 0x1009, 4);
  rsSetColumnParam(b, 1, "v", nullptr, 0x0801, 8);
  RsOpenRequest req{b, nullptr, nullptr};
  RsContext* c = nullptr;
  const int32_t r = rsOpen(&c, path.c_str(), &req, nullptr);
  rsFreeParam(b);
  return r == 0 ? c : nullptr;
}

// Appends `rows` rows of a number and a text; the first failure's answer.
int32_t Fill(RsContext* c, int32_t rows) {
  const std::string text(40, 'x');
  for (int32_t i = 0; i < rows; ++i) {
    if (const int32_t r = rsAppendRow(c)) return r;
    const int32_t at = rsGetRowCount(c) - 1;
    const uint32_t v = static_cast<uint32_t>(i);
    if (const int32_t r = rsWriteValue(c, at, 0, &v)) return r;
    if (const int32_t r = rsWriteVariable(c, at, 1, text.data(), static_cast<int32_t>(text.size())))
      return r;
  }
  return 0;
}

TEST(FullDisk, AFailedCloseKeepsNoneOfItsRowsAndSaysWhy) {
  TempDir t;
  const std::string path = t.File("a.rsf"), side = t.File("a_.rsf");
  RsContext* c = Make(path);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(Fill(c, 3), 0);
  ASSERT_EQ(rsClose(c), 0);
  const auto rsf = ReadAll(path), vbf = ReadAll(side);
  // Rows past the limit, again and again: each open fails, keeps nothing and
  // leaves both files as they were.
  EXPECT_EQ(Limited(8192,
                    [&] {
                      for (int round = 0; round < 3; ++round) {
                        RsContext* w = nullptr;
                        if (rsOpen(&w, path.c_str(), nullptr, nullptr) != 0) return 1;
                        if (Fill(w, 2000) == 0) return 2;  // the limit was never reached
                        errno = 0;
                        if (rsClose(w) != -1) return 3;
                        if (errno != EFBIG) return 4;
                        if (ReadAll(path) != rsf || ReadAll(side) != vbf) return 5;
                        if (rsOpenReadOnly(&w, path.c_str(), nullptr) != 0) return 6;
                        const int32_t rows = rsGetRowCount(w);
                        uint32_t last = 0;
                        if (rows != 3 || rsReadValue(w, 2, 0, &last) != 0 || last != 2) return 7;
                        if (rsGetVariableSize(w, 2, 1) != 40) return 8;
                        rsClose(w);
                      }
                      return 0;
                    }),
            0);
  // Rows that fit are kept as before.
  RsContext* w = nullptr;
  ASSERT_EQ(rsOpen(&w, path.c_str(), nullptr, nullptr), 0);
  ASSERT_EQ(Fill(w, 2), 0);
  EXPECT_EQ(rsClose(w), 0);
  ASSERT_EQ(rsOpenReadOnly(&w, path.c_str(), nullptr), 0);
  EXPECT_EQ(rsGetRowCount(w), 5);
  rsClose(w);
}

// A header rewrite the disk takes only in part (a copy-on-write file system
// out of room) is undone: the header this open found goes back.
TEST(FullDisk, AHeaderRewrittenInPartIsPutBack) {
  TempDir t;
  const std::string path = t.File("h.rsf");
  RsContext* c = Make(path);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(Fill(c, 3), 0);
  ASSERT_EQ(rsClose(c), 0);
  const auto before = ReadAll(path);
  // The first 16 bytes may be written: the new current file index, whose
  // first byte is at offset 15, gets in part way.
  EXPECT_EQ(Limited(16,
                    [&] {
                      RsContext* w = nullptr;
                      if (rsOpen(&w, path.c_str(), nullptr, nullptr) != 0) return 1;
                      if (rsAppendFile(w, 1) != 0) return 2;
                      errno = 0;
                      if (rsClose(w) != -1) return 3;
                      return errno == EFBIG ? 0 : 4;
                    }),
            0);
  EXPECT_EQ(ReadAll(path), before);
}

// A file whose header counts more rows than it holds, rows added, the handle
// closed first (rsCloseFile): the last close cannot count the new rows, and
// may not be able to write the values either. It fails, and the file is as
// it was: no row past the header's count is left for a reader to take.
TEST(FullDisk, AFailedCloseAfterTheHandleWentPutsTheFileBack) {
  TempDir t;
  const std::string path = t.File("a.rsf"), side = t.File("a_.rsf");
  struct Case {
    const char* what;
    rlim_t limit;
    int error;
  };
  const Case cases[] = {
      {"the values do not fit", 4096, EFBIG},
      {"everything fits", RLIM_INFINITY, EBADF},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    unlink(path.c_str());
    unlink(side.c_str());
    RsContext* c = Make(path);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(Fill(c, 1), 0);
    ASSERT_EQ(rsClose(c), 0);
    auto rsf = ReadAll(path);
    rsf[11] = 7;  // the row count (after the signature, version, flags and counts)
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(rsf.data()), static_cast<std::streamsize>(rsf.size()));
    const auto vbf = ReadAll(side);
    EXPECT_EQ(Limited(k.limit,
                      [&] {
                        RsContext* w = nullptr;
                        if (rsOpen(&w, path.c_str(), nullptr, nullptr) != 0) return 1;
                        if (rsGetRowCount(w) != 1) return 2;
                        // The values stay in the side file's buffer until the close.
                        const std::string text(3000, 'v');
                        for (int i = 0; i < 3; ++i) {
                          if (rsAppendRow(w) != 0) return 3;
                          if (rsWriteVariable(w, rsGetRowCount(w) - 1, 1, text.data(), 3000) != 0)
                            return 4;
                        }
                        if (rsCloseFile(w) != 0) return 5;
                        errno = 0;
                        if (rsClose(w) != -1) return 6;
                        return errno == k.error ? 0 : 7;
                      }),
              0);
    EXPECT_EQ(ReadAll(path), rsf);
    EXPECT_EQ(ReadAll(side), vbf);
    ASSERT_EQ(rsOpenReadOnly(&c, path.c_str(), nullptr), 0);
    EXPECT_EQ(rsGetRowCount(c), 1);
    rsClose(c);
  }
}

// A record set that shares the side file took a value while this one was
// open: the failed close of this one cuts its rows off but keeps that value.
TEST(FullDisk, AFailedCloseKeepsAnotherSetsValues) {
  TempDir t;
  const std::string x = t.File("x.rsf"), side = t.File("x_.rsf"), y = t.File("y.rsf");
  RsContext* c = Make(x);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(Fill(c, 1), 0);
  ASSERT_EQ(rsClose(c), 0);
  const auto rsf = ReadAll(x);
  EXPECT_EQ(Limited(8192,
                    [&] {
                      RsContext* w = nullptr;
                      if (rsOpen(&w, x.c_str(), nullptr, nullptr) != 0) return 1;
                      if (Fill(w, 1) != 0) return 2;
                      // y, made on x's side file meanwhile, is closed whole.
                      VbFile* vb = nullptr;
                      if (rsvbOpen(&vb, side.c_str(), nullptr) != 0) return 3;
                      RsParamBlock* b = rsAllocParam(1, 2, 0, 0x0001);
                      rsSetColumnParam(b, 0, "n", nullptr, 0x1009, 4);
                      rsSetColumnParam(b, 1, "v", nullptr, 0x0801, 8);
                      RsOpenRequest req{b, nullptr, vb};
                      RsContext* o = nullptr;
                      const int32_t made = rsOpen(&o, y.c_str(), &req, nullptr);
                      rsFreeParam(b);
                      if (made != 0 || rsAppendRow(o) != 0 ||
                          rsWriteVariable(o, 0, 1, "y0", 2) != 0 || rsClose(o) != 0)
                        return 4;
                      rsvbClose(vb);
                      if (Fill(w, 2000) == 0) return 5;  // the limit was never reached
                      if (rsClose(w) != -1) return 6;
                      return 0;
                    }),
            0);
  EXPECT_EQ(ReadAll(x), rsf);
  VbFile* vb = nullptr;
  ASSERT_EQ(rsvbOpen(&vb, side.c_str(), nullptr), 0);
  RsOpenRequest shared{nullptr, nullptr, vb};
  RsContext* o = nullptr;
  ASSERT_EQ(rsOpen(&o, y.c_str(), &shared, nullptr), 0);
  char got[2] = {};
  EXPECT_EQ(rsGetVariableSize(o, 0, 1), 2);
  EXPECT_EQ(rsReadVariable(o, got, 2), 0);
  EXPECT_EQ(std::string(got, 2), "y0");
  rsClose(o);
  rsvbClose(vb);
}

// What a set could not write is no set to move: a move after a failed write
// moves nothing and fails, and the file is put back where it is. Values a
// set put in a side file it then let go of (given another) must reach the
// disk as at a close: when they cannot, the close fails and puts back.
TEST(FullDisk, NeitherAMoveNorALetGoSideFileHidesAFailedWrite) {
  TempDir t;
  const std::string path = t.File("a.rsf"), side = t.File("a_.rsf");
  const std::string moved = t.File("b.rsf"), other = t.File("o_.rsf");
  RsContext* c = Make(path);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(Fill(c, 3), 0);
  ASSERT_EQ(rsClose(c), 0);
  VbFile* vb = nullptr;
  ASSERT_EQ(rsvbOpen(&vb, other.c_str(), nullptr), 0);
  const auto rsf = ReadAll(path), vbf = ReadAll(side);
  EXPECT_EQ(Limited(8192,
                    [&] {
                      RsContext* w = nullptr;
                      if (rsOpen(&w, path.c_str(), nullptr, nullptr) != 0) return 1;
                      if (Fill(w, 2000) == 0) return 2;  // the limit was never reached
                      errno = 0;
                      if (rsMove(w, moved.c_str()) != -1) return 3;
                      if (errno != EFBIG) return 4;
                      if (Exists(moved) || Exists(t.File("b_.rsf"))) return 5;
                      if (ReadAll(path) != rsf || ReadAll(side) != vbf) return 6;
                      // The values stay in the side file's buffer until it is let go.
                      if (rsOpen(&w, path.c_str(), nullptr, nullptr) != 0) return 7;
                      const std::string text(3000, 'v');
                      for (int i = 0; i < 3; ++i) {
                        if (rsAppendRow(w) != 0) return 8;
                        if (rsWriteVariable(w, rsGetRowCount(w) - 1, 1, text.data(), 3000) != 0)
                          return 9;
                      }
                      rsSetVariableBinaryContext(w, vb);
                      errno = 0;
                      if (rsClose(w) != -1) return 10;
                      if (errno != EFBIG) return 11;
                      return ReadAll(path) == rsf && ReadAll(side) == vbf ? 0 : 12;
                    }),
            0);
  rsvbClose(vb);
}

// A bind the disk cannot take leaves the bundle that was there, and no
// half-written file beside it.
TEST(FullDisk, ABindThatDoesNotFitKeepsTheOldBundle) {
  TempDir t;
  const std::string a = t.File("a.rsf"), bundle = t.File("t.rsb");
  RsContext* c = Make(a);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(rsClose(c), 0);
  const char* names[] = {a.c_str()};
  ASSERT_EQ(rsBindFile(bundle.c_str(), names, 1, 1, 0, 0, 0), 0);
  const auto before = ReadAll(bundle);
  EXPECT_EQ(Limited(8192,
                    [&] {
                      errno = 0;
                      if (rsBindFile(bundle.c_str(), names, 1, 1, 0, 100000, 0) != -1) return 1;
                      return errno == EFBIG ? 0 : 2;
                    }),
            0);
  EXPECT_EQ(ReadAll(bundle), before);
  // The statistics a bundle's close cannot write make the close fail.
  ASSERT_EQ(rsBindFile(bundle.c_str(), names, 1, 1, 0, 20000, 0), 0);
  EXPECT_EQ(Limited(8192,
                    [&] {
                      RsContext* b = nullptr;
                      if (rsOpen(&b, bundle.c_str(), nullptr, nullptr) != 0) return 1;
                      const std::vector<uint8_t> perColumn(2, 7);
                      crsWriteExtra(rsSeekExtra(b, 0), 1, nullptr, 0, 2, 9000, perColumn.data());
                      errno = 0;
                      if (rsClose(b) != -1) return 2;
                      return errno == EFBIG ? 0 : 3;
                    }),
            0);
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(t.Path())) entries += e.exists();
  EXPECT_EQ(entries, 3);  // a.rsf, a_.rsf, t.rsb
}

TEST(FullDisk, ARecordSetThatCannotBeWrittenIsNotLeftBehind) {
  TempDir t;
  RsContext* src = Make(t.File("s.rsf"));
  ASSERT_NE(src, nullptr);
  const std::string copy = t.File("c.rsf");
  const std::string made = t.File("m.rsf");
  EXPECT_EQ(Limited(4096,
                    [&] {
                      // The copy's header (with its extra block) is written at
                      // its close, which fails: so does the copy.
                      errno = 0;
                      if (rsCopyHeader(src, 0, 10000, copy.c_str()) != -1) return 1;
                      if (errno != EFBIG) return 2;
                      if (Exists(copy) || Exists(t.File("c_.rsf"))) return 3;
                      // A record set made and filled past the limit goes with
                      // the side file it made.
                      RsContext* m = Make(made);
                      if (!m || Fill(m, 2000) == 0) return 4;
                      if (rsClose(m) != -1 || errno != EFBIG) return 5;
                      if (Exists(made) || Exists(t.File("m_.rsf"))) return 6;
                      // A file put at its name meanwhile is not the one it made.
                      if (!(m = Make(made)) || Fill(m, 2000) == 0) return 7;
                      { std::ofstream(t.File("user")) << "mine"; }
                      if (rename(t.File("user").c_str(), made.c_str()) != 0) return 8;
                      if (rsClose(m) != -1) return 9;
                      return Exists(made) ? 0 : 10;
                    }),
            0);
  rsClose(src);
}

}  // namespace
