// The table of tshark's exported-PDU names: every name stands for a type of
// the toolkit, tshark reads the same type under it, and a capture of one
// message per name is decoded whole by asn1dec and, where its library has a
// channel type for it, by rrcdecode.

#include "capture/pdu_names.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/encode.h"
#include "asn1/tree.h"
#include "testkit/testkit.h"
#include "testkit/tshark.h"

namespace {

// One message of each name's type: the value that zero bits decode to
// (first alternatives, lower bounds, nothing optional), encoded again so
// that it carries no octets past its end.
struct Sample {
  const capture::PduName* name;
  std::vector<uint8_t> octets;
};

std::vector<Sample> Samples() {
  std::vector<Sample> out;
  const std::vector<uint8_t> zeros(400, 0);
  for (const capture::PduName& n : capture::PduNames()) {
    // S1AP's zero value leaves its open type without octets, which no
    // procedure's message is: a HandoverRequired without IEs instead.
    if (n.dissector == "s1ap") {
      out.push_back({&n, {0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}});
      continue;
    }
    const asn1::Schema* s = asn1::schemaByName(n.set);
    EXPECT_NE(s, nullptr) << n.dissector;
    if (s == nullptr) continue;
    const uint32_t type = s->findType(n.type);
    EXPECT_NE(type, asn1::kNoType) << n.dissector << ": no " << n.type << " in " << n.set;
    if (type == asn1::kNoType) continue;
    asn1::Tree tree(*s);
    const asn1::DecodeResult r = tree.decode(type, zeros.data(), zeros.size());
    EXPECT_TRUE(r) << n.dissector << ": " << asn1::statusText(r.status);
    if (!r) continue;
    asn1::EncodeResult e = asn1::encodeValue(*s, r.value);
    EXPECT_TRUE(e.ok) << n.dissector << ": " << e.error;
    if (e.ok) out.push_back({&n, std::move(e.bytes)});
  }
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The number after "packet": in a JSON line; 0 when there is none.
long PacketOf(const std::string& line) {
  const size_t at = line.find("\"packet\":");
  return at == std::string::npos ? 0 : std::strtol(line.c_str() + at + 9, nullptr, 10);
}

TEST(PduNames, SortedAndUnique) {
  const auto names = capture::PduNames();
  ASSERT_FALSE(names.empty());
  for (size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1].dissector, names[i].dissector);
  for (const capture::PduName& n : names) EXPECT_EQ(capture::FindPduName(n.dissector), &n);
  EXPECT_EQ(capture::FindPduName("gsm_a_dtap"), nullptr);
  EXPECT_EQ(capture::FindPduName("rrc"), nullptr);
  EXPECT_EQ(capture::FindPduName(""), nullptr);
  const capture::PduName* cg = capture::FindPduName("nr-rrc.cellgroupconfig_msg");
  ASSERT_NE(cg, nullptr);
  EXPECT_STREQ(cg->type, "CellGroupConfig");
}

TEST(PduNames, TsharkReadsTheSameTypeUnderEveryName) {
  if (!testkit::HaveTshark()) GTEST_SKIP() << "tshark is not installed";
  const std::vector<Sample> samples = Samples();
  std::vector<testkit::TsharkPdu> pdus;
  for (const Sample& s : samples) pdus.push_back({s.name->dissector, s.octets});
  const testkit::PdmlRun run = testkit::RunTsharkPdml(pdus);
  ASSERT_TRUE(run.ok) << run.error;
  ASSERT_EQ(run.packets.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    // tshark's field of a PDU type: "<protocol>.<Type>_element", or
    // "<protocol>.<Type>" for a CHOICE, hyphens written as underscores.
    std::string type = samples[i].name->type;
    for (char& c : type)
      if (c == '-') c = '_';
    bool found = false;
    for (const testkit::PdmlField& f : run.packets[i]) {
      const size_t dot = f.name.find('.');
      if (dot == std::string::npos) continue;
      const std::string field = f.name.substr(dot + 1);
      found = found || field == type || field == type + "_element";
    }
    EXPECT_TRUE(found) << samples[i].name->dissector << ": tshark shows no " << type;
  }
}

class PduCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tools are built with the sanitizers; their leak check is not what
    // this test looks at.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    samples_ = Samples();
    ASSERT_EQ(samples_.size(), capture::PduNames().size());
    std::vector<testkit::TsharkPdu> pdus;
    for (const Sample& s : samples_) pdus.push_back({s.name->dissector, s.octets});
    ASSERT_TRUE(testkit::WriteTsharkCapture(pdus, Capture()));
  }
  std::string Capture() const { return dir_.File("names.pcap"); }
  // The tool's standard output and exit status.
  int Run(std::vector<std::string> args, std::string* out) const {
    const std::string to = dir_.File("out");
    const int status = testkit::Spawn(std::move(args), "", to);
    *out = ReadAll(to);
    return status;
  }

  testkit::TempDir dir_{"pdunames"};
  std::vector<Sample> samples_;
};

