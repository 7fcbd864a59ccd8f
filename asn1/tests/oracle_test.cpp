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
