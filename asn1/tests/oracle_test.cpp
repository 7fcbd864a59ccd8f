// Decodes the committed fixtures and checks every simple value against what
// tshark shows for the same octets.

#include "oracle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "asn1/print.h"

namespace {

struct Fixture {
  std::string set, type, dissector, hex, note;
  int line;
};

std::vector<Fixture> loadFixtures() {
  std::vector<Fixture> out;
  std::ifstream in(ASN1_FIXTURES);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::string note;
    size_t hash = line.find('#');
    if (hash != std::string::npos) {
      note = line.substr(hash + 1);
      line = line.substr(0, hash);
    }
    std::istringstream ss(line);
    Fixture f;
    if (!(ss >> f.set >> f.type >> f.dissector >> f.hex)) continue;
    f.note = note;
    f.line = n;
    out.push_back(f);
  }
  return out;
}

TEST(Oracle, FixturesDecodeAsTsharkShows) {
  std::vector<Fixture> fx = loadFixtures();
  EXPECT_GE(fx.size(), 20u);
  std::map<std::string, int> perSet;
  for (auto& f : fx) perSet[f.set]++;
  EXPECT_GT(perSet["rrc"], 0);
  EXPECT_GT(perSet["lte-rrc"], 0);
  EXPECT_GT(perSet["nr-rrc"], 0);
  EXPECT_GT(perSet["s1ap"], 0);

  // Every fixture decodes completely with the toolkit, whatever tshark does.
  for (auto& f : fx) {
    const asn1::Schema* s = asn1::schemaByName(f.set);
    ASSERT_NE(s, nullptr) << f.set;
    asn1::Tree tree(*s);
    auto bytes = asn1test::fromHex(f.hex);
    auto r = tree.decode(f.type, bytes.data(), bytes.size());
    EXPECT_TRUE(r) << "line " << f.line << " " << f.type << ": " << asn1::statusText(r.status);
  }

  if (!asn1test::haveTshark()) GTEST_SKIP() << "tshark is not installed";
  std::vector<std::pair<std::string, std::vector<uint8_t>>> msgs;
  for (auto& f : fx) msgs.push_back({f.dissector, asn1test::fromHex(f.hex)});
  asn1test::TsharkRun run = asn1test::runTshark(msgs);
  ASSERT_TRUE(run.ok) << run.error;
  ASSERT_EQ(run.packets.size(), fx.size());
  for (size_t i = 0; i < fx.size(); ++i) {
    const Fixture& f = fx[i];
    const asn1::Schema* s = asn1::schemaByName(f.set);
    asn1::Tree tree(*s);
    auto r = tree.decode(f.type, msgs[i].second.data(), msgs[i].second.size());
    ASSERT_TRUE(r);
    auto ours = asn1test::leaves(tree, r.value);
    EXPECT_GT(ours.size(), 0u);
    for (auto& fl : run.packets[i])
      EXPECT_NE(fl.name, "!malformed") << "line " << f.line << ": tshark finds it malformed";
    EXPECT_EQ(asn1test::compare(ours, run.packets[i]), "")
        << "line " << f.line << " (" << f.type << f.note << ")";
  }
}

}  // namespace

namespace {

asn1test::Leaf Ours(const char* name, const char* value, bool number) {
  asn1test::Leaf l{name, value};
  l.number = number;
  return l;
}

asn1test::Leaf Theirs(const char* name, const char* value, const char* raw, int depth,
                      const char* label = "") {
  asn1test::Leaf l{name, value, label, raw};
  l.depth = depth;
  return l;
}

// tshark shows a SEQUENCE or CHOICE under its member's name too: with no
// value, or with the index of the alternative; neither is the simple value
// of that name that follows it, inside it or elsewhere.
TEST(Oracle, StructuresNamedLikeValuesAreNotTheValues) {
  using asn1test::compare;
  // SEQUENCE x { x ENUMERATED }: the structure, then the value inside it.
  EXPECT_EQ(compare({Ours("sbas-id-r16", "1", true)},
                    {Theirs("sbas_id_r16_element", "", "", 4, "sbas-id-r16"),
                     Theirs("sbas_id_r16", "1", "90", 6)}),
            "");
  // A CHOICE x (alternative 1) holding x INTEGER 36.
  EXPECT_EQ(compare({Ours("ul-TimingAdvance", "36", true)},
                    {Theirs("ul_TimingAdvance", "1", "90", 4), Theirs("enabled", "", "", 6),
                     Theirs("ul_TimingAdvance", "36", "90", 8)}),
            "");
  // A CHOICE x with a NULL alternative, then x ENUMERATED elsewhere.
  EXPECT_EQ(compare({Ours("dl-TransportChannelType", "0", true)},
                    {Theirs("dl_TransportChannelType", "2", "40", 4), Theirs("fach", "", "", 6),
                     Theirs("dl_TransportChannelType", "0", "00", 4)}),
            "");
  // A number with fields worked out of it under it is still the number.
  EXPECT_EQ(
      compare({Ours("sr-ConfigIndex", "109", true)},
              {Theirs("sr_ConfigIndex", "109", "36", 4), Theirs("sr_Periodicity", "80", "36", 6)}),
      "");
  // A wrong value is still found.
  EXPECT_NE(
      compare({Ours("sr-ConfigIndex", "108", true)},
              {Theirs("sr_ConfigIndex", "109", "36", 4), Theirs("sr_Periodicity", "80", "36", 6)}),
      "");
  EXPECT_NE(compare({Ours("traceRecordingSession", "e246", false)},
                    {Theirs("traceRecordingSession_element", "", "", 4, "traceRecordingSession"),
                     Theirs("traceRecordingSession", "e247", "e247", 6)}),
            "");
}

}  // namespace
