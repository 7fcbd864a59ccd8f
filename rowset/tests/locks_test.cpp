// File locks: record sets inside one container open side by side in one
// process, a lock held by another process is waited for only so long, and
// binding opens its members as a plain open does.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "rowset/rowset.h"
#include "testkit/testkit.h"

namespace {

using testkit::TempDir;

// Lock waits run on the scaled clock: here a logical minute passes in 1.2 s.
// Set before any test runs, as the library reads the scale once.
[[maybe_unused]] const int kScaled = setenv("TOVAN_TIME_SCALE", "0.02", 0);

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A closed record set of one u32 column holding base, base + 1, ...
void Make(const std::string& path, int32_t rows, uint32_t base, int32_t type = 0x1009,
          int32_t size = 4) {
  RsParamBlock* b = rsAllocParam(1, 1, 0, 0);
  rsSetColumnParam(b, 0, "n", nullptr, type, size);
  RsOpenRequest req{b, nullptr, nullptr};
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, path.c_str(), &req, nullptr), 0);
  rsFreeParam(b);
  for (int32_t r = 0; r < rows; ++r) {
    ASSERT_EQ(rsAppendRow(c), 0);
    if (type == 0x1009) {
      const uint32_t v = base + static_cast<uint32_t>(r);
      ASSERT_EQ(rsWriteValue(c, r, 0, &v), 0);
    }
  }
  ASSERT_EQ(rsClose(c), 0);
}

// Runs `body` in a child process and answers its exit status; -2 when it has
// not ended after `seconds` (it is then killed), so a hang fails the test
// instead of stopping the run.
int InChild(const std::function<int()>& body, int seconds = 30) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  if (pid < 0) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Two record sets stored one after the other in one container file.
struct Container {
  std::string path;
  struct Member {
    std::string name;
    int64_t start;
    int32_t length;
  };
  std::vector<Member> members;
};

int32_t Resolve(void* user, int32_t op, void* arg) {
  auto* box = static_cast<Container*>(user);
  if (op == 0) {
    *static_cast<const char**>(arg) = box->path.c_str();
    return 0;
  }
  auto* req = static_cast<io_resolve_request*>(arg);
  for (const auto& m : box->members) {
    if (m.name == req->path) {
      req->start = m.start;
      req->length = m.length;
      return 0;
    }
  }
  return 1;
}

TEST(Locks, RecordSetsInOneContainerOpenSideBySide) {
  TempDir t;
  Make(t.File("a.rsf"), 3, 100);
  Make(t.File("b.rsf"), 2, 200);
  const auto a = ReadAll(t.File("a.rsf")), b = ReadAll(t.File("b.rsf"));
  std::vector<uint8_t> bytes(64, 0);
  bytes.insert(bytes.end(), a.begin(), a.end());
  bytes.resize(bytes.size() + 32, 0);
  const int64_t bStart = static_cast<int64_t>(bytes.size());
  bytes.insert(bytes.end(), b.begin(), b.end());
  Container box{t.File("box"),
                {{t.File("in-a.rsf"), 64, static_cast<int32_t>(a.size())},
                 {t.File("in-b.rsf"), bStart, static_cast<int32_t>(b.size())}}};
  WriteAll(box.path, bytes);
  const io_resolver resolver{&box, Resolve};
  const std::string inA = box.members[0].name, inB = box.members[1].name;
  // Writers, a reader beside a writer, a writer beside a reader: each open of
  // the second member answers at once.
  EXPECT_EQ(InChild([&] {
              RsContext *x = nullptr, *y = nullptr;
              if (rsOpen(&x, inA.c_str(), nullptr, &resolver) != 0) return 1;
              if (rsOpen(&y, inB.c_str(), nullptr, &resolver) != 0) return 2;
              uint32_t v = 0;
              if (rsReadValue(x, 2, 0, &v) != 0 || v != 102) return 3;
              if (rsReadValue(y, 1, 0, &v) != 0 || v != 201) return 4;
              v = 777;
              if (rsWriteValue(y, 0, 0, &v) != 0) return 5;
              if (rsClose(x) != 0 || rsClose(y) != 0) return 6;
              if (rsOpenReadOnly(&x, inA.c_str(), &resolver) != 0) return 7;
              if (rsOpen(&y, inB.c_str(), nullptr, &resolver) != 0) return 8;
              if (rsReadValue(y, 0, 0, &v) != 0 || v != 777) return 9;
              if (rsClose(y) != 0) return 10;
              if (rsOpen(&y, inB.c_str(), nullptr, &resolver) != 0) return 11;
              RsContext* z = nullptr;
              if (rsOpenReadOnly(&z, inA.c_str(), &resolver) != 0) return 12;  // shares x
              rsClose(z);
              rsClose(y);
              rsClose(x);
              return 0;
            }),
            0);
}

