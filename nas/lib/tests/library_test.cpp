// The shared library as its callers see it: loaded by file name, bound by
// export name.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "nas/lib/sibling.h"
#include "test_util.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using nas::test::Hex;

using PrintFn = char* (*)(const uint8_t*, int32_t, char*, int32_t*, int32_t);
using RawFn = char* (*)(const uint8_t*, int32_t, char*, int32_t*, int32_t, int32_t);

// An empty string gives no items, and a separator at the very end adds no empty one.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, sep);) out.push_back(item);
  return out;
}

// The lists are compared whole, so an additional export fails the test just as a missing one does.
// The wanted names are sorted first because the comparison depends on order.
TEST(Library, ExportsExactlyItsFunctions) {
  const std::vector<std::string> names = testkit::ExportedNames(NASLIB_SO);
  ASSERT_FALSE(names.empty()) << "nm -D could not read " << NASLIB_SO;
  std::vector<std::string> want = Split(NASLIB_EXPORT_NAMES, ',');
  ASSERT_EQ(want.size(), 13u);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names, want);
}

TEST(Library, SecondNameBeside) {
  const fs::path so(NASLIB_SO);
  const fs::path other = so.parent_path() / "libLumivor_TS_Others_970.so";
  ASSERT_TRUE(fs::exists(other));
  // Both paths have to lead to the same file, as with a link; a copy with equal content would not
  // pass.
  EXPECT_TRUE(fs::equivalent(so, other));
}

// Owns one dlopen handle and closes it on destruction, so function pointers taken from it may be
// called only while the object lives. RTLD_NOW makes an unresolved symbol fail at loading and not
// at the first call.
class Loaded {
 public:
  explicit Loaded(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~Loaded() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  // The caller's F has to match the export's real signature, as nothing checks it. A name that is
  // not exported gives null.
  template <class F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle_, name));
  }
  bool ok() const { return handle_ != nullptr; }

 private:
  void* handle_;
};

// The export returns the buffer it was given. The result ends at the first zero octet, so
// comparing its size with the length reported shows whether the two agree.
std::string PrintThrough(const Loaded& lib, const std::string& hex, int32_t mode, int32_t* length) {
  auto print = lib.Get<PrintFn>("PrintNASMessage");
  std::vector<uint8_t> msg = Hex(hex);
  std::vector<char> text(100000, '\0');
  *length = 0;
  char* back = print(msg.data(), static_cast<int32_t>(msg.size()), text.data(), length, mode);
  EXPECT_EQ(back, text.data());
  return text.data();
}

TEST(Library, PrintsThroughTheExportsAndRebuildsAfterReload) {
  // The handle is closed at the end of each pass, so the second pass has to print the same after
  // the library was closed and opened again.
  for (int load = 0; load < 2; ++load) {
    Loaded lib(NASLIB_SO);
    ASSERT_TRUE(lib.ok()) << dlerror();
    int32_t n = 0;
    const std::string text = PrintThrough(lib, "052211", 1, &n);
    EXPECT_NE(text.find("RejectCauseValue: 17 (Network failure)"), std::string::npos) << text;
    // The length leaves out the terminator. A message that prints nothing sets it to 0.
    EXPECT_EQ(n, static_cast<int32_t>(text.size()));
    EXPECT_EQ(PrintThrough(lib, "05FF", 1, &n), "");
    EXPECT_EQ(n, 0);
  }
  // Through the second name as well.
  Loaded other((fs::path(NASLIB_SO).parent_path() / "libLumivor_TS_Others_970.so").c_str());
  ASSERT_TRUE(other.ok());
  int32_t n = 0;
  EXPECT_NE(PrintThrough(other, "0521", 1, &n), "");
}

