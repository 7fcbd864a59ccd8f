// The NAS library's calls into its sibling libraries, against the stand-ins.

#include "nas/lib/sibling.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nas/print.h"
#include "nas/types.h"
#include "nas/values.h"

namespace {

const uint8_t kOctets[] = {0xA1, 0x05};
const std::string kNone = std::string(SIGVANE_STUB_DIR) + "/none";

TEST(Siblings, FacilityTextIsAppended) {
  char buf[128] = "x";
  int32_t len = 1;
  nas::NasText out(buf, sizeof buf, &len);
  ASSERT_TRUE(nas::CallSigvaneMapIn(SIGVANE_STUB_DIR, kOctets, 2, out));
  EXPECT_STREQ(buf, "xfacility of 2 octets, first A1");
  EXPECT_EQ(len, 31);
}

TEST(Siblings, FacilityLengthPastTheTextStopsAtItsEnd) {
  char buf[8192] = "";
  int32_t len = 0;
  nas::NasText out(buf, sizeof buf, &len);
  const uint8_t careless[] = {0xEE};
  ASSERT_TRUE(nas::CallSigvaneMapIn(SIGVANE_STUB_DIR, careless, 1, out));
  EXPECT_STREQ(buf, "facility of 1 octets, first EE");
  EXPECT_EQ(len, 30);
}

TEST(Siblings, RrcContainerPrefersR6OverR5) {
  struct Case {
    std::string folder;
    bool found;
    const char* text;
  } cases[] = {
      {SIGVANE_STUB_DIR, true, "R6 container 12\nof 2 octets\n"},
      {SIGVANE_STUB_R5_DIR, true, "R5 container 12\nof 2 octets\n"},
      {kNone, false, ""},
  };
  for (const Case& c : cases) {
    std::vector<char> text(nas::kSiblingTextCapacity, 'Z');
    int32_t len = -1;
    EXPECT_EQ(
        nas::CallSigvaneOnlyStratalinkIn(c.folder, kOctets, 2, 12, text.data(), text.size(), &len),
        c.found)
        << c.folder;
    EXPECT_EQ(std::string(text.data()), c.text) << c.folder;
    EXPECT_EQ(len, static_cast<int32_t>(strlen(c.text))) << c.folder;
  }
  // A buffer of ours smaller than the sibling's gets what fits, terminated.
  char small[10];
  int32_t len = 0;
  ASSERT_TRUE(nas::CallSigvaneOnlyStratalinkIn(SIGVANE_STUB_DIR, kOctets, 2, 13, small,
                                               sizeof small, &len));
  EXPECT_STREQ(small, "R6 contai");
  EXPECT_EQ(len, 9);
}

// A container's text stops at what the sibling wrote, whatever it claims and
// whatever the caller's buffer held before: a longer text of an earlier call
// included.
TEST(Siblings, RrcContainerTextStopsWhereTheSiblingStopped) {
  const uint8_t careless[] = {0xEE}, longText[] = {0xEF};
  const std::string wrote(5000, 'C'), longer(20000, 'L');
  const struct {
    const uint8_t* octets;
    int32_t count;
    const std::string& text;
  } steps[] = {{careless, 1, wrote}, {longText, 1, longer}, {careless, 1, wrote}};
  // One buffer for all, as a caller keeps it.
  std::vector<char> text(nas::kSiblingTextCapacity, 'Z');
  for (const auto& s : steps) {
    int32_t len = -1;
    ASSERT_TRUE(nas::CallSigvaneOnlyStratalinkIn(SIGVANE_STUB_DIR, s.octets, s.count, 12,
                                                 text.data(), text.size(), &len));
    EXPECT_EQ(std::string(text.data()), s.text);
    EXPECT_EQ(len, static_cast<int32_t>(s.text.size()));
  }
}

TEST(Siblings, MissingFacilityLibraryReportsFalse) {
  char buf[16] = "";
  int32_t len = 0;
  nas::NasText out(buf, sizeof buf, &len);
  EXPECT_FALSE(nas::CallSigvaneMapIn(kNone, kOctets, 2, out));
  EXPECT_FALSE(nas::CallSigvaneMapIn(SIGVANE_STUB_R5_DIR, kOctets, 2, out));
  EXPECT_EQ(len, 0);
}

// A sibling stays bound between calls while its file is unchanged; one
// installed, replaced or removed between two calls is seen at the next one.
TEST(Siblings, AReplacedOrRemovedLibraryIsSeenAtTheNextCall) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/siblingXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const fs::path r6 = dir / "libsigvaneR6.so";
  // A new file, never written over in place: a loaded library's pages are
  // mapped from it.
  auto install = [&](const fs::path& from) {
    fs::remove(r6);
    fs::copy_file(from, dir / "next.so");
    fs::rename(dir / "next.so", r6);
  };
  auto call = [&](std::string* text) {
    std::vector<char> buf(nas::kSiblingTextCapacity, 'Z');
    int32_t len = -1;
    const bool found =
        nas::CallSigvaneOnlyStratalinkIn(dir, kOctets, 2, 12, buf.data(), buf.size(), &len);
    *text = buf.data();
    return found;
  };
  std::string text;
  EXPECT_FALSE(call(&text));
  install(fs::path(SIGVANE_STUB_DIR) / "libsigvaneR6.so");
  for (int twice = 0; twice < 2; ++twice) {
    ASSERT_TRUE(call(&text));
    EXPECT_EQ(text, "R6 container 12\nof 2 octets\n");
  }
  install(fs::path(SIGVANE_STUB_R5_DIR) / "libsigvaneR5.so");
  ASSERT_TRUE(call(&text));
  EXPECT_EQ(text, "R5 container 12\nof 2 octets\n");
  fs::remove(r6);
  EXPECT_FALSE(call(&text));
  EXPECT_EQ(text, "");
  install(fs::path(SIGVANE_STUB_DIR) / "libsigvaneR6.so");
  ASSERT_TRUE(call(&text));
  EXPECT_EQ(text, "R6 container 12\nof 2 octets\n");
  fs::remove_all(dir);
}

