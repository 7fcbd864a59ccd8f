// Writes the rrc target's first inputs into the folder given: the libraries'
// test messages (the toolkit's fixtures that tshark confirms, and the LTE and
// NR test values, encoded here), each under the channel type of its message
// type, for every step of its library; for the WCDMA key sequence also the
// broadcast messages one after the other under one key.
//   fuzz_rrc_seeds <corpus folder>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/encode.h"
#include "rrc/driver.h"

namespace {

namespace fs = std::filesystem;

struct Message {
  int library;  // as the input's first octet: 0 WCDMA, 1 LTE, 2 NR, 3 S1AP
  int channel;
  std::vector<uint8_t> bytes;
  std::string name;
};

// Steps per library, as the drivers have them.
const int kSteps[4] = {int(rrcfuzz::UmtsDriver().stepCount), int(rrcfuzz::LteDriver().stepCount),
                       int(rrcfuzz::NrDriver().stepCount), int(rrcfuzz::S1apDriver().stepCount)};

// The library and channel type of a module set's message type; false for a
// type no channel type of the library names.
bool ChannelOf(const std::string& set, const std::string& type, int* library, int* channel) {
  static const std::map<std::string, std::map<std::string, int>> channels = {
      {"rrc",
       {{"UL-CCCH-Message", 0},
        {"UL-DCCH-Message", 1},
        {"DL-CCCH-Message", 2},
        {"DL-DCCH-Message", 3},
        {"BCCH-BCH-Message", 4},
        {"PCCH-Message", 6},
        {"MasterInformationBlock", 10},
        {"SysInfoType3", 13},
        {"SysInfoType5", 16},
        {"SysInfoType11", 22}}},
      {"lte-rrc",
       {{"UL-CCCH-Message", 0},
        {"UL-DCCH-Message", 1},
        {"DL-CCCH-Message", 2},
        {"DL-DCCH-Message", 3},
        {"BCCH-BCH-Message", 4},
        {"BCCH-DL-SCH-Message", 5},
        {"PCCH-Message", 6},
        {"MCCH-Message", 7}}},
      {"nr-rrc",
       {{"BCCH-BCH-Message", 0},
        {"BCCH-DL-SCH-Message", 1},
        {"PCCH-Message", 2},
        {"DL-CCCH-Message", 3},
        {"DL-DCCH-Message", 4},
        {"UL-CCCH-Message", 5},
        {"UL-DCCH-Message", 6},
        {"UL-CCCH1-Message", 7},
        {"UE-NR-Capability", 100},
        {"UE-MRDC-Capability", 101},
        {"RRCReconfigurationComplete", 102},
        {"RadioBearerConfig", 103},
        {"RRCReconfiguration", 104},
        {"MeasResultSCG-Failure", 105},
        {"CellGroupConfig", 110},
        {"MeasurementReport", 114},
        {"MeasConfig", 116}}},
      {"s1ap", {{"S1AP-PDU", 0}}}};
  static const std::map<std::string, int> libraries = {
      {"rrc", 0}, {"lte-rrc", 1}, {"nr-rrc", 2}, {"s1ap", 3}};
  const auto s = channels.find(set);
  if (s == channels.end()) return false;
  const auto t = s->second.find(type);
  if (t == s->second.end()) return false;
  *library = libraries.at(set);
  *channel = t->second;
  return true;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// "<set> <Type> <dissector> <hex>" lines.
void ReadFixtures(const fs::path& file, std::vector<Message>* out) {
  std::ifstream in(file);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string set, type, dissector, hex;
    ls >> set >> type >> dissector >> hex;
    Message m;
    if (!ChannelOf(set, type, &m.library, &m.channel)) continue;
    m.bytes = FromHex(hex);
    m.name = "fixture" + std::to_string(n++);
    out->push_back(std::move(m));
  }
}

// The values of the *.val files of a folder, encoded.
void ReadValues(const fs::path& folder, const std::string& set, std::vector<Message>* out) {
  const asn1::Schema* schema = asn1::schemaByName(set);
  std::error_code ec;
  if (schema == nullptr || !fs::is_directory(folder, ec)) return;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() != ".val") continue;
    std::ifstream in(e.path());
    std::vector<std::string> values;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("value ", 0) == 0) values.emplace_back();
      if (!values.empty()) values.back() += line + "\n";
    }
    int n = 0;
    for (const std::string& text : values) {
      const asn1::EncodeResult r = asn1::encodeValueText(*schema, text);
      Message m;
      if (!r.ok || !ChannelOf(set, schema->typeName(r.type), &m.library, &m.channel)) continue;
      m.bytes = r.bytes;
      m.name = e.path().stem().string() + std::to_string(n++);
      out->push_back(std::move(m));
    }
  }
}

bool Write(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream o(folder / name, std::ios::binary);
  o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(o);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_rrc_seeds <corpus folder>\n");
    return 2;
  }
  const fs::path root = FUZZ_SOURCE_DIR;
  std::vector<Message> messages;
  ReadFixtures(root / "asn1/tests/fixtures.txt", &messages);
  ReadValues(root / "rrc/lte/tests/values", "lte-rrc", &messages);
  ReadValues(root / "rrc/nr/tests/values", "nr-rrc", &messages);
  const fs::path out = argv[1];
  std::error_code ec;
  fs::create_directories(out, ec);
  size_t written = 0;
  std::vector<uint8_t> broadcast;  // the WCDMA key sequence
  for (const Message& m : messages) {
    for (int step = 0; step < kSteps[m.library]; ++step) {
      // Library, step, channel type, no flags, arguments 0.
      std::vector<uint8_t> input = {
          uint8_t(m.library + 4 * step), uint8_t(m.channel), 0, 0, 0, 0, 0};
      input.insert(input.end(), m.bytes.begin(), m.bytes.end());
      if (!Write(out,
                 "seed-" + m.name + "-" + std::to_string(m.library) + "-" + std::to_string(step),
                 input))
        return 1;
      ++written;
    }
    if (m.library == 0 && m.channel == 4 && m.bytes.size() < 256) {
      // Through the SIB text, transmit power, RACH and priority collections
      // in turn, under BCCH-BCH.
      for (uint8_t which : {0x11, 0x14, 0x16, 0x18, 0x1A}) {
        broadcast.push_back(which);
        broadcast.push_back(uint8_t(m.bytes.size()));
        broadcast.insert(broadcast.end(), m.bytes.begin(), m.bytes.end());
      }
    }
  }
  if (!broadcast.empty()) {
    const int sequence = kSteps[0] - 1;
    std::vector<uint8_t> input = {uint8_t(4 * sequence), 4, 0, 0, 7, 0, 0};
    input.insert(input.end(), broadcast.begin(), broadcast.end());
    if (!Write(out, "seed-wcdma-key-sequence", input)) return 1;
    ++written;
  }
  printf("%zu seeds from %zu messages\n", written, messages.size());
  return messages.empty() ? 1 : 0;
}
