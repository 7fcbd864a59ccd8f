// A writer killed part way leaves rows past its header's row count and values
// past the last one its rows refer to. The next writer cuts the rows off
// before it adds its own; the values stay, as dead bytes at worst (another
// record set may keep values in the same side file), and the next values go
// after them. No row ever reads a value it was not given.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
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

// Appends `rows` rows of a number and, when `text` is not empty, a text.
int32_t Fill(RsContext* c, int32_t rows, const std::string& text) {
  for (int32_t i = 0; i < rows; ++i) {
    if (const int32_t r = rsAppendRow(c)) return r;
    const int32_t at = rsGetRowCount(c) - 1;
    const uint32_t v = static_cast<uint32_t>(at);
    if (const int32_t r = rsWriteValue(c, at, 0, &v)) return r;
    if (!text.empty()) {
      if (const int32_t r =
              rsWriteVariable(c, at, 1, text.data(), static_cast<int32_t>(text.size())))
        return r;
    }
  }
  return 0;
}

// Every row as "number:value" ("-" for no value, "?" for one that cannot be
// read), through a reader.
std::vector<std::string> Rows(const std::string& path) {
  std::vector<std::string> out;
  RsContext* c = nullptr;
  if (rsOpenReadOnly(&c, path.c_str(), nullptr) != 0) return {"cannot open"};
  for (int32_t r = 0; r < rsGetRowCount(c); ++r) {
    uint32_t n = 0;
    const int32_t size = rsGetVariableSize(c, r, 1);
    std::string v(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size == -7)
      v = "-";
    else if (size < 0 || (size > 0 && rsReadVariable(c, v.data(), size) != 0))
      v = "?";
    out.push_back((rsReadValue(c, r, 0, &n) == 0 ? std::to_string(n) : "?") + ":" + v);
  }
  rsClose(c);
  return out;
}

int32_t Append(const std::string& path, int32_t rows, const std::string& text) {
  RsContext* c = nullptr;
  if (const int32_t r = rsOpen(&c, path.c_str(), nullptr, nullptr)) return r;
  const int32_t r = Fill(c, rows, text);
  const int32_t closed = rsClose(c);
  return r != 0 ? r : closed;
}

TEST(KilledWriter, TheNextWriterCutsOffTheRowsAKilledOneLeft) {
  TempDir t;
  const std::string a = t.File("a.rsf"), aSide = t.File("a_.rsf");
  const std::string b = t.File("b.rsf"), bSide = t.File("b_.rsf");
  for (const std::string& path : {a, b}) {
    RsParamBlock* block = rsAllocParam(1, 2, 0, 0x0001);
    rsSetColumnParam(block, 0, "n", nullptr, 0x1009, 4);
    rsSetColumnParam(block, 1, "v", nullptr, 0x0801, 8);
    RsOpenRequest req{block, nullptr, nullptr};
    RsContext* c = nullptr;
    ASSERT_EQ(rsOpen(&c, path.c_str(), &req, nullptr), 0);
    rsFreeParam(block);
    ASSERT_EQ(Fill(c, 3, "kept"), 0);
    ASSERT_EQ(rsClose(c), 0);
  }
  // a's writer dies without closing, its buffers flushed more than once.
  const pid_t pid = fork();
  if (pid == 0) {
    RsContext* c = nullptr;
    if (rsOpen(&c, a.c_str(), nullptr, nullptr) != 0) _exit(1);
    Fill(c, 4000, std::string(30, 'x'));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto killedRows = ReadAll(a), killedValues = ReadAll(aSide);
  ASSERT_GT(killedRows.size(), ReadAll(b).size());
  ASSERT_GT(killedValues.size(), ReadAll(bSide).size());

  // A reader takes the three rows and changes nothing.
  RsContext* r = nullptr;
  ASSERT_EQ(rsOpenReadOnly(&r, a.c_str(), nullptr), 0);
  EXPECT_EQ(rsGetRowCount(r), 3);
  rsClose(r);
  EXPECT_EQ(ReadAll(a), killedRows);
  EXPECT_EQ(ReadAll(aSide), killedValues);

  // The next writer of each: the same rows and values, whatever came before;
  // a's side file keeps the killed writer's bytes, its new values after them.
  ASSERT_EQ(Append(a, 2, "next"), 0);
  ASSERT_EQ(Append(b, 2, "next"), 0);
  EXPECT_EQ(ReadAll(a).size(), ReadAll(b).size());
  EXPECT_EQ(Rows(a).size(), 5u);
  EXPECT_EQ(Rows(a), Rows(b));
  const auto values = ReadAll(aSide);
  EXPECT_EQ(values.size(), killedValues.size() + 2 * 5);
  EXPECT_TRUE(std::equal(killedValues.begin(), killedValues.end(), values.begin()));
}

// A writer killed after it gave a row the header counts a new value, and
// after its rows but not its values went to disk: the row keeps a value it
// was given, and the next writer takes the file.
TEST(KilledWriter, ARowGivenANewValueKeepsAValueItWasGiven) {
  TempDir t;
  const std::string a = t.File("a.rsf");
  RsParamBlock* block = rsAllocParam(1, 2, 0, 0x0001);
  rsSetColumnParam(block, 0, "n", nullptr, 0x1009, 4);
  rsSetColumnParam(block, 1, "v", nullptr, 0x0801, 8);
  RsOpenRequest req{block, nullptr, nullptr};
  RsContext* c = nullptr;
  ASSERT_EQ(rsOpen(&c, a.c_str(), &req, nullptr), 0);
  rsFreeParam(block);
  ASSERT_EQ(Fill(c, 1, "old"), 0);
  ASSERT_EQ(rsClose(c), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (rsOpen(&c, a.c_str(), nullptr, nullptr) != 0) _exit(1);
    if (rsWriteVariable(c, 0, 1, "new", 3) != 0) _exit(2);
    // Rows without values: the rows' buffer goes to disk, not the values'.
    for (int i = 0; i < 3000; ++i)
      if (rsAppendRow(c) != 0) _exit(3);
    raise(SIGKILL);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const auto row = Rows(a);
  ASSERT_EQ(row.size(), 1u);
  EXPECT_TRUE(row[0] == "0:new" || row[0] == "0:old") << row[0];
  ASSERT_EQ(Append(a, 1, "next"), 0);
  EXPECT_EQ(Rows(a), (std::vector<std::string>{row[0], "1:next"}));
}

}  // namespace