// A bound library is kept without looking at its file again until something
// happens to the folder or the file: a folder that did not exist at the first
// call, and a library reached through a symbolic link whose target is
// replaced in another folder, are still seen at the next call.
TEST(Siblings, ChangesOutsideTheWatchedFolderAreSeenAtTheNextCall) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/siblingXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path base = tmpl;
  auto call = [](const fs::path& dir) {
    std::vector<char> buf(nas::kSiblingTextCapacity, 'Z');
    int32_t len = -1;
    nas::CallSigvaneOnlyStratalinkIn(dir, kOctets, 2, 12, buf.data(), buf.size(), &len);
    return std::string(buf.data());
  };
  const fs::path r6 = fs::path(SIGVANE_STUB_DIR) / "libsigvaneR6.so";
  const fs::path r5 = fs::path(SIGVANE_STUB_R5_DIR) / "libsigvaneR5.so";

  const fs::path later = base / "later";
  EXPECT_EQ(call(later), "");
  fs::create_directory(later);
  fs::copy_file(r6, later / "libsigvaneR6.so");
  EXPECT_EQ(call(later), "R6 container 12\nof 2 octets\n");

  const fs::path linked = base / "linked", real = base / "real";
  fs::create_directory(linked);
  fs::create_directory(real);
  fs::copy_file(r6, real / "lib.so");
  fs::create_symlink(real / "lib.so", linked / "libsigvaneR6.so");
  for (int twice = 0; twice < 2; ++twice) EXPECT_EQ(call(linked), "R6 container 12\nof 2 octets\n");
  fs::copy_file(r5, real / "next.so");
  fs::rename(real / "next.so", real / "lib.so");
  EXPECT_EQ(call(linked), "R5 container 12\nof 2 octets\n");
  fs::remove_all(base);
}

