#pragma once
// System-information fixtures: a SysInfoType5 and the BCCH-BCH messages that
// carry its segments.

#include "umts_test.h"

namespace umtstest {

using SibTypeFn = const char* (*)(const unsigned char*, int, int, int*);
using SibSubFn = const char* (*)(int, const unsigned char*, int, int*, int*, int);

inline const char* kSib5 =
    "5b080af5786d590e4791575037c138bff845b95014e156a8236ba00bdecd5b16eb80e6996558a9f85ed841c3e4a9"
    "76fb599023992b23e679423ec9dbfcf777346c06fb1c9ef8c8942e78c67f8afdbd75cb0b40";

inline std::string Bits(const Bytes& octets, size_t from, size_t count) {
  std::string out;
  for (size_t i = from; i < from + count; ++i) {
    const size_t octet = i / 8;
    out += octet < octets.size() && ((octets[octet] >> (7 - i % 8)) & 1) ? '1' : '0';
  }
  return "'" + out + "'B";
}

inline std::string Bch(const std::string& payload) {
  return "value BCCH-BCH-Message ::= { message { sfn-Prime 0, payload " + payload + " } }";
}

// The SIB's bits cut into a first segment, subsequent segments of 222 bits
// and a short last segment, each in a BCCH-BCH message of its own.
inline std::vector<Bytes> Segmented(const Bytes& sib, const std::string& sibType) {
  const size_t bits = sib.size() * 8;
  const size_t whole = (bits + 221) / 222;  // fixed-size pieces, the last padded
  std::vector<std::string> texts;
  texts.push_back(Bch("firstSegment : { sib-Type " + sibType + ", seg-Count " +
                      std::to_string(whole + 1) + ", sib-Data-fixed " + Bits(sib, 0, 222) + " }"));
  for (size_t k = 1; k < whole; ++k)
    texts.push_back(Bch("subsequentSegment : { sib-Type " + sibType + ", segmentIndex " +
                        std::to_string(k) + ", sib-Data-fixed " + Bits(sib, 222 * k, 222) + " }"));
  texts.push_back(Bch("lastSegmentShort : { sib-Type " + sibType + ", segmentIndex " +
                      std::to_string(whole) + ", sib-Data-variable " + Bits(sib, 222 * whole, 1) +
                      " }"));
  std::vector<Bytes> out;
  for (const std::string& t : texts) out.push_back(Encode(t));
  return out;
}

}  // namespace umtstest
