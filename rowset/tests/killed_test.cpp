// A writer killed part way leaves rows past its header's row count and values
// past the last one its rows refer to. The next writer cuts both off before
// it adds its own, so the files end as if the killed run had never been.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

int32_t Append(const std::string& path, int32_t rows, const std::string& text) {
  RsContext* c = nullptr;
  if (const int32_t r = rsOpen(&c, path.c_str(), nullptr, nullptr)) return r;
  const int32_t r = Fill(c, rows, text);
  const int32_t closed = rsClose(c);
  return r != 0 ? r : closed;
}

TEST(KilledWriter, TheNextWriterCutsOffWhatAKilledOneLeft) {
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

  // The next writer of each: the same bytes, whatever came before.
  ASSERT_EQ(Append(a, 2, "next"), 0);
  ASSERT_EQ(Append(b, 2, "next"), 0);
  EXPECT_EQ(ReadAll(a), ReadAll(b));
  EXPECT_EQ(ReadAll(aSide), ReadAll(bSide));
}

}  // namespace
