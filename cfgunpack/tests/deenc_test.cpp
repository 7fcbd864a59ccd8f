/*
 * Tests unpacking at three levels: the exported deenc looked up in the shared library, the
 * internal UnpackReportConfig with its exact status, and the command-line tool run through a
 * shell. Containers come from the cfgtest helpers, are damaged or given false sizes where a
 * refusal is wanted, and the outcome is compared with the plain bytes or the expected reason. The
 * LZ4 binding test changes process-wide state, the loaded library and its candidate list, so it
 * unloads the library before and after its work.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lz4.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "container.h"
#include "testkit/testkit.h"
#include "unpack.h"

namespace fs = std::filesystem;
using cfgtest::Bytes;
using cfgtest::MakeContainer;
using cfgunpack::UnpackStatus;

namespace {

using DeencFn = unsigned char (*)(const unsigned char*, int32_t, unsigned char*, int32_t*);

// deenc as the host sees it: looked up by name in the shared library.
DeencFn Deenc() {
  // Opened once, on the first call, and never closed, so the cached function pointer stays valid
  // for the whole run.
  static void* h = dlopen(CFGUNPACK_SO, RTLD_NOW | RTLD_LOCAL);
  // Null when the library or the symbol is missing. RunDeenc calls the pointer unchecked; the
  // first test asserts that it is there.
  static auto fn = h ? reinterpret_cast<DeencFn>(dlsym(h, "deenc")) : nullptr;
  return fn;
}

// dst keeps the whole buffer, not just the result, so a test can also see bytes that should not
// have changed.
struct Outcome {
  unsigned char result;
  int32_t length;
  Bytes dst;
};

Outcome RunDeenc(const Bytes& container, std::size_t dstCapacity) {
  // The length starts at -1 and the buffer at 0xCD, so a 0 length must have been written by deenc
  // and a stray write into the buffer shows up.
  Outcome o{0, -1, Bytes(dstCapacity, 0xCD)};
  o.result =
      Deenc()(container.data(), static_cast<int32_t>(container.size()), o.dst.data(), &o.length);
  return o;
}

// Calls the internal function to see which status it gives, which deenc reduces to 0 or 1. After a
// failure the buffer is empty, so `result` is cleared.
UnpackStatus Unpack(const Bytes& container, Bytes* result = nullptr) {
  cfgunpack::Buffer out;
  const auto st = cfgunpack::UnpackReportConfig(container, out);
  if (result) result->assign(out.data.get(), out.data.get() + out.size);
  return st;
}

// Methods 0 and 3 share the stored path, so both get the plain bytes with equal sizes.
TEST(Deenc, ExportedAndRoundTripsEveryMethod) {
  ASSERT_NE(Deenc(), nullptr) << dlerror();
  const Bytes plain = cfgtest::Sample(5000);
  const auto n = static_cast<int32_t>(plain.size());
  const Bytes zl = cfgtest::Zlib(plain);
  const Bytes lz = cfgtest::Lz4(plain);
  const Bytes containers[] = {
      MakeContainer(0, n, n, plain),
      MakeContainer(3, n, n, plain),
      MakeContainer(1, n, static_cast<int32_t>(zl.size()), zl),
      MakeContainer(2, n, static_cast<int32_t>(lz.size()), lz),
  };
  for (const auto& c : containers) {
    // The capacity is exactly the unpacked size, so comparing all of dst checks the full result.
    const Outcome o = RunDeenc(c, plain.size());
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.length, n);
    EXPECT_EQ(o.dst, plain);
  }
}

// Runs each bad container through both routes: the internal call must name the expected reason,
// and deenc must return 0 with nothing written.
TEST(Deenc, FailuresLeaveLengthZeroAndDestinationUntouched) {
  const Bytes plain = cfgtest::Sample(3000, 7);
  const auto n = static_cast<int32_t>(plain.size());
  const Bytes zl = cfgtest::Zlib(plain);
  const auto zn = static_cast<int32_t>(zl.size());
  const Bytes lz = cfgtest::Lz4(plain);
  const auto ln = static_cast<int32_t>(lz.size());

  Bytes extraSigByte = MakeContainer(0, 4, 4, {1, 2, 3, 4});
  extraSigByte[20] = 'X';  // a non-zero byte before the first zero
  Bytes noZero = MakeContainer(0, 4, 4, {1, 2, 3, 4});
  for (int i = 20; i < 32; ++i) noZero[i] = 'Y';
  Bytes otherText = MakeContainer(0, 4, 4, {1, 2, 3, 4});
  otherText[3] = 'r';
  Bytes damagedZlib = zl;
  // Changes bytes in the middle, past the zlib header, so the stream is accepted at first and
  // fails while it is being inflated.
  damagedZlib[zl.size() / 2] ^= 0x5A;
  damagedZlib[zl.size() / 2 + 1] ^= 0xA5;
  Bytes damagedLz4 = lz;
  // The first byte of an LZ4 block is a token holding two lengths; 0xFF sets both to their
  // extended form, so following data is misread as lengths.
  damagedLz4[0] = 0xFF;

  struct Case {
    const char* name;
    Bytes container;
    UnpackStatus status;
  };
  // Here n is 3000. With 2999 in the header the zlib stream cannot finish in the buffer, which is
  // a zlib error; with 3001 it ends one byte short, which is a size mismatch. The ten 0x41 bytes
  // claim 100, below the ratio limit of 10 * 1032 + 64 = 10384, so they do reach zlib. The absurd
  // sizes exceed the limit and are refused before a buffer is allocated.
  const Case cases[] = {
      {"short input", Bytes(47, 0), UnpackStatus::kTooShort},
      {"extra byte in signature", extraSigByte, UnpackStatus::kBadSignature},
      {"signature without zero", noZero, UnpackStatus::kBadSignature},
      {"other signature text", otherText, UnpackStatus::kBadSignature},
      {"stored sizes differ", MakeContainer(0, 12, 10, Bytes(10, 1)),
       UnpackStatus::kStoredSizeMismatch},
      {"method 4 with equal sizes", MakeContainer(4, 10, 10, Bytes(10, 1)),
       UnpackStatus::kUnsupportedMethod},
      {"method 255", MakeContainer(255, 10, 10, Bytes(10, 1)), UnpackStatus::kUnsupportedMethod},
      {"zlib unpacked size too small", MakeContainer(1, n - 1, zn, zl), UnpackStatus::kZlibError},
      {"zlib unpacked size too large", MakeContainer(1, n + 1, zn, zl),
       UnpackStatus::kZlibSizeMismatch},
      {"zlib damaged", MakeContainer(1, n, zn, damagedZlib), UnpackStatus::kZlibError},
      {"zlib not a stream", MakeContainer(1, 100, 10, Bytes(10, 0x41)), UnpackStatus::kZlibError},
      {"lz4 wrong size", MakeContainer(2, n + 1, ln, lz), UnpackStatus::kLz4Error},
      {"lz4 damaged", MakeContainer(2, n, ln, damagedLz4), UnpackStatus::kLz4Error},
      {"negative unpacked size", MakeContainer(1, -5, zn, zl), UnpackStatus::kNegativeSize},
      {"negative packed size", MakeContainer(0, 4, -4, Bytes(4, 1)), UnpackStatus::kNegativeSize},
      {"packed size beyond payload", MakeContainer(0, 11, 11, Bytes(10, 1)),
       UnpackStatus::kPayloadTruncated},
      {"zlib absurd unpacked size", MakeContainer(1, 0x7fffffff, zn, zl),
       UnpackStatus::kSizeImplausible},
      {"lz4 absurd unpacked size", MakeContainer(2, 0x7fffffff, ln, lz),
       UnpackStatus::kSizeImplausible},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Unpack(c.container), c.status);
    const Outcome o = RunDeenc(c.container, 8192);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.length, 0);
    // The buffer is larger than the 3000-byte sample, so a partial result would be visible here.
    EXPECT_EQ(o.dst, Bytes(8192, 0xCD));
  }
}

TEST(Deenc, EmptyResults) {
  // Packed size 0 succeeds whatever the method byte says.
  for (int method : {0, 1, 2, 3, 4, 200}) {
    // The header claims 99 unpacked bytes, but the early return for packed size 0 comes before the
    // size and method checks, so the claim is not examined.
    const Outcome o = RunDeenc(MakeContainer(static_cast<std::uint8_t>(method), 99, 0, {}), 16);
    EXPECT_EQ(o.result, 1) << method;
    EXPECT_EQ(o.length, 0) << method;
  }
  // zlib with no unpacked size inflates into the rounded buffer; the result
  // is empty.
  const Bytes zl = cfgtest::Zlib(Bytes(200, 'a'));
  // The next steps need a packed size from 1 to 255: it rounds up to a 256-byte buffer, which
  // holds the 200 plain bytes.
  ASSERT_LT(zl.size(), 256u);
  EXPECT_EQ(Unpack(MakeContainer(1, 0, static_cast<int32_t>(zl.size()), zl)), UnpackStatus::kOk);
  // The inflated bytes stay in the internal buffer: the result is cut to the header's size of 0,
  // so dst keeps its fill.
  const Outcome o = RunDeenc(MakeContainer(1, 0, static_cast<int32_t>(zl.size()), zl), 16);
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.length, 0);
  EXPECT_EQ(o.dst, Bytes(16, 0xCD));
  // ... but not when the stream does not fit that buffer.
  const Bytes big = cfgtest::Zlib(Bytes(5000, 'a'));
  // 5000 equal bytes pack into well under 256, so the buffer is again 256 bytes and the stream
  // cannot end inside it.
  EXPECT_EQ(Unpack(MakeContainer(1, 0, static_cast<int32_t>(big.size()), big)),
            UnpackStatus::kZlibError);
}

// Covers a null input, a null length pointer and a negative input length.
TEST(Deenc, NullArgumentsFail) {
  const Bytes c = MakeContainer(0, 4, 4, {1, 2, 3, 4});
  int32_t len = -1;
  unsigned char dst[4];
  EXPECT_EQ(Deenc()(nullptr, 10, dst, &len), 0);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(Deenc()(c.data(), static_cast<int32_t>(c.size()), dst, nullptr), 0);
  // Reset so that the next check proves this call wrote the 0, not the earlier one.
  len = -1;
  EXPECT_EQ(Deenc()(c.data(), -1, dst, &len), 0);
  EXPECT_EQ(len, 0);
}

// Cuts one stored, one zlib and one LZ4 container at each length short of the whole.
TEST(Deenc, EveryTruncationIsRefusedCleanly) {
  const Bytes plain = cfgtest::Sample(700, 3);
  const auto n = static_cast<int32_t>(plain.size());
  const Bytes zl = cfgtest::Zlib(plain);
  const Bytes lz = cfgtest::Lz4(plain);
  const Bytes full[] = {MakeContainer(0, n, n, plain),
                        MakeContainer(1, n, static_cast<int32_t>(zl.size()), zl),
                        MakeContainer(2, n, static_cast<int32_t>(lz.size()), lz)};
  for (const auto& c : full) {
    // Cuts up to 47 bytes lack a full header; from 48 on, the header still claims the full packed
    // size and the payload is too short. The full length is left out because it would succeed.
    for (std::size_t cut = 0; cut < c.size(); ++cut) {
      // Copy into an exactly sized block so that the sanitizer sees any
      // read past the cut.
      const Bytes part(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(cut));
      const Outcome o = RunDeenc(part, plain.size());
      // ASSERT stops at the first bad cut, which would otherwise be followed by hundreds of
      // similar messages.
      ASSERT_EQ(o.result, 0) << cut;
      ASSERT_EQ(o.length, 0) << cut;
    }
  }
}

// Finds the system's liblz4 through a symbol linked into this test.
std::string SystemLz4Path() {
  Dl_info info{};
  // dladdr returns 0 on failure, unlike many C calls. The empty path is caught by the caller's
  // assertion.
  if (dladdr(reinterpret_cast<const void*>(&LZ4_versionNumber), &info) == 0) return {};
  return fs::canonical(info.dli_fname).string();
}

// Shows that a failed load is not remembered: the same container is refused while the library is
// absent and unpacks once the file exists.
TEST(Lz4Binding, MissingLibraryFailsUntilItIsCopiedInPlace) {
  const testkit::TempDir temp("cfgunpack-lz4-");
  const fs::path dir = temp.Path();
  fs::create_directories(dir / "lib");
  const fs::path target = dir / "lib" / "liblz4.so.1";
  // A loaded library is kept and the candidates are then not read, so it must be unloaded before
  // the new list can take effect.
  cfgunpack::FreeLz4Library();
  // The first path stays missing for the whole test, so success also proves that the search goes
  // on to the second.
  cfgunpack::SetLz4CandidatesForTest({(dir / "liblz4.so.1").string(), target.string()});

  const Bytes plain = cfgtest::Sample(1000, 9);
  const Bytes lz = cfgtest::Lz4(plain);
  const Bytes c =
      MakeContainer(2, static_cast<int32_t>(plain.size()), static_cast<int32_t>(lz.size()), lz);

  // Set only around this call, whose message on standard error is compared in full.
  setenv("TOVAN_DEBUG_OUTPUT", "1", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Unpack(c), UnpackStatus::kLz4Unavailable);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "lz4 DLL Load Fail!\n");
  unsetenv("TOVAN_DEBUG_OUTPUT");

  const std::string sys = SystemLz4Path();
  ASSERT_FALSE(sys.empty());
  // Put at the second candidate path. The handle is still null after the failure, so the next call
  // searches again and finds it.
  fs::copy_file(sys, target);
  Bytes result;
  EXPECT_EQ(Unpack(c, &result), UnpackStatus::kOk);
  EXPECT_EQ(result, plain);

  // Unloads the temporary copy, then leaves the bare name as the only candidate, so later LZ4 work
  // searches the system's library path and not the temporary folder.
  cfgunpack::FreeLz4Library();
  cfgunpack::SetLz4CandidatesForTest({"liblz4.so.1"});
}

// `shell` runs before the tool in the same shell: limits and signal dispositions.
int RunTool(const std::string& args, std::string* err, const std::string& shell = "") {
  const testkit::TempDir temp("cfgunpack-err-");
  const fs::path errFile = fs::path(temp.Path()) / "stderr";
  // args goes into the command as it is, so callers quote their paths and may add redirections of
  // their own. Standard error is redirected last, to a file that is read back below.
  const std::string cmd =
      shell + "'" + CFGUNPACK_TOOL + "' " + args + " 2>'" + errFile.string() + "'";
  const int rc = std::system(cmd.c_str());
  std::ifstream in(errFile);
  // assign replaces the earlier text, so one string can serve several runs.
  err->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove(errFile);
  // Gives -1 when the shell did not exit normally, so that it cannot be mistaken for an exit
  // status.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(CfgunpackTool, UnpacksToFileAndExplainsRefusals) {
  const testkit::TempDir temp("cfgunpack-tool-");
  const fs::path dir = temp.Path();
  const Bytes plain = cfgtest::Sample(4000, 5);
  const Bytes zl = cfgtest::Zlib(plain);
  const auto write = [](const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  write(dir / "good.cfg",
        MakeContainer(1, static_cast<int32_t>(plain.size()), static_cast<int32_t>(zl.size()), zl));
  // The signature and sizes are in order, so the method byte 7 is the only reason for a refusal.
  write(dir / "bad.cfg", MakeContainer(7, 4, 4, {1, 2, 3, 4}));

  std::string err;
  ASSERT_EQ(
      RunTool("'" + (dir / "good.cfg").string() + "' '" + (dir / "out.bin").string() + "'", &err),
      0)
      << err;
  std::ifstream out(dir / "out.bin", std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const Bytes got((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, plain);

  EXPECT_EQ(RunTool("'" + (dir / "bad.cfg").string() + "' -", &err), 1);
  EXPECT_NE(err.find("refused: the compression method is not supported"), std::string::npos) << err;
  // One newline means the explanation is a single line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

// Inputs and outputs a user gets wrong: each is one line that names the path
// and the reason, a non-zero status, and no output file left behind.
TEST(CfgunpackTool, ExplainsUnusableInputsAndOutputs) {
  const testkit::TempDir temp("cfgunpack-tool-");
  const fs::path dir = temp.Path();
  const Bytes plain = cfgtest::Sample(3000, 2);
  const Bytes zl = cfgtest::Zlib(plain);
  const Bytes good =
      MakeContainer(1, static_cast<int32_t>(plain.size()), static_cast<int32_t>(zl.size()), zl);
  std::ofstream(dir / "good.cfg", std::ios::binary)
      .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
  std::ofstream(dir / "empty.cfg").close();
  fs::create_directory(dir / "folder");
  // Opens a single quote that each use must close: q + "folder'" becomes the quoted path of folder
  // inside the temporary directory.
  const std::string q = "'" + dir.string() + "/";
  struct Case {
    std::string args;
    std::string says;
  };
  // An output of - or no output argument means standard output. /dev/full accepts an open but
  // fails writes for lack of space, and >&- starts the tool with standard output closed.
  const Case cases[] = {
      {q + "folder'", "/folder: is a folder, not a file"},
      {q + "folder' -", "/folder: is a folder, not a file"},
      {q + "missing.cfg'", "/missing.cfg: No such file or directory"},
      {q + "empty.cfg'", "/empty.cfg: refused: the file is empty"},
      {q + "good.cfg' " + q + "folder'", "/folder: cannot write the result: Is a directory"},
      {q + "good.cfg' /dev/full", "/dev/full: cannot write the result: No space left on device"},
      {q + "good.cfg' - >/dev/full", "standard output: cannot write the result"},
      {q + "good.cfg' >&-", "standard output: cannot write the result"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(RunTool(c.args, &err), 1) << c.args;
    EXPECT_NE(err.find("cfgunpack: "), std::string::npos) << c.args << ": " << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.args << ": " << err;
  }
  // The failed runs must not have removed the input, replaced the folder or left a file in it.
  EXPECT_TRUE(fs::exists(dir / "empty.cfg"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));

  // A write cut short by the file size limit: nothing of it is left, and an
  // earlier output stays as it was.
  std::string err;
  // The limit of one block is smaller than the 3000-byte result. Ignoring XFSZ makes the write
  // fail with "File too large"; otherwise the signal would end the tool before it could explain.
  EXPECT_EQ(RunTool(q + "good.cfg' " + q + "out.bin'", &err, "ulimit -f 1; trap '' XFSZ; "), 1);
  EXPECT_NE(err.find("/out.bin: cannot write the result: File too large"), std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(dir / "out.bin"));
  std::ofstream(dir / "out.bin") << "before";
  // Sets a mode of owner read and write only, so the check after the good run can tell whether the
  // mode was kept.
  fs::permissions(dir / "out.bin", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(RunTool(q + "good.cfg' " + q + "out.bin'", &err, "ulimit -f 1; trap '' XFSZ; "), 1);
  std::ifstream kept(dir / "out.bin");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "before");
  // A good run replaces it and keeps its mode.
  EXPECT_EQ(RunTool(q + "good.cfg' " + q + "out.bin'", &err), 0) << err;
  EXPECT_EQ(fs::file_size(dir / "out.bin"), plain.size());
  EXPECT_EQ(fs::status(dir / "out.bin").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Counts the entries so that a leftover temporary file would be noticed under whatever name it
  // has.
  size_t entries = 0;
  for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++entries;
  EXPECT_EQ(entries, 4u);  // good.cfg, empty.cfg, folder, out.bin: nothing beside them

  // Through a symbolic link the same holds of the file it names: a failed
  // run keeps its contents, a good one replaces it; the link stays a link.
  fs::create_directory(dir / "kept");
  std::ofstream(dir / "kept" / "out.bin") << "before";
  // The link and its target are in different folders, so replacing the link itself can be told
  // apart from replacing the file it names.
  fs::create_symlink(dir / "kept" / "out.bin", dir / "folder" / "out.lnk");
  const std::string link = q + "folder/out.lnk'";
  EXPECT_EQ(RunTool(q + "good.cfg' " + link, &err, "ulimit -f 1; trap '' XFSZ; "), 1);
  EXPECT_NE(err.find("/out.lnk: cannot write the result: File too large"), std::string::npos)
      << err;
  std::ifstream keptThroughLink(dir / "kept" / "out.bin");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(keptThroughLink)), {}), "before");
  EXPECT_TRUE(fs::is_symlink(dir / "folder" / "out.lnk"));
  EXPECT_EQ(RunTool(q + "good.cfg' " + link, &err), 0) << err;
  EXPECT_TRUE(fs::is_symlink(dir / "folder" / "out.lnk"));
  EXPECT_EQ(fs::file_size(dir / "kept" / "out.bin"), plain.size());
  // Counted in the target's folder, where a leftover beside the real file would show.
  entries = 0;
  for (auto it = fs::directory_iterator(dir / "kept"); it != fs::directory_iterator(); ++it)
    ++entries;
  EXPECT_EQ(entries, 1u);
  fs::remove(dir / "folder" / "out.lnk");

  // A file larger than any container is refused by its size, before it is
  // read (sparse here, so it costs no disk).
  {
    // The block closes the stream, and so flushes it, before the file is resized. The file begins
    // with a valid container, which leaves its size as the reason for refusal.
    std::ofstream big(dir / "big.cfg", std::ios::binary);
    big.write(reinterpret_cast<const char*>(good.data()),
              static_cast<std::streamsize>(good.size()));
  }
  // 5 << 29 is 2684354560, above the 2147483647 that the header's signed 32-bit packed size can
  // reach. The shift is done in uintmax_t because it would overflow a 32-bit int.
  fs::resize_file(dir / "big.cfg", std::uintmax_t{5} << 29);  // 2.5 GiB
  EXPECT_EQ(RunTool(q + "big.cfg' -", &err), 1);
  EXPECT_NE(err.find("/big.cfg: refused: the file is larger than a container can be"),
            std::string::npos)
      << err;
}

}  // namespace