TEST_F(PduCapture, Asn1decDecodesEveryName) {
  std::string out;
  EXPECT_EQ(Run({ASN1DEC, "--json", "--pcap", Capture()}, &out), 0);
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), samples_.size());
  for (size_t i = 0; i < samples_.size(); ++i) {
    const capture::PduName& n = *samples_[i].name;
    const std::string head = "{\"packet\":" + std::to_string(i + 1) + ",";
    const std::string names =
        std::string(",\"set\":\"") + n.set + "\",\"type\":\"" + n.type + "\",\"value\":";
    EXPECT_EQ(lines[i].rfind(head, 0), 0u) << n.dissector << ": " << lines[i];
    EXPECT_NE(lines[i].find(names), std::string::npos) << n.dissector << ": " << lines[i];
  }
}

TEST_F(PduCapture, RrcdecodeDecodesEveryNameItsLibraryHasAChannelFor) {
  // The names each library must take, among them those tshark registers
  // twice; the others of its set are skipped for want of a channel type.
  const std::map<std::string, std::vector<std::string>> musts = {
      {"umts",
       {"rrc.dl.dcch", "rrc.bcch.bch", "rrc.mcch", "rrc.dl.shcch", "rrc.ul.shcch", "rrc.si.mib",
        "rrc.si.sib1", "rrc.si.sib5bis", "rrc.si.sib7", "rrc.irat.ho_to_utran_cmd"}},
      {"lte",
       {"lte-rrc.dl.dcch", "lte_rrc.dl_dcch", "lte-rrc.mcch", "lte-rrc.ue_eutra_cap",
        "lte-rrc.ue_eutra_cap.msg"}},
      {"nr",
       {"nr-rrc.cellgroupconfig_msg", "nr-rrc.pcch", "nr-rrc.ul.ccch1", "nr-rrc.dl.dcch_msg_msg",
        "nr-rrc.ue_nr_cap_msg", "nr-rrc.ue_mrdc_cap", "nr-rrc.rrc_reconf_msg"}},
      {"s1ap", {"s1ap"}},
  };
  const std::map<std::string, std::string> sets = {
      {"umts", "rrc"}, {"lte", "lte-rrc"}, {"nr", "nr-rrc"}, {"s1ap", "s1ap"}};
  for (const auto& [library, names] : musts) {
    SCOPED_TRACE(library);
    std::string out;
    const int status = Run({RRCDECODE, library, "--json", "--pcap", Capture()}, &out);
    EXPECT_EQ(status, 0);
    std::map<std::string, bool> decoded;
    for (const std::string& line : Lines(out)) {
      const long packet = PacketOf(line);
      ASSERT_GT(packet, 0) << line;
      ASSERT_LE(size_t(packet), samples_.size()) << line;
      const capture::PduName& n = *samples_[size_t(packet) - 1].name;
      EXPECT_EQ(n.set, sets.at(library)) << line;
      EXPECT_EQ(line.find(",\"error\":"), std::string::npos) << line;
      decoded[std::string(n.dissector)] = true;
    }
    for (const std::string& name : names) EXPECT_TRUE(decoded[name]) << name;
    // The library's own text takes the same packets.
    std::string text;
    EXPECT_EQ(Run({RRCDECODE, library, "--pcap", Capture()}, &text), 0);
    std::map<std::string, bool> printed;
    for (const std::string& line : Lines(text)) {
      long packet = 0;
      if (std::sscanf(line.c_str(), "-- packet %ld,", &packet) == 1 && packet > 0 &&
          size_t(packet) <= samples_.size())
        printed[std::string(samples_[size_t(packet) - 1].name->dissector)] = true;
    }
    EXPECT_EQ(printed, decoded);
  }
}

}  // namespace