// The exported library, copied into a folder of its own (with or without
// copies of the stand-ins beside it), finds its siblings there and nowhere
// else: not beside the program that loads it, not on the search path.
class LibraryInFolder {
 public:
  explicit LibraryInFolder(bool withSiblings) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/naslibXXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    folder_ = tmpl;
    fs::copy_file(fs::canonical(NASLIB_SO), folder_ / "libnas.so");
    if (withSiblings)
      for (const char* name : {"libsigvaneMap.so", "libsigvaneR6.so"})
        fs::copy_file(fs::path(SIGVANE_STUB_DIR) / name, folder_ / name);
    handle_ = dlopen((folder_ / "libnas.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~LibraryInFolder() {
    if (handle_ != nullptr) dlclose(handle_);
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  bool ok() const { return handle_ != nullptr; }
  std::string Print(const std::vector<uint8_t>& msg, int32_t mode) const {
    using PrintFn = char* (*)(const uint8_t*, int32_t, char*, int32_t*, int32_t);
    auto print = reinterpret_cast<PrintFn>(dlsym(handle_, "PrintNASMessage"));
    std::vector<char> text(200000, '\0');
    int32_t n = 0;
    if (print != nullptr)
      print(msg.data(), static_cast<int32_t>(msg.size()), text.data(), &n, mode);
    return text.data();
  }

 private:
  std::filesystem::path folder_;
  void* handle_ = nullptr;
};

TEST(Siblings, TheLibraryLoadsThemFromItsOwnFolderOnly) {
  // A CC FACILITY (down) and a UTRAN classmark change (up).
  const std::vector<uint8_t> facility = {0x03, 0x3A, 0x02, 0xA1, 0x00};
  const std::vector<uint8_t> classmark = {0x06, 0x60, 0x01, 0x00};
  for (bool withSiblings : {false, true}) {
    LibraryInFolder lib(withSiblings);
    ASSERT_TRUE(lib.ok()) << dlerror();
    for (int twice = 0; twice < 2; ++twice) {
      const std::string f = lib.Print(facility, 1);
      const std::string c = lib.Print(classmark, 0);
      EXPECT_NE(f.find("FACILITY"), std::string::npos) << f;
      EXPECT_EQ(f.find("facility of 2 octets, first A1") != std::string::npos, withSiblings) << f;
      EXPECT_EQ(c.find("R6 container 13") != std::string::npos, withSiblings) << c;
    }
  }
}

}  // namespace

namespace nas {
namespace {

bool StubFacility(const uint8_t* octets, int32_t count, NasText& out) {
  return CallSigvaneMapIn(SIGVANE_STUB_DIR, octets, count, out);
}
bool StubRrc(const uint8_t* octets, int32_t count, int32_t kind, char* out, size_t capacity,
             int32_t* outLength) {
  return CallSigvaneOnlyStratalinkIn(SIGVANE_STUB_DIR, octets, count, kind, out, capacity,
                                     outLength);
}
bool MissingFacility(const uint8_t* octets, int32_t count, NasText& out) {
  return CallSigvaneMapIn(kNone, octets, count, out);
}
bool MissingRrc(const uint8_t* octets, int32_t count, int32_t kind, char* out, size_t capacity,
                int32_t* outLength) {
  return CallSigvaneOnlyStratalinkIn(kNone, octets, count, kind, out, capacity, outLength);
}

std::string PrintMembers(const NasSiblingCalls* calls, int32_t rrcBits) {
  NasStructDesc type("Holder");
  NasBinaryDesc octets64("Octets", 64, false);
  type.AddMember("FacilityBody", NasTypeRef(&octets64, false), false);
  type.AddMember("UTRANClassmark", NasTypeRef(&octets64, false), false);
  type.AddMember("HandoverToUtranCommand", NasTypeRef(&octets64, false), false);
  NasStructValue v(&type);
  const uint8_t octets[] = {0xA1, 0x05, 0x06};
  v.SetMember(0, NasBinaryValue::FromBits(&octets64, octets, 3, 16));
  v.SetMember(1, NasBinaryValue::FromBits(&octets64, octets, 3, rrcBits));
  v.SetMember(2, NasBinaryValue::FromBits(&octets64, octets, 3, 8));
  char buf[512] = "";
  int32_t len = 0;
  NasText out(buf, sizeof buf, &len);
  SetSiblingCalls(calls);
  PrintValue(&v, 2, out);
  SetSiblingCalls(nullptr);
  EXPECT_EQ(static_cast<size_t>(len), strlen(buf));
  return buf;
}

TEST(SiblingPrinting, MembersGoThroughTheSiblings) {
  const NasSiblingCalls stubs = {StubFacility, StubRrc};
  EXPECT_EQ(PrintMembers(&stubs, 24),
            "\n"
            "  FacilityBody: 0xA105\n"
            "facility of 2 octets, first A1"
            "  UTRANClassmark: 0xA10506\n"
            "\n"
            "     R6 container 13\n"
            "     of 3 octets\n"
            "\n"
            "  HandoverToUtranCommand: 0xA1\n"
            "\n"
            "     R6 container 12\n"
            "     of 1 octets\n"
            "\n");
}

TEST(SiblingPrinting, MissingLibrariesLeaveTheGeneralLine) {
  const NasSiblingCalls missing = {MissingFacility, MissingRrc};
  const std::string want =
      "\n"
      "  FacilityBody: 0xA105\n"
      "  UTRANClassmark: 0xA10506\n"
      "\n"
      "\n"
      "  HandoverToUtranCommand: 0xA1\n"
      "\n"
      "\n";
  EXPECT_EQ(PrintMembers(&missing, 24), want);
  EXPECT_EQ(PrintMembers(nullptr, 24), want);
  // An empty container adds no line ends.
  EXPECT_EQ(PrintMembers(&missing, 0),
            "\n"
            "  FacilityBody: 0xA105\n"
            "  UTRANClassmark: \n"
            "  HandoverToUtranCommand: 0xA1\n"
            "\n"
            "\n");
}

}  // namespace
}  // namespace nas