TEST(Library, RawExport) {
  Loaded lib(NASLIB_SO);
  ASSERT_TRUE(lib.ok());
  auto raw = lib.Get<RawFn>("PrintRawNASMessage");
  ASSERT_NE(raw, nullptr);
  // The same octets print or not depending on the direction and discriminator passed in: 05 22 11
  // prints for direction 1 and not for 0, and 05 21 does not print when the caller says 6 although
  // its first octet holds 5.
  struct Case {
    const char* hex;
    int32_t direction, pd;
    bool prints;
  } cases[] = {
      {"052211", 1, 5, true}, {"052211", 0, 5, false}, {"1901", 1, 9, false},
      {"1901", 0, 9, false},  {"0521", 1, 6, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> msg = Hex(c.hex);
    std::vector<char> text(100000, '\0');
    // Starting from "x" and length 1 lets a refused message either leave both alone or clear both.
    // In each case the length matches the text and is not above 1.
    strcpy(text.data(), "x");
    int32_t n = 1;
    raw(msg.data(), static_cast<int32_t>(msg.size()), text.data(), &n, c.direction, c.pd);
    EXPECT_EQ(n > 1, c.prints) << c.hex << " pd " << c.pd;
    EXPECT_EQ(static_cast<size_t>(n), strlen(text.data()));
  }
}

TEST(Library, ValueExportsAnswerTheirDocumentedValues) {
  Loaded lib(NASLIB_SO);
  ASSERT_TRUE(lib.ok());
  const uint8_t msg[] = {0x05, 0x22, 0x11};
  // Room for 160 characters and a terminator. The content shows that a message without SMS text
  // answers 1 and leaves the buffer as it was.
  char sms[161] = "keep";
  EXPECT_EQ(lib.Get<int32_t (*)(const uint8_t*, int32_t, char*)>("GetNasSMSMessage")(msg, 3, sms),
            1);
  EXPECT_STREQ(sms, "keep");
  // 0 for user data that is not whole, its characters written all the same.
  const std::vector<uint8_t> cut =
      Hex("090124010507917283010010F50018040BC87238880900F1000499309251619580064142434445");
  EXPECT_EQ(lib.Get<int32_t (*)(const uint8_t*, int32_t, char*)>("GetNasSMSMessage")(
                cut.data(), static_cast<int32_t>(cut.size()), sms),
            0);
  EXPECT_STREQ(sms, "ABCDE");
  const std::vector<uint8_t> whole =
      Hex("090128010507917283010010F5001C040BC87238880900F10000993092516195800AE8329BFD4697D9EC37");
  EXPECT_EQ(lib.Get<int32_t (*)(const uint8_t*, int32_t, char*)>("GetNasSMSMessage")(
                whole.data(), static_cast<int32_t>(whole.size()), sms),
            1);
  EXPECT_STREQ(sms, "hellohello");
  int16_t code = 7;
  int32_t chosen[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(lib.Get<int32_t (*)(const uint8_t*, int32_t, int32_t, int16_t*, int32_t*, char*)>(
                "GetNasDataChosen")(msg, 3, 1, &code, chosen, nullptr),
            0);
  // The code joins the first two octets, 05 and 22. The cause 0x11 lands in entry 3 as 17, while
  // entry 0 keeps its 9.
  EXPECT_EQ(code, 0x522);
  EXPECT_EQ(chosen[3], 17);
  EXPECT_EQ(chosen[0], 9);
}

// The measurement report export: the serving cell, the neighbour count as the
// report gives it (0 above 6), three bytes per neighbour; nothing for any
// other message or a report that does not decode.
TEST(Library, MeasurementReportExport) {
  Loaded lib(NASLIB_SO);
  ASSERT_TRUE(lib.ok());
  auto report =
      lib.Get<int32_t (*)(const uint8_t*, int32_t, uint8_t*)>("GetNasMeasurementReportData");
  ASSERT_NE(report, nullptr);
  auto run = [&](const std::string& hex) {
    std::vector<uint8_t> msg = Hex(hex);
    // Seven octets for the serving cell and the count, and three for each of up to six neighbours,
    // make 25.
    std::vector<uint8_t> out(25, 0xEE);
    // The result is 0 for messages that write nothing too, so the buffer is what tells them apart.
    EXPECT_EQ(report(msg.data(), static_cast<int32_t>(msg.size()), out.data()), 0);
    return out;
  };
  const std::string neighbours = "9E1C2A14700000000000000000";
  std::vector<uint8_t> want(25, 0xEE);
  // The neighbours' fields run across octet borders. 9E is count 2 and level 30; 1C and the top of
  // 2A give frequency 3 and BSIC 33. The rest of 2A and the first bit of 14 give level 20,
  // followed by frequency 5 and BSIC 7.
  const uint8_t head[] = {0, 0, 36, 36, 0, 0, 2, 33, 3, 30, 7, 5, 20};
  std::copy(std::begin(head), std::end(head), want.begin());
  testing::internal::CaptureStderr();
  EXPECT_EQ(run("0615242400" + neighbours), want);
  // NO-NCELL-M 7: no neighbour is copied
  std::vector<uint8_t> seven = run("0615242401DE1C2A14700000000000000000");
  // The last bit of 01 and the first two of DE make 7, which is stored as 0 although neighbour
  // octets follow.
  EXPECT_EQ(seven[6], 0);
  EXPECT_EQ(seven[7], 0xEE);
  // another uplink message, a short report, another set's message
  for (const char* other : {"062900", "0615242400", "052211", "0615"})
    EXPECT_EQ(run(other), std::vector<uint8_t>(25, 0xEE)) << other;
  testing::internal::GetCapturedStderr();
}

// Without the sibling libraries beside us, a call reports false and adds
// nothing.
TEST(Siblings, LoadedFromOurOwnFolderOnly) {
  const std::string path = nas::SiblingLibraryPath("sigvaneMap");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(fs::path(path).filename(), "libsigvaneMap.so");
  EXPECT_TRUE(fs::path(path).is_absolute());
  // A name that would lead out of the folder gives an empty path.
  EXPECT_EQ(nas::SiblingLibraryPath("../x"), "");
  // With the library present the call below could succeed, so its result cannot be foretold.
  if (fs::exists(path)) GTEST_SKIP() << "a sigvaneMap library lies beside the tests";
  char buf[64] = "";
  int32_t len = 0;
  nas::NasText out(buf, sizeof buf, &len);
  const uint8_t octets[] = {0xA1, 0x00};
  EXPECT_FALSE(nas::CallSigvaneMap(octets, 2, out));
  EXPECT_EQ(len, 0);
  // The WCDMA decoder is built beside the NAS library under its R6 name.
  if (fs::exists(nas::SiblingLibraryPath("sigvaneR6")) ||
      fs::exists(nas::SiblingLibraryPath("sigvaneR5")))
    return;
  // Unlike the call above, this one resets its output on failure: the length goes from 5 to 0 and
  // the text becomes empty. The fill makes both visible.
  std::vector<char> rrc(100000, 'Z');
  int32_t rrcLen = 5;
  EXPECT_FALSE(nas::CallSigvaneOnlyStratalink(octets, 2, 12, rrc.data(), rrc.size(), &rrcLen));
  EXPECT_EQ(rrcLen, 0);
  EXPECT_EQ(rrc[0], '\0');
}

}  // namespace
