// The circuit-switched corpus (every message of the uplink and downlink
// layer-3 sets) through the exports: each message whole, cut at every octet,
// and a fixed number of seeded mutations. Each input sits in a heap block of
// exactly its size and the text buffer is exactly the capacity the exports
// assume, so the sanitizers see any read or write past either.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nas/lib/exports.h"
#include "test_util.h"

namespace {

using Octets = std::vector<uint8_t>;

struct Corpus {
  std::vector<Octets> messages[2];  // by direction: 0 uplink, 1 downlink
};

Corpus ReadCorpus() {
  Corpus c;
  const char* const files[2] = {"cs_uplink.hex", "cs_downlink.hex"};
  for (int dir = 0; dir < 2; ++dir) {
    std::ifstream in(std::string(NAS_CS_CORPUS_DIR) + "/" + files[dir]);
    EXPECT_TRUE(in.good()) << files[dir];
    for (std::string line; std::getline(in, line);) {
      line.erase(std::remove_if(line.begin(), line.end(), [](char ch) { return isspace(ch); }),
                 line.end());
      if (!line.empty()) c.messages[dir].push_back(nas::test::Hex(line));
    }
  }
  return c;
}

class CsCorpusExports : public testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(NASLIB_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    print_ = reinterpret_cast<decltype(&PrintNASMessage)>(dlsym(handle_, "PrintNASMessage"));
    raw_ = reinterpret_cast<decltype(&PrintRawNASMessage)>(dlsym(handle_, "PrintRawNASMessage"));
    min_ = reinterpret_cast<decltype(&GetNasMinNumber)>(dlsym(handle_, "GetNasMinNumber"));
    ASSERT_TRUE(print_ && raw_ && min_);
    text_ = std::make_unique<char[]>(kNasTextCapacity);
  }
  void TearDown() override {
    if (handle_ != nullptr) dlclose(handle_);
  }

  // Runs the message, in a block of exactly its size, through the exports
  // in direction dir; returns the length of the printed text.
  int32_t Run(const Octets& m, int32_t dir) {
    auto in = std::make_unique<uint8_t[]>(m.empty() ? 1 : m.size());
    std::copy(m.begin(), m.end(), in.get());
    const int32_t len = static_cast<int32_t>(m.size());
    text_[0] = '\0';
    int32_t n = 0;
    print_(in.get(), len, text_.get(), &n, dir);
    EXPECT_EQ(static_cast<size_t>(n), strlen(text_.get()));
    const int32_t printed = n;
    text_[0] = '\0';
    n = 0;
    raw_(in.get(), len, text_.get(), &n, dir, m.empty() ? 3 : m[0] & 0x0F);
    EXPECT_EQ(static_cast<size_t>(n), strlen(text_.get()));
    int32_t digits[64] = {}, count = 0;
    min_(in.get(), len, digits, &count);
    return printed;
  }

  void* handle_ = nullptr;
  decltype(&PrintNASMessage) print_ = nullptr;
  decltype(&PrintRawNASMessage) raw_ = nullptr;
  decltype(&GetNasMinNumber) min_ = nullptr;
  std::unique_ptr<char[]> text_;
};

TEST_F(CsCorpusExports, WholeAndCutAtEveryOctet) {
  const Corpus c = ReadCorpus();
  ASSERT_FALSE(c.messages[0].empty());
  ASSERT_FALSE(c.messages[1].empty());
  testing::internal::CaptureStderr();
  for (int32_t dir = 0; dir < 2; ++dir) {
    for (const Octets& m : c.messages[dir]) {
      EXPECT_GT(Run(m, dir), 0) << "a corpus message prints";
      for (size_t n = 0; n < m.size(); ++n) Run(Octets(m.begin(), m.begin() + long(n)), dir);
    }
  }
  testing::internal::GetCapturedStderr();
}

TEST_F(CsCorpusExports, SeededMutations) {
  const Corpus c = ReadCorpus();
  ASSERT_FALSE(c.messages[0].empty());
  ASSERT_FALSE(c.messages[1].empty());
  std::mt19937 rng(0x24008);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  testing::internal::CaptureStderr();
  for (int i = 0; i < 10000; ++i) {
    const int32_t dir = static_cast<int32_t>(pick(2));
    Octets m = c.messages[dir][pick(c.messages[dir].size())];
    nas::test::Mutate(m, rng, 2, 300);
    Run(m, dir);
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
