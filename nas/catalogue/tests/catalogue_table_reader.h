#pragma once
// The message blocks of the catalogue's table files as the ERRID walkers
// read them: each field's form, bits, decoder and ERRID numbers, and each
// message's key and set from the message-set table.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace nas::test {

struct TableField {
  std::string member;
  bool opt = false;
  std::string kind;  // V V1 V2 LV TV TV1 TLV T
  int iei = 0;
  int lo = 0, hi = 0;  // bits; both 0 for bits=every
  std::string by;
  int errid[3] = {-1, -1, -1};  // size, error, too short; -1 for a dash
  bool rest = false;            // bits=every: the remaining bits of the body
  int when = -1;                // if=<Member>.<field>=<when>: a conditional member
};

struct TableMessage {
  std::string name;
  int key = -1;   // the set table's key: protocol discriminator << 8 | message type
  int mode = -1;  // the mode given for its set
  std::vector<TableField> fields;
};

inline std::vector<std::string> TableWords(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

// One field line, split at its '|'.
inline TableField ParseTableField(const std::string& left, const std::string& right) {
  TableField f;
  const std::vector<std::string> l = TableWords(left);
  f.member = l[0];
  f.opt = l.back() == "opt";
  const std::vector<std::string> r = TableWords(right);
  f.kind = r[0];
  for (size_t i = 1; i < r.size(); ++i) {
    const size_t eq = r[i].find('=');
    const std::string k = r[i].substr(0, eq), v = r[i].substr(eq + 1);
    if (k == "iei") f.iei = std::stoi(v, nullptr, 16);
    if (k == "by") f.by = v;
    if (k == "if") f.when = std::stoi(v.substr(v.rfind('=') + 1));
    if (k == "bits" && v == "every") {
      f.rest = true;
    } else if (k == "bits") {
      const size_t dots = v.find("..");
      f.lo = std::stoi(v.substr(0, dots));
      f.hi = dots == std::string::npos ? f.lo : std::stoi(v.substr(dots + 2));
    }
    if (k == "errid") {
      std::istringstream parts(v);
      std::string p;
      for (int j = 0; j < 3 && std::getline(parts, p, '/'); ++j)
        f.errid[j] = p == "-" ? -1 : std::stoi(p);
    }
  }
  return f;
}

// The messages of the table files (in the catalogue's data folder), each
// with its key and the mode of the first of `sets` (set name -> mode) that
// holds it.
inline std::vector<TableMessage> ReadTableMessages(const std::vector<std::string>& files,
                                                   const std::map<std::string, int>& sets) {
  std::map<std::string, std::pair<int, int>> keys;  // name -> key, mode
  {
    std::ifstream in(NAS_MESSAGE_SETS_TAB);
    std::string set;
    for (std::string line; std::getline(in, line);) {
      const std::vector<std::string> w = TableWords(line.substr(0, line.find('#')));
      if (w.empty()) continue;
      if (w[0] == "set") {
        set = w[1];
      } else if (sets.count(set) && w.size() == 3 && !keys.count(w[2])) {
        keys[w[2]] = {std::stoi(w[1], nullptr, 16), sets.at(set)};
      }
    }
  }
  std::vector<TableMessage> out;
  for (const std::string& file : files) {
    std::ifstream in(std::string(NAS_CATALOGUE_DATA) + "/" + file);
    EXPECT_TRUE(in.good()) << file;
    TableMessage* cur = nullptr;
    for (std::string line; std::getline(in, line);) {
      line = line.substr(0, line.find('#'));
      const std::vector<std::string> w = TableWords(line);
      if (w.empty()) continue;
      if (w[0] == "message") {
        out.push_back(TableMessage{w[1]});
        cur = &out.back();
        auto k = keys.find(w[1]);
        if (k != keys.end()) cur->key = k->second.first, cur->mode = k->second.second;
      } else if (w[0] == "end") {
        cur = nullptr;
      } else if (cur != nullptr && line.find('|') != std::string::npos) {
        cur->fields.push_back(
            ParseTableField(line.substr(0, line.find('|')), line.substr(line.find('|') + 1)));
      }
    }
  }
  return out;
}

}  // namespace nas::test