// A child that opens `path` (for writing, or for reading when `reader`),
// says so through `ready`, holds it until the parent writes to `release` or
// `hold` has passed, then closes it.
pid_t Holder(const std::string& path, bool reader, std::chrono::milliseconds hold, int ready[2],
             int release[2]) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  RsContext* c = nullptr;
  const int32_t r = reader ? rsOpenReadOnly(&c, path.c_str(), nullptr)
                           : rsOpen(&c, path.c_str(), nullptr, nullptr);
  const char said = r == 0 ? 'y' : 'n';
  if (write(ready[1], &said, 1) != 1) _exit(3);
  const auto end = std::chrono::steady_clock::now() + hold;
  fd_set set;
  while (std::chrono::steady_clock::now() < end) {
    FD_ZERO(&set);
    FD_SET(release[0], &set);
    timeval tv{0, 10000};
    if (select(release[0] + 1, &set, nullptr, nullptr, &tv) > 0) break;
  }
  rsClose(c);
  _exit(r == 0 ? 0 : 1);
}

TEST(Locks, AnotherProcesssLockIsWaitedForOnlySoLong) {
  TempDir t;
  const std::string path = t.File("w.rsf");
  Make(path, 1, 5);
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  // A writer elsewhere: this process's writer and reader give up after the
  // wait the header names (a logical minute, scaled down for the tests)
  // rather than waiting for ever; the holder would let go after 20 s.
  const pid_t pid = Holder(path, false, std::chrono::seconds(20), ready, release);
  ASSERT_GT(pid, 0);
  char said = 0;
  ASSERT_EQ(read(ready[0], &said, 1), 1);
  ASSERT_EQ(said, 'y');
  RsContext* c = nullptr;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rsOpen(&c, path.c_str(), nullptr, nullptr), -2053);
  EXPECT_EQ(rsOpenReadOnly(&c, path.c_str(), nullptr), -2053);
  // A creation that removes the file first leaves the writer's file alone.
  struct stat before {
  }, after{};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  RsParamBlock* anew = rsAllocParam(1, 1, 0, 0x0002);
  rsSetColumnParam(anew, 0, "n", nullptr, 0x1009, 4);
  RsOpenRequest req{anew, nullptr, nullptr};
  EXPECT_EQ(rsOpen(&c, path.c_str(), &req, nullptr), -2053);
  rsFreeParam(anew);
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A writer that lets go within the wait is waited for.
  const pid_t brief = Holder(path, false, std::chrono::milliseconds(200), ready, release);
  ASSERT_GT(brief, 0);
  ASSERT_EQ(read(ready[0], &said, 1), 1);
  ASSERT_EQ(said, 'y');
  ASSERT_EQ(rsOpen(&c, path.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetRowCount(c), 1);
  EXPECT_EQ(rsClose(c), 0);
  ASSERT_EQ(waitpid(brief, &status, 0), brief);
  // Readers elsewhere do not hold up a reader.
  const pid_t reader = Holder(path, true, std::chrono::seconds(20), ready, release);
  ASSERT_GT(reader, 0);
  ASSERT_EQ(read(ready[0], &said, 1), 1);
  ASSERT_EQ(said, 'y');
  ASSERT_EQ(rsOpenReadOnly(&c, path.c_str(), nullptr), 0);
  EXPECT_EQ(rsClose(c), 0);
  EXPECT_EQ(write(release[1], "x", 1), 1);
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST(Locks, BindingOpensItsMembersAsAPlainOpenDoes) {
  TempDir t;
  // A member whose side file is missing gets a fresh one, as rsOpen gives it.
  Make(t.File("v.rsf"), 1, 0, 0x0801, 8);
  ASSERT_EQ(unlink(t.File("v_.rsf").c_str()), 0);
  Make(t.File("n.rsf"), 1, 9);
  const std::string v = t.File("v.rsf"), n = t.File("n.rsf");
  const char* held[] = {v.c_str(), n.c_str()};
  ASSERT_EQ(rsBindFile(t.File("vn.rsb").c_str(), held, 1, 2, 0, 0, 0), 0);
  struct stat st {};
  EXPECT_EQ(stat(t.File("v_.rsf").c_str(), &st), 0);
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, t.File("vn.rsb").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(rsGetColumnCount(c), 2);
  EXPECT_EQ(rsClose(c), 0);
  // A member this process holds open for reading is shared as it is.
  RsContext* r = nullptr;
  ASSERT_EQ(rsOpenReadOnly(&r, n.c_str(), nullptr), 0);
  ASSERT_EQ(rsBindFile(t.File("vn2.rsb").c_str(), held, 1, 2, 0, 0, 0), 0);
  EXPECT_EQ(rsClose(r), 0);
}

// Record sets that share a side file, written from two processes at once,
// would each put their values where the other's go: the side file's writer
// keeps other processes' writers out (for the wait the header names), and a
// second name of a side file this process writes is refused.
TEST(Locks, OneSideFileHasOneWritingProcess) {
  TempDir t;
  const std::string x = t.File("x.rsf"), side = t.File("x_.rsf"), y = t.File("y.rsf");
  auto make = [](const std::string& path, VbFile* vb) {
    RsParamBlock* b = rsAllocParam(1, 1, 0, 0);
    rsSetColumnParam(b, 0, "v", nullptr, 0x0801, 8);
    RsOpenRequest req{b, nullptr, vb};
    RsContext* c = nullptr;
    const int32_t r = rsOpen(&c, path.c_str(), &req, nullptr);
    rsFreeParam(b);
    return r == 0 ? c : nullptr;
  };
  auto add = [](RsContext* c, const std::string& v) {
    return rsAppendRow(c) == 0 && rsWriteVariable(c, rsGetRowCount(c) - 1, 0, v.data(),
                                                  static_cast<int32_t>(v.size())) == 0;
  };
  auto value = [](RsContext* c, int32_t row) {
    const int32_t n = rsGetVariableSize(c, row, 0);
    std::string v(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    return n < 0 || (n > 0 && rsReadVariable(c, v.data(), n) != 0) ? std::string("?") : v;
  };
  // x is written elsewhere, its value still buffered, until told to close.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    RsContext* c = make(x, nullptr);
    const char said = c && add(c, "x0") ? 'y' : 'n';
    if (write(ready[1], &said, 1) != 1) _exit(3);
    char go = 0;
    if (read(release[0], &go, 1) != 1) _exit(4);
    _exit(rsClose(c) == 0 ? 0 : 5);
  }
  ASSERT_GT(pid, 0);
  char said = 0;
  ASSERT_EQ(read(ready[0], &said, 1), 1);
  ASSERT_EQ(said, 'y');
  // y, made here on x's side file meanwhile, waits only so long.
  VbFile* vb = nullptr;
  EXPECT_EQ(rsvbOpen(&vb, side.c_str(), nullptr), -2053);
  RsContext* cy = nullptr;
  if (vb) {
    RsContext* early = make(y, vb);
    ASSERT_NE(early, nullptr);
    EXPECT_TRUE(add(early, "y0"));
    rsClose(early);
    rsvbClose(vb);
  }
  EXPECT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  if (!vb) {
    ASSERT_EQ(rsvbOpen(&vb, side.c_str(), nullptr), 0);
    RsContext* late = make(y, vb);
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(add(late, "y0"));
    rsClose(late);
    // The same side file under a second name, in this process.
    const std::string again = t.Path() + "/./x_.rsf";
    VbFile* second = nullptr;
    EXPECT_EQ(rsvbOpen(&second, again.c_str(), nullptr), -8);
    rsvbClose(vb);
  }
  RsContext* cx = nullptr;
  ASSERT_EQ(rsvbOpen(&vb, side.c_str(), nullptr), 0);
  RsOpenRequest shared{nullptr, nullptr, vb};
  ASSERT_EQ(rsOpen(&cx, x.c_str(), &shared, nullptr), 0);
  ASSERT_EQ(rsOpen(&cy, y.c_str(), &shared, nullptr), 0);
  EXPECT_EQ(value(cx, 0), "x0");
  EXPECT_EQ(value(cy, 0), "y0");
  rsClose(cy);
  rsClose(cx);
  rsvbClose(vb);
}

}  // namespace
