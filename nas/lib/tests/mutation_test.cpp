// Random mutations of real messages through every export, a fixed number of
// inputs from a fixed seed. Each input sits in a heap block of exactly its
// size, and the text buffer is exactly the capacity the exports assume, so
// the sanitizers see any read or write past either.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nas/lib/exports.h"
#include "test_util.h"

namespace {

using nas::test::Hex;

// Loads the library at run time, binds its exported functions into one table of pointers, and
// drives damaged NAS messages through them. The first test stacks small edits on seed messages and
// also covers the two printing functions. The second sends known messages, their truncations and
// their mutations through RunValueExports, which gives each function guarded buffers and checks
// result, size and range. Both tests load before any call, collect stderr while they loop, and
// close the library last, since the pointers are dead after that.
struct Exports {
  void* handle = nullptr;
  decltype(&PrintNASMessage) print = nullptr;
  decltype(&PrintRawNASMessage) raw = nullptr;
  decltype(&GetNasDataChosen) chosen = nullptr;
  decltype(&GetNasNegotiatedQos) qos = nullptr;
  decltype(&GetNasAccessPointName) apn = nullptr;
  decltype(&GetNasMeasurementReportData) report = nullptr;
  decltype(&GetNasTargetInfoData) target = nullptr;
  decltype(&GetNasAMR_ConfigData) amr = nullptr;
  decltype(&GetNasSMSMessage) sms = nullptr;
  decltype(&GetNasCellChannelListData) cells = nullptr;
  decltype(&GetNasMinNumber) min = nullptr;
  decltype(&GetNasRoutingAreaID) rai = nullptr;
  decltype(&GetNasUL_TS_Count) ts = nullptr;
};

// F is deduced from the table field, and the cast cannot check it against the symbol, so a name
// paired with the wrong field still compiles. A missing symbol leaves a null pointer, which Load
// tests at its end.
template <class F>
void Bind(void* h, const char* name, F* f) {
  *f = reinterpret_cast<F>(dlsym(h, name));
}

// Binds every export of the library; false when one is missing.
bool Load(Exports& x) {
  // RTLD_NOW resolves the library's undefined symbols here, so a missing dependency fails the load
  // and not a call in the middle of a run.
  x.handle = dlopen(NASLIB_SO, RTLD_NOW | RTLD_LOCAL);
  if (x.handle == nullptr) return false;
  Bind(x.handle, "PrintNASMessage", &x.print);
  Bind(x.handle, "PrintRawNASMessage", &x.raw);
  Bind(x.handle, "GetNasDataChosen", &x.chosen);
  Bind(x.handle, "GetNasNegotiatedQos", &x.qos);
  Bind(x.handle, "GetNasAccessPointName", &x.apn);
  Bind(x.handle, "GetNasMeasurementReportData", &x.report);
  Bind(x.handle, "GetNasTargetInfoData", &x.target);
  Bind(x.handle, "GetNasAMR_ConfigData", &x.amr);
  Bind(x.handle, "GetNasSMSMessage", &x.sms);
  Bind(x.handle, "GetNasCellChannelListData", &x.cells);
  Bind(x.handle, "GetNasMinNumber", &x.min);
  Bind(x.handle, "GetNasRoutingAreaID", &x.rai);
  Bind(x.handle, "GetNasUL_TS_Count", &x.ts);
  // A field added to Exports needs both a Bind line above and a term here, or a missing symbol is
  // first noticed as a call through null.
  return x.print && x.raw && x.chosen && x.qos && x.apn && x.report && x.target && x.amr && x.sms &&
         x.cells && x.min && x.rai && x.ts;
}

TEST(Mutation, ExportsStayInBounds) {
  Exports x;
  ASSERT_TRUE(Load(x)) << dlerror();

  const std::vector<std::vector<uint8_t>> seeds = {
      Hex("052211"),
      Hex("0521"),
      Hex("051801"),
      Hex("F55802ABCD"),
      Hex("49061B0102"),
      Hex("061B"),
      Hex("0800"),
      Hex("7A804201"),
      Hex("1901020304"),
      Hex("0365"),
      Hex("3C"),
      Hex("0801"),
      Hex("062B00112233"),
      Hex("05220B" + std::string(40, 'F')),
      // radio-resource messages of both dedicated sets
      Hex("063531"),
      Hex("06131001"),
      Hex("06152424009E1C2A147000000000000000000000"),
      Hex("062707033319A205F412345678"),
      Hex("0616033319A22006601404EF6523"),
      Hex("0628009106"),
      Hex("062C007703010203"),
      Hex("062B0F7D0AE07D0500"),
      Hex("060D0073060200407C803783C1"),
      Hex("062E0AE07D059303042A053E40"),
      Hex("06230AE07D220652899C2C032B"),
      Hex("064D62F220123456032B1234"),
      Hex("062A321234567885"),
      Hex("06380103010203"),
      Hex("0663021234"),
  };
  const int32_t modes[] = {0, 1, 2, 10, 11, 100, 101, 110, 111, 121, 9, -1, 1000};
  std::mt19937 rng(20261214);
  // n must not be zero, as it is the divisor. That is why the edits below test for an empty
  // message or pick from size() + 1.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto text = std::make_unique<char[]>(kNasTextCapacity);

  testing::internal::CaptureStderr();
  for (int i = 0; i < 4000; ++i) {
    std::vector<uint8_t> m = seeds[pick(seeds.size())];
    // One to four edits are applied on top of each other; the default case throws away what the
    // earlier ones did.
    for (int k = 0, n = 1 + static_cast<int>(pick(4)); k < n; ++k) {
      switch (pick(5)) {
        case 0:
          // Flips a single bit: pick(8) giving 3 makes the mask 0x08, which turns 0x65 into 0x6D.
          if (!m.empty()) m[pick(m.size())] ^= static_cast<uint8_t>(1u << pick(8));
          break;
        case 1:
          if (!m.empty()) m[pick(m.size())] = static_cast<uint8_t>(rng());
          break;
        case 2:
          // The extra position allows an insert after the last octet, and makes the insert work on
          // an empty message too.
          m.insert(m.begin() + static_cast<long>(pick(m.size() + 1)), static_cast<uint8_t>(rng()));
          break;
        case 3:
          if (!m.empty()) m.erase(m.begin() + static_cast<long>(pick(m.size())));
          break;
        default:
          // Replaces the message with 0 to 11 random octets.
          m.resize(pick(12));
          for (auto& o : m) o = static_cast<uint8_t>(rng());
          break;
      }
    }
    const int32_t len = static_cast<int32_t>(m.size());
    auto in = std::make_unique<uint8_t[]>(m.empty() ? 1 : m.size());
    std::copy(m.begin(), m.end(), in.get());
    // pick(2) runs only for an empty message, so about half of those go in as a null pointer with
    // length 0 and the rest as a real pointer with length 0.
    const uint8_t* data = m.empty() && pick(2) ? nullptr : in.get();

    // The buffer is reused between rounds. Without this reset, a call that writes nothing would
    // leave the previous round's text beside n == 0 and fail the length check.
    text[0] = '\0';
    int32_t n = 0;
    x.print(data, len, text.get(), &n, modes[pick(std::size(modes))]);
    ASSERT_EQ(static_cast<size_t>(n), strlen(text.get()));
    // Text and n still hold the result of print here, so the check after this call requires the
    // pair to agree whatever raw did with them.
    x.raw(data, len, text.get(), &n, static_cast<int32_t>(pick(3)), static_cast<int32_t>(pick(16)));
    ASSERT_EQ(static_cast<size_t>(n), strlen(text.get()));

    int16_t code = 0;
    int32_t chosen[9] = {}, qos[23] = {}, arfcns[1024] = {}, count = 0, digits[64] = {};
    char ids[422] = {}, apn[101] = {}, smsText[161] = {};
    uint8_t report[25] = {}, target[4] = {}, amr[11] = {}, lac[2] = {}, mcc[3] = {}, mnc[3] = {},
            rac[1] = {}, tsCount = 0;
    EXPECT_EQ(x.chosen(data, len, modes[pick(std::size(modes))], &code, chosen, ids), 0);
    x.qos(data, len, 0, qos);
    x.apn(data, len, apn);
    x.report(data, len, report);
    x.target(data, len, target);
    x.amr(data, len, amr);
    EXPECT_EQ(x.sms(data, len, smsText), 1);
    x.cells(data, len, arfcns, &count);
    x.min(data, len, digits, &count);
    x.rai(data, len, lac, mcc, mnc, rac);
    x.ts(data, len, static_cast<int32_t>(pick(4)), &tsCount);
  }
  testing::internal::GetCapturedStderr();
  dlclose(x.handle);
}

// The messages the value exports are specified over, each with the mode the
// chosen-data export takes it in.
struct Vector {
  std::string hex;
  int32_t mode;
};
// The literal split over two lines is one message; the split falls between the digits of its last
// octet, 41.
const Vector kVectors[] = {
    {"052211", 1},
    {"036502E090", 1},
    {"1700000000074100", 1},
    {"C70102", 1},
    {"080102E5E0710A0005F41234567862F220123456071593032A806200", 0},
    {"0809004962F220123456", 1},
    {"050262F2200019", 1},
    {"8A4624", 1},
    {"090128010507917283010010F5001C040BC87238880900F10000993092516195800AE8329BFD4697D9EC37", 1},
    {"09012C010507917283010010F50020440BC87238880900F10004993092516195800D0605040B8423F006008C82984"
     "1",
     1},
    {"19012300050007917283010010F51711000B917238880900F10000A70AE8329BFD4697D9EC37", 0},
    {"090123010507917283010010F50017040BC87238880900F10008993092516195800400480069", 1},
    {"8A42030B23911F729940FF744B404001", 1},
    {"0A4105030323911F020121280908696E7465726E6574", 0},
    {"0615202001C0000000000000000000000000", 0},
    {"0615A0A00C4A1C3002000000000000000000", 0},
    {"062BABA709A0642F00030428810E40", 1},
    {"062E0AE07D059303042A053E40", 1},
    {"03055C069121436587F9", 1},
    {"49061B002A62F220123448020A05854AB900002B2B2B2B", 111},
    {"061B002A62F220123448020A05854AB900002B2B2B2B", 101},
    {"49061D09000000000000000000000000000000", 111},
    {"49061D88320280000000000000000000000000", 111},
    {"49061D8FFE7C00000000000000000000000000", 111},
    {"49061D0FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 111},
    {"2D063F1048607D230D2E010048A9AC6543994E6B2B2B2B", 111},
    {"2D063F0248716A230D2E01002B2B2B2B2B2B2B2B2B2B2B", 111},
    {"2D063A01230D2E05240D2E06250D2E07260D2E082B2B2B", 111},
    {"2D06390348716A230D2E0148607D240D2E02002B2B2B2B", 111},
    {"2506210105F4123456782B2B2B2B2B2B2B2B2B2B2B2B2B", 111},
    {"0106009015985A6FC9E08410AB2B2B2B2B2B2B2B2B2B2B", 111},
};

// Fills the whole buffer, not only the guard, so that Written can tell touched octets from
// untouched ones. An octet written with this same value counts as untouched.
constexpr uint8_t kGuard = 0xEE;
constexpr size_t kGuardOctets = 32;

// A caller buffer of `size` octets with guard octets behind it; the export
// must leave every guard octet as it was.
class Guarded {
 public:
  explicit Guarded(size_t size) : size_(size), octets_(size + kGuardOctets, kGuard) {}
  uint8_t* get() { return octets_.data(); }
  template <class T>
  T* as() {
    // Sizes are given in octets, so int32_t buffers are created with 4 times their element count.
    return reinterpret_cast<T*>(octets_.data());
  }
  bool Intact() const {
    for (size_t i = size_; i < octets_.size(); ++i)
      if (octets_[i] != kGuard) return false;
    return true;
  }
  bool Written(size_t at) const { return octets_[at] != kGuard; }
  // Searches only the caller's part, so a terminator placed in the guard does not count.
  bool HasNul() const { return memchr(octets_.data(), 0, size_) != nullptr; }

 private:
  size_t size_;
  std::vector<uint8_t> octets_;
};

// One input through every value export: the documented result of each,
// what is written kept to its documented size and range.
void RunValueExports(const Exports& x, const std::vector<uint8_t>& m, int32_t mode) {
  auto in = std::make_unique<uint8_t[]>(m.empty() ? 1 : m.size());
  std::copy(m.begin(), m.end(), in.get());
  const uint8_t* data = in.get();
  const int32_t len = static_cast<int32_t>(m.size());

  Guarded code(2), chosen(4 * 9), ids(422);
  EXPECT_EQ(x.chosen(data, len, mode, code.as<int16_t>(), chosen.as<int32_t>(), ids.as<char>()), 0);
  EXPECT_TRUE(chosen.Intact() && ids.Intact() && code.Intact());

  Guarded qos(4 * 23), apn(101), report(25), target(4), amr(11), sms(161);
  EXPECT_EQ(x.qos(data, len, 0, qos.as<int32_t>()), 0);
  EXPECT_EQ(x.apn(data, len, apn.as<char>()), 0);
  EXPECT_EQ(x.report(data, len, report.get()), 0);
  EXPECT_EQ(x.target(data, len, target.get()), 0);
  EXPECT_EQ(x.amr(data, len, amr.get()), 0);
  // 0 says the user data is not whole; the characters there are written.
  const int32_t whole = x.sms(data, len, sms.as<char>());
  EXPECT_TRUE(whole == 1 || (whole == 0 && sms.HasNul())) << whole;
  EXPECT_TRUE(qos.Intact() && apn.Intact() && report.Intact() && target.Intact() && amr.Intact() &&
              sms.Intact());
  // An untouched buffer is accepted; once the first octet is written, a terminator must lie within
  // the size.
  EXPECT_TRUE(!apn.Written(0) || apn.HasNul());
  EXPECT_TRUE(!sms.Written(0) || sms.HasNul());
  EXPECT_TRUE(!report.Written(6) || report.get()[6] <= 6);

  Guarded arfcns(4 * 124);
  int32_t count = 0;
  EXPECT_EQ(x.cells(data, len, arfcns.as<int32_t>(), &count), 0);
  EXPECT_TRUE(arfcns.Intact());
  EXPECT_GE(count, 0);
  EXPECT_LE(count, 124);
  // This also shows that each counted slot was written: an untouched one reads as 0xEEEEEEEE,
  // which is negative as int32_t.
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_GE(arfcns.as<int32_t>()[i], 0);
    EXPECT_LT(arfcns.as<int32_t>()[i], 1024);
  }
  // The slot just after the counted ones must be untouched: with count 3 that is octet 12. At 124
  // that octet would be the first guard octet, which Intact has covered.
  EXPECT_TRUE(count == 124 || !arfcns.Written(4 * static_cast<size_t>(count)));

  Guarded digits(4 * 32);
  // Starts at -1 so that a call that leaves count alone passes the range check below.
  count = -1;
  EXPECT_EQ(x.min(data, len, digits.as<int32_t>(), &count), 0);
  EXPECT_TRUE(digits.Intact());
  EXPECT_GE(count, -1);
  EXPECT_LE(count, 32);

  Guarded lac(2), mcc(3), mnc(3), rac(1);
  EXPECT_EQ(x.rai(data, len, lac.get(), mcc.get(), mnc.get(), rac.get()), 0);
  EXPECT_TRUE(lac.Intact() && mcc.Intact() && mnc.Intact() && rac.Intact());

  Guarded ts(1);
  EXPECT_EQ(x.ts(data, len, 0, ts.get()), 0);
  // The call with 0 must come first, because it has to leave the octet untouched and the call with
  // 1 writes into the same buffer.
  EXPECT_FALSE(ts.Written(0));
  EXPECT_EQ(x.ts(data, len, 1, ts.get()), 0);
  EXPECT_TRUE(ts.Intact());
  // An unwritten octet would read 0xEE, 238, and fail, so this also requires that the call with 1
  // stored a value.
  EXPECT_LE(ts.get()[0], 41);
}

// Every vector whole and cut at every octet, then seeded mutations of them,
// through every value export.
TEST(Mutation, ValueExportsOverTheVectors) {
  Exports x;
  ASSERT_TRUE(Load(x)) << dlerror();
  testing::internal::CaptureStderr();
  for (const Vector& v : kVectors) {
    const std::vector<uint8_t> whole = Hex(v.hex);
    // Both ends are included: a three-octet message runs at lengths 0, 1, 2 and 3.
    for (size_t n = 0; n <= whole.size(); ++n)
      RunValueExports(x, std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)), v.mode);
    // Checked after all cuts of a vector, so a failing vector reports each bad length before the
    // loop stops.
    if (HasFailure()) break;
  }
  std::mt19937 rng(0x44018);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  for (int i = 0; i < 10000 && !HasFailure(); ++i) {
    const Vector& v = kVectors[pick(std::size(kVectors))];
    // Decoded afresh each round, so mutations do not build up from one round to the next. The mode
    // stays that of the unmutated vector.
    std::vector<uint8_t> m = Hex(v.hex);
    nas::test::Mutate(m, rng, 0, 40);
    RunValueExports(x, m, v.mode);
  }
  testing::internal::GetCapturedStderr();
  dlclose(x.handle);
}

}  // namespace
