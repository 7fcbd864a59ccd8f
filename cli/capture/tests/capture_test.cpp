/*
 * Checks how captures are read by building small capture files octet by octet and comparing what
 * comes back with values worked out by hand. Classic files come from ClassicFile and pcapng files
 * from the Pcapng builder; a few captures are written through the testkit instead. The octets go
 * to a temporary path, and a test then either steps through them with Open, Next and Extract, or
 * runs the whole file through EachPacket by way of Each. The first path shows single packets and
 * return values, the second the exit status, the callbacks and the text of the error stream.
 * Packet numbers count from 1 in both, and much of the expected text depends on the exact sizes
 * the builders give.
 */
#include "capture/capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/tshark.h"

namespace {

// The process id keeps test processes that run at the same time from writing over each other's
// files; within one process the name has to differ from test to test.
std::string TempPath(const char* name) {
  return ::testing::TempDir() + "capture_" + std::to_string(getpid()) + "_" + name;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The stream is a temporary, so it is flushed and closed at the end of this statement and the next
// one can open the file. Earlier contents are replaced, which lets a test use one path for case
// after case.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// An Ethernet frame carrying IPv4, UDP to port 4729 and a GSMTAP header.
std::vector<uint8_t> GsmtapFrame(uint8_t type, uint8_t sub, std::vector<uint8_t> payload) {
  // The 16-octet GSMTAP header. Its second octet counts the header's length in 32-bit words, so 4
  // means 16 octets; the type sits at offset 2 and the sub-type at offset 12.
  std::vector<uint8_t> gsmtap = {2, 4, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, sub, 0, 0, 0};
  gsmtap.insert(gsmtap.end(), payload.begin(), payload.end());
  // Each length covers its own header and all that follows it. A payload of 2 octets makes 18 of
  // GSMTAP, a udpLen of 26 and an ipLen of 46.
  const size_t udpLen = 8 + gsmtap.size(), ipLen = 20 + udpLen;
  // Both Ethernet addresses are left zero; the two octets after them are the type for IPv4.
  std::vector<uint8_t> f(12, 0);
  f.insert(f.end(), {0x08, 0x00});
  // 0x45 is version 4 with a header of five 32-bit words, the 20 octets counted in ipLen, and 17
  // is the protocol number of UDP. The header checksum stays zero, and the tests expect such
  // frames to be read all the same.
  f.insert(f.end(), {0x45,
                     0,
                     uint8_t(ipLen >> 8),
                     uint8_t(ipLen),
                     0,
                     0,
                     0x40,
                     0,
                     64,
                     17,
                     0,
                     0,
                     127,
                     0,
                     0,
                     1,
                     127,
                     0,
                     0,
                     1});
  // Source port 12345 (0x3039) and destination port 4729 (0x1279), in network byte order. A zero
  // UDP checksum over IPv4 means that none was computed.
  f.insert(f.end(), {0x30, 0x39, 0x12, 0x79, uint8_t(udpLen >> 8), uint8_t(udpLen), 0, 0});
  f.insert(f.end(), gsmtap.begin(), gsmtap.end());
  return f;
}

TEST(Capture, ReadsTheExportedPduCaptureTsharkReads) {
  const std::vector<uint8_t> a = {0x10, 0x20}, b = {0x01};
  const std::string path = TempPath("upper.pcap");
  // The first packet is given a direction of 1 and the second none, which has to come back as -1
  // further down.
  ASSERT_TRUE(testkit::WriteTsharkCapture({{"lte-rrc.pcch", a, 1}, {"s1ap", b}}, path));
  capture::Reader r;
  std::string error;
  ASSERT_TRUE(r.Open(path.c_str(), &error)) << error;
  EXPECT_EQ(r.LinkType(), capture::kUpperPdu);
  capture::Packet p;
  capture::Message m;
  std::string why;
  ASSERT_EQ(r.Next(p, &error), 1);
  EXPECT_EQ(p.number, 1u);
  ASSERT_TRUE(capture::Extract(r.LinkType(), p.data, p.length, m, &why)) << why;
  EXPECT_EQ(m.dissector, "lte-rrc.pcch");
  EXPECT_EQ(m.direction, 1);
  EXPECT_EQ(std::vector<uint8_t>(m.data, m.data + m.length), a);
  ASSERT_EQ(r.Next(p, &error), 1);
  ASSERT_TRUE(capture::Extract(r.LinkType(), p.data, p.length, m, &why)) << why;
  EXPECT_EQ(m.dissector, "s1ap");
  EXPECT_EQ(m.direction, -1);
  EXPECT_EQ(std::vector<uint8_t>(m.data, m.data + m.length), b);
  // Next has three answers: 1 for a packet, 0 at a proper end of the file and -1 where the file
  // breaks off.
  EXPECT_EQ(r.Next(p, &error), 0);
  std::remove(path.c_str());
}

TEST(Capture, ACutCaptureNamesThePacketWhereItBroke) {
  const std::vector<uint8_t> a = {0x10, 0x20, 0x30, 0x40};
  const std::string path = TempPath("cut.pcap");
  ASSERT_TRUE(testkit::WriteTsharkCapture({{"s1ap", a}, {"s1ap", a}, {"s1ap", a}}, path));
  std::string bytes = ReadAll(path);
  // Each message is four octets long, so losing three from the end breaks the third packet and
  // leaves the first two whole. Open still succeeds, because the start of the file is untouched.
  WriteAll(path, bytes.substr(0, bytes.size() - 3));
  capture::Reader r;
  std::string error;
  ASSERT_TRUE(r.Open(path.c_str(), &error)) << error;
  capture::Packet p;
  EXPECT_EQ(r.Next(p, &error), 1);
  EXPECT_EQ(r.Next(p, &error), 1);
  EXPECT_EQ(r.Next(p, &error), -1);
  EXPECT_NE(error.find("packet 3: "), std::string::npos) << error;

  // Not a capture at all, and a folder.
  WriteAll(path, "value S1AP-PDU ::= {}\n");
  capture::Reader notOne;
  EXPECT_FALSE(notOne.Open(path.c_str(), &error));
  EXPECT_FALSE(error.empty());
  capture::Reader folder;
  EXPECT_FALSE(folder.Open(::testing::TempDir().c_str(), &error));
  std::remove(path.c_str());
}

// A classic pcap file written field by field: magic, version, snapshot
// length and link type, then (seconds, fraction, captured octets) records.
struct Record {
  // The fraction counts microseconds or nanoseconds, as the file's magic number decides;
  // ClassicFile writes it unchanged.
  uint32_t seconds, fraction;
  std::vector<uint8_t> octets;
  // A value other than 0 makes the record claim a length its octets do not have, which is how a
  // damaged record header is made.
  uint32_t captured = 0;  // 0: the octets' count
};
// The file header takes 24 octets and each record header 16; tests that cut the file at a chosen
// place rely on these sizes. Nothing is checked here, so a record may be longer than snapLength.
std::string ClassicFile(bool bigEndian, uint32_t magic, uint16_t minor, uint32_t snapLength,
                        uint32_t linkType, const std::vector<Record>& records) {
  std::string f;
  // Writes the low `octets` octets of v in the file's byte order. For four octets the shifts are
  // 24, 16, 8, 0 in a big-endian file and 0, 8, 16, 24 otherwise, so 0xA1B2C3D4 begins with D4 in
  // a little-endian one. A reader learns the order from the magic number.
  auto put = [&](uint32_t v, int octets) {
    for (int i = 0; i < octets; ++i) f += char(v >> (8 * (bigEndian ? octets - 1 - i : i)));
  };
  put(magic, 4);
  put(2, 2);
  put(minor, 2);
  // The time zone correction and the time stamp accuracy, both zero.
  put(0, 4);
  put(0, 4);
  put(snapLength, 4);
  put(linkType, 4);
  for (const Record& r : records) {
    put(r.seconds, 4);
    put(r.fraction, 4);
    // The captured length comes first, then the packet's original length. `captured` replaces the
    // first alone; the second is the true count of octets.
    put(r.captured != 0 ? r.captured : uint32_t(r.octets.size()), 4);
    put(uint32_t(r.octets.size()), 4);
    f.append(r.octets.begin(), r.octets.end());
  }
  return f;
}

TEST(Capture, ClassicFilesReadInEitherByteOrderAndResolution) {
  const std::string path = TempPath("classic.pcap");
  const std::vector<uint8_t> a = {1, 2, 3, 4, 5}, b = {9};
  struct Case {
    bool bigEndian;
    uint32_t magic;
    uint32_t snapLength;
    uint32_t fraction;  // as written
    uint32_t nanos;     // as read
    size_t kept;        // of a's five octets
  };
  for (const Case& c : std::vector<Case>{
           {false, 0xA1B2C3D4, 65535, 123456, 123456000, 5},    // microseconds
           {true, 0xA1B2C3D4, 0, 7, 7000, 5},                   // no snapshot length: all
           {true, 0xA1B23C4D, 65535, 999999999, 999999999, 5},  // nanoseconds
           {false, 0xA1B23C4D, 3, 1, 1, 3},  // longer than the file keeps: cut to it
       }) {
    SCOPED_TRACE(c.magic);
    // The link type shares its 32-bit field with bits about the frame check sequence, set here to
    // show that they are masked off. The first time, 0x80000001, is 2147483649 seconds and would
    // turn negative if it were read as a signed 32-bit number.
    WriteAll(path, ClassicFile(c.bigEndian, c.magic, 4, c.snapLength, 0x10000000 | 147,
                               {{0x80000001u, c.fraction, a}, {5, 0, b}}));
    capture::Reader r;
    std::string error;
    ASSERT_TRUE(r.Open(path.c_str(), &error)) << error;
    EXPECT_EQ(r.LinkType(), 147);  // without the frame check sequence bits
    capture::Packet p;
    ASSERT_EQ(r.Next(p, &error), 1) << error;
    EXPECT_EQ(p.seconds, int64_t{0x80000001u});  // unsigned in the file
    EXPECT_EQ(p.nanos, c.nanos);
    // With a snapshot length of 3 the five octets of `a` come back as {1, 2, 3}, and Next still
    // returns 1 for that packet.
    EXPECT_EQ(std::vector<uint8_t>(p.data, p.data + p.length),
              std::vector<uint8_t>(a.begin(), a.begin() + long(c.kept)));
    // Reading `b` correctly shows that the reader moved on by the five octets stored in the file,
    // not by the three it kept of them.
    ASSERT_EQ(r.Next(p, &error), 1) << error;
    EXPECT_EQ(p.number, 2u);
    EXPECT_EQ(std::vector<uint8_t>(p.data, p.data + p.length), b);
    EXPECT_EQ(r.Next(p, &error), 0);
  }

  // A packet longer than any link type allows is damage, named by its number.
  WriteAll(path, ClassicFile(false, 0xA1B2C3D4, 4, 0, 1, {{1, 0, a}, {1, 0, b, 300000}}));
  {
    // The second record claims 300000 octets and holds one. The snapshot length is 0, so it is not
    // the file's own limit that refuses the record. A length like this leaves no place to go on
    // from, hence -1 and not a packet marked as damaged.
    capture::Reader r;
    std::string error;
    ASSERT_TRUE(r.Open(path.c_str(), &error)) << error;
    capture::Packet p;
    EXPECT_EQ(r.Next(p, &error), 1);
    EXPECT_EQ(r.Next(p, &error), -1);
    EXPECT_NE(error.find("packet 2: invalid packet capture length 300000"), std::string::npos)
        << error;
  }

  // An older version goes to libpcap, which reads it too.
  WriteAll(path, ClassicFile(false, 0xA1B2C3D4, 3, 65535, 1, {{1, 0, a}}));
  {
    capture::Reader r;
    std::string error;
    ASSERT_TRUE(r.Open(path.c_str(), &error)) << error;
    capture::Packet p;
    ASSERT_EQ(r.Next(p, &error), 1) << error;
    EXPECT_EQ(std::vector<uint8_t>(p.data, p.data + p.length), a);
  }
  std::remove(path.c_str());
}

TEST(Capture, GsmtapNamesTheChannelsWeDecode) {
  struct Case {
    uint8_t type, sub;
    const char* dissector;  // null: skipped
  } cases[] = {
      {0x0C, 0, "rrc.dl.dcch"}, {0x0C, 8, "rrc.bcch.bch"},    {0x0C, 5, nullptr},
      {0x0C, 200, nullptr},     {0x0D, 3, "lte-rrc.ul.dcch"}, {0x0D, 7, "lte-rrc.mcch"},
      {0x0D, 8, nullptr},       {0x12, 0, "nas-eps"},         {0x01, 2, "gsm_a_ccch"},
      {0x01, 0x86, nullptr},    {0x03, 0, nullptr},
  };
  for (const Case& c : cases) {
    // The same two octets are sent for each type and sub-type, so the result depends on the GSMTAP
    // header alone.
    const std::vector<uint8_t> f = GsmtapFrame(c.type, c.sub, {0xAB, 0xCD});
    capture::Message m;
    std::string why;
    // Link type 1 is Ethernet.
    const bool ok = capture::Extract(1, f.data(), f.size(), m, &why);
    // Stops the test at a mismatch, since the message can be looked at only after Extract has
    // succeeded.
    ASSERT_EQ(ok, c.dissector != nullptr) << int(c.type) << "/" << int(c.sub) << " " << why;
    if (!ok) continue;
    EXPECT_EQ(m.dissector, c.dissector);
    // What is handed over begins after all the headers: 14 octets of Ethernet, 20 of IPv4, 8 of
    // UDP and 16 of GSMTAP, so 0xAB is at offset 58 of the frame.
    EXPECT_EQ(std::vector<uint8_t>(m.data, m.data + m.length), (std::vector<uint8_t>{0xAB, 0xCD}));
  }
}

TEST(Capture, EveryCutPacketIsReadWithinItsBounds) {
  // Exact-size copies, so that a read past the end is caught by the sanitizer.
  const std::vector<uint8_t> frame = GsmtapFrame(0x0D, 1, {1, 2, 3});
  std::string upper;
  // An exported PDU of 13 octets: tag 12 with length 4 and the name "s1ap", the end tag of four
  // zero octets, then one octet of message. It is added octet by octet because a plain string
  // literal would end at its first zero.
  for (int c : {0, 12, 0, 4, int('s'), int('1'), int('a'), int('p'), 0, 0, 0, 0, 7})
    upper += char(c);
  for (const auto& [lt, whole] : std::vector<std::pair<int, std::vector<uint8_t>>>{
           {1, frame}, {capture::kUpperPdu, std::vector<uint8_t>(upper.begin(), upper.end())}}) {
    // Runs from the empty packet to one octet short of the whole, so each boundary between headers
    // is cut once.
    for (size_t n = 0; n < whole.size(); ++n) {
      // A new vector for each length matters: shrinking one vector would keep its old storage, and
      // a read past the cut would land in memory the vector still owns.
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
      capture::Message m;
      std::string why;
      // Either answer is allowed, as a cut that falls inside the message alone can still leave
      // something to extract. A success has to stay inside the cut packet.
      if (capture::Extract(lt, cut.data(), cut.size(), m, &why)) {
        EXPECT_LE(m.data + m.length, cut.data() + cut.size());
      } else {
        // A packet cut short is damaged, never one of another kind.
        EXPECT_TRUE(m.damaged) << lt << " cut at " << n << ": " << why;
      }
    }
  }
}

// An exported PDU naming `dissector`, then `octets`.
std::vector<uint8_t> UpperPdu(const std::string& dissector, std::vector<uint8_t> octets) {
  // Tag 12 carries the dissector's name and four zero octets end the tags. The name's length has
  // to fit in the one octet written here, and the name is not padded. "s1ap" with one octet of
  // message makes 4 + 4 + 4 + 1 = 13 octets, with four octets 16; the snapshot length of 14 used
  // further down lies between these two.
  std::vector<uint8_t> p = {0, 12, 0, uint8_t(dissector.size())};
  p.insert(p.end(), dissector.begin(), dissector.end());
  p.insert(p.end(), {0, 0, 0, 0});
  p.insert(p.end(), octets.begin(), octets.end());
  return p;
}

// What one run of EachPacket left behind. `damaged`, `why`, `timed` and `times` grow together, so
// the same index in each is the same packet.
struct Ran {
  int status = 0;
  std::string out, err;
  std::vector<uint64_t> handed, damaged;  // the packets each callback got
  std::vector<std::string> why;           // what `damaged` was told
  std::vector<bool> timed;                // whether it was told a time
  std::vector<std::string> times;         // the times told ("" for none)
};

// EachPacket over the file at `path`: every message handed over decodes,
// but those whose names begin with "other", which are skipped.
Ran Each(const std::string& path) {
  Ran r;
  // Temporary files take the two output streams, so a test can compare what was printed; closing
  // them deletes them.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  r.status = capture::EachPacket(
      path.c_str(), "tool", out, err, nullptr,
      [&](int, const capture::Packet& p, const capture::Message& m) {
        // Noted before the outcome is chosen, so `handed` includes the packets skipped for their
        // "other" name. Packets that EachPacket skips by itself do not appear in it.
        r.handed.push_back(p.number);
        return m.dissector.starts_with("other") ? capture::Outcome::kSkipped
                                                : capture::Outcome::kDecoded;
      },
      [&](const capture::Packet& p, const char* time, std::string_view why) {
        r.damaged.push_back(p.number);
        // The time is null when the capture broke off before the packet's time could be read. It
        // is stored as an empty string so that the lists keep the same length.
        r.timed.push_back(time != nullptr);
        r.times.emplace_back(time != nullptr ? time : "");
        r.why.emplace_back(why);
      });
  // A stream just written to has to be repositioned before it is read; rewind does this and also
  // flushes what is still buffered. The character is held in an int so that octet 0xFF is not
  // taken for EOF.
  for (auto [f, to] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) *to += char(c);
    std::fclose(f);
  }
  return r;
}

TEST(Capture, ADamagedPacketFailsNamedAndThePacketsAfterItAreRead) {
  const std::string path = TempPath("damaged.pcap");
  const std::vector<uint8_t> a = {1, 2, 3, 4, 5}, b = {9};
  struct Case {
    const char* what;
    std::string file;
    std::vector<uint64_t> handed, damaged;
    const char* why;  // of the first damaged packet
    const char* totals;
  };
  std::vector<uint8_t> tagPast = UpperPdu("s1ap", {7});
  // This is the low octet of the name tag's length: it goes from 4 to 200 in a packet of 13
  // octets.
  tagPast[3] = 200;  // the name's tag runs past the packet
  // In the first two cases the damaged packet stands between two whole ones, so handing over 1 and
  // 3 shows that reading went on after it. With an unread link type there is nothing to hand over,
  // and each packet fails on its own.
  const std::vector<Case> cases = {
      {"a packet longer than the file's snapshot length",
       ClassicFile(false, 0xA1B2C3D4, 4, 3, 147, {{1, 0, b}, {2, 0, a}, {3, 0, b}}),
       {1, 3},
       {2},
       "invalid packet capture length 5, bigger than snaplen of 3",
       "tool: 3 packets: 2 decoded, 1 failed, 0 skipped\n"},
      {"an exported PDU whose tag runs past it",
       ClassicFile(false, 0xA1B2C3D4, 4, 65535, 252,
                   {{1, 0, UpperPdu("s1ap", b)}, {2, 0, tagPast}, {3, 0, UpperPdu("s1ap", b)}}),
       {1, 3},
       {2},
       "exported PDU tag past the packet",
       "tool: 3 packets: 2 decoded, 1 failed, 0 skipped\n"},
      {"a link type the tools do not read",
       ClassicFile(false, 0xA1B2C3D4, 4, 65535, 105, {{1, 0, a}, {2, 0, b}}),
       {},
       {1, 2},
       "link type 105, which the tools do not read",
       "tool: 2 packets: 0 decoded, 2 failed, 0 skipped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(path, c.file);
    const Ran r = Each(path);
    // One failed packet is enough for status 1, however many others were decoded.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.handed, c.handed);
    EXPECT_EQ(r.damaged, c.damaged);
    // Guards the access to the first reason below.
    ASSERT_FALSE(r.why.empty());
    EXPECT_EQ(r.why[0], c.why);
    const std::string said =
        "tool: " + path + ": packet " + std::to_string(c.damaged[0]) + ": " + c.why + "\n";
    // Position 0 means that the damage is the first thing said; the totals have to be the last.
    EXPECT_EQ(r.err.find(said), 0u) << r.err;
    EXPECT_TRUE(r.err.ends_with(c.totals)) << r.err;
  }
  std::remove(path.c_str());
}

// A pcapng file written block by block, in either byte order.
class Pcapng {
 public:
  // Starts a section and sets the byte order of the blocks added after it, so it comes before them
  // in a chain. The magic number 0x1A2B3C4D tells a reader that order, while the block type
  // 0x0A0D0D0A reads the same either way. The version is 1.0 and the section length of all ones
  // means "not given". The block takes 28 octets, with the major version at offset 12, which the
  // test of refused files relies on.
  Pcapng& Section(bool bigEndian = false) {
    big_ = bigEndian;
    std::string b;
    Put(b, 0x1A2B3C4D, 4);
    Put(b, 1, 2);
    Put(b, 0, 2);
    Put(b, 0xFFFFFFFF, 4);
    Put(b, 0xFFFFFFFF, 4);
    return Block(0x0A0D0D0A, b);
  }
  // `resolution`: the time resolution option's octet (0: none);
  // `offset`: the time offset option's seconds (0: none).
  Pcapng& Interface(uint16_t linkType, uint32_t snapLength = 0, uint8_t resolution = 0,
                    int64_t offset = 0) {
    std::string b;
    Put(b, linkType, 2);
    Put(b, 0, 2);
    Put(b, snapLength, 4);
    // Option 9 has a value of one octet, followed by three of padding, because options are aligned
    // to four octets while their length field counts the value alone.
    if (resolution != 0) {
      Put(b, 9, 2);
      Put(b, 1, 2);
      b += char(resolution);
      b += std::string(3, '\0');
    }
    // Option 14 is a signed 64-bit number of seconds; the cast keeps the bits of a negative
    // offset.
    if (offset != 0) {
      Put(b, 14, 2);
      Put(b, 8, 2);
      Put64(b, uint64_t(offset));
    }
    // The end marker is needed only after options; an interface without them ends at its snapshot
    // length.
    if (resolution != 0 || offset != 0) Put(b, 0, 4);  // end of options
    return Block(1, b);
  }
  // An enhanced packet block; `stamp` in the interface's units (one second
  // in microseconds unless told).
  Pcapng& Packet(const std::vector<uint8_t>& octets, uint32_t interface = 0,
                 uint64_t stamp = 1000000) {
    std::string b;
    Put(b, interface, 4);
    // The time stamp is two 32-bit halves with the high one first in both byte orders, unlike the
    // 64-bit number Put64 writes. A stamp of 0x100000002 is written as 1, then 2.
    Put(b, uint32_t(stamp >> 32), 4);
    Put(b, uint32_t(stamp), 4);
    // The captured and the original length are the same here. They leave out the padding that
    // Block adds, so a reader can tell the last octets of the packet from the fill.
    Put(b, uint32_t(octets.size()), 4);
    Put(b, uint32_t(octets.size()), 4);
    b.append(octets.begin(), octets.end());
    return Block(6, b);
  }
  // The obsolete packet block: a 16-bit interface, a drops count.
  Pcapng& OldPacket(const std::vector<uint8_t>& octets, uint64_t stamp) {
    // The interface number and the drops count, both zero, so the packet belongs to the first
    // interface.
    std::string b;
    Put(b, 0, 2);
    Put(b, 0, 2);
    Put(b, uint32_t(stamp >> 32), 4);
    Put(b, uint32_t(stamp), 4);
    Put(b, uint32_t(octets.size()), 4);
    Put(b, uint32_t(octets.size()), 4);
    b.append(octets.begin(), octets.end());
    return Block(2, b);
  }
  // A simple packet block: of the first interface, without a time stamp.
  Pcapng& SimplePacket(const std::vector<uint8_t>& octets) {
    std::string b;
    // The only length in the block is the original one. For three octets the body is 7, padded to
    // 8, and this field is what tells a reader to drop the last one.
    Put(b, uint32_t(octets.size()), 4);
    b.append(octets.begin(), octets.end());
    return Block(3, b);
  }
  // Wraps a body as a block of any type, so a test can also add blocks that hold no packet. The
  // total length stands before and after the body and counts the 12 octets of the type and of both
  // lengths. A packet of 13 octets has an enhanced body of 33, padded to 36, and a block of 48.
  Pcapng& Block(uint32_t type, std::string body) {
    body.resize((body.size() + 3) / 4 * 4, '\0');
    const uint32_t length = uint32_t(body.size() + 12);
    Put(bytes, type, 4);
    Put(bytes, length, 4);
    bytes += body;
    Put(bytes, length, 4);
    return *this;
  }
  // The file so far. It can be taken after any block, which is how tests get a file that stops
  // early.
  std::string bytes;

 private:
  // Uses the order of the latest Section, so one file can hold sections of both orders.
  void Put(std::string& to, uint32_t v, int octets) const {
    for (int i = 0; i < octets; ++i) to += char(v >> (8 * (big_ ? octets - 1 - i : i)));
  }
  // A true 64-bit number in the section's order: the low half comes first in a little-endian
  // section, the high half in a big-endian one.
  void Put64(std::string& to, uint64_t v) const {
    Put(to, uint32_t(big_ ? v >> 32 : v), 4);
    Put(to, uint32_t(big_ ? v : v >> 32), 4);
  }
  bool big_ = false;
};

TEST(Capture, ThePacketWhereACaptureBreaksOffFailsLikeADamagedOne) {
  const std::string path = TempPath("broken.pcap");
  const std::vector<uint8_t> b = {9};
  // `whole` is 13 octets long and `long40` 16, so of the two only `long40` exceeds the length of
  // 14 that the last two cases allow.
  const std::vector<uint8_t> whole = UpperPdu("s1ap", b), long40 = UpperPdu("s1ap", {1, 2, 3, 4});
  const std::string classic =
      ClassicFile(false, 0xA1B2C3D4, 4, 65535, 252, {{1, 0, whole}, {2, 0, whole}, {3, 0, whole}});
  std::string lengthPast = Pcapng().Section().Interface(252).Packet(whole).Packet(whole).bytes;
  // The start of an enhanced packet block, little-endian, with a length of 0x7F000000 and only 40
  // octets after it. The explicit count of 8 keeps the zeros inside the literal.
  lengthPast += std::string("\x06\0\0\0\0\0\0\x7F", 8) + std::string(40, '\0');
  struct Case {
    const char* what;
    std::string file;
    std::vector<uint64_t> handed, damaged;
    std::vector<bool> timed;
    const char* totals;
  };
  // `timed` tells the kinds of break apart. A classic file cut by 3 octets still has the last
  // record's header, and with it the time. Cut at 24 + 16 + 13 + 5 = 58 octets, it ends five
  // octets into the second record header, so no time is known. A pcapng block is not used until it
  // is whole, so a cut inside one leaves no time either.
  const std::vector<Case> cases = {
      {"a classic file cut inside its last packet",
       classic.substr(0, classic.size() - 3),
       {1, 2},
       {3},
       {true},
       "tool: 3 packets: 2 decoded, 1 failed, 0 skipped\n"},
      {"a classic file cut inside a record header",
       classic.substr(0, 24 + 16 + whole.size() + 5),
       {1},
       {2},
       {false},
       "tool: 2 packets: 1 decoded, 1 failed, 0 skipped\n"},
      {"a pcapng file cut inside its last packet",
       [&] {
         const std::string f =
             Pcapng().Section().Interface(252).Packet(whole).Packet(whole).Packet(whole).bytes;
         // Five octets are the closing length and one octet of padding. The packet's own octets
         // are all there, yet the block is incomplete and the packet fails.
         return f.substr(0, f.size() - 5);
       }(),
       {1, 2},
       {3},
       {false},
       "tool: 3 packets: 2 decoded, 1 failed, 0 skipped\n"},
      {"a pcapng block whose length runs past the file",
       lengthPast,
       {1, 2},
       {3},
       {false},
       "tool: 3 packets: 2 decoded, 1 failed, 0 skipped\n"},
      // Blocks read whole but refused are damaged packets, read past as a
      // classic file's are: both forms of the file say the same.
      {"pcapng packets longer than their interface keeps",
       Pcapng()
           .Section()
           .Interface(252, 14)
           .Packet(long40)
           .Packet(long40)
           .Packet(whole)
           .Packet(long40)
           .Packet(whole)
           .bytes,
       {3, 5},
       {1, 2, 4},
       {true, true, true},
       "tool: 5 packets: 2 decoded, 3 failed, 0 skipped\n"},
      {"classic packets longer than the file keeps",
       ClassicFile(false, 0xA1B2C3D4, 4, 14, 252,
                   {{1, 0, long40}, {1, 0, long40}, {1, 0, whole}, {1, 0, long40}, {1, 0, whole}}),
       {3, 5},
       {1, 2, 4},
       {true, true, true},
       "tool: 5 packets: 2 decoded, 3 failed, 0 skipped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(path, c.file);
    const Ran r = Each(path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.handed, c.handed);
    EXPECT_EQ(r.damaged, c.damaged);
    EXPECT_EQ(r.timed, c.timed);
    EXPECT_TRUE(r.err.ends_with(c.totals)) << r.err;
    // Each said once, by its number.
    for (uint64_t n : c.damaged) {
      const std::string said = "tool: " + path + ": packet " + std::to_string(n) + ": ";
      EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
      // The first and the last place found are the same, so the message appears once. The colon
      // after the number keeps packet 1 from matching a longer number such as 10.
      EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << r.err;
    }
  }
  std::remove(path.c_str());
}

TEST(Capture, WhatTheToolsDoNotReadIsTheFilesProblemSaidPlainly) {
  const std::string path = TempPath("unread.pcap");
  const std::vector<uint8_t> whole = UpperPdu("s1ap", {9}), frame = GsmtapFrame(0x0D, 1, {1});
  const std::string good = Pcapng().Section().Interface(252).Packet(whole).Packet(whole).bytes;
  // The two octets that mark a gzip file, then 8 for deflate; the zeros only give it some length.
  std::string gzip = "\x1F\x8B\x08";
  gzip += std::string(30, '\0');
  struct Case {
    const char* what;
    std::string file;
    std::vector<uint64_t> handed;  // the packets before the problem
    const char* said;              // after "tool: <path>: "
  };
  // The advice keeps the interfaces that share the link type of the first one: in the third case
  // these are 0, 2 and 3, and 3 is described after the packet, so the list covers the rest of the
  // file too. Pcapng numbers interfaces afresh in each section, and where a later section is
  // involved the text expected names no numbers.
  const std::vector<Case> cases = {
      {"interfaces of different link types",
       Pcapng().Section().Interface(252).Interface(1).Packet(whole).bytes,
       {},
       "interfaces of different link types, which the tools do not read: give them the packets "
       "of one link type in a classic capture (tshark -r FILE -Y \"frame.interface_id == 0\" -w "
       "ONE.pcapng, then editcap -F pcap -T wireshark-upper-pdu ONE.pcapng OUT.pcap)"},
      {"an interface of another link type after a packet",
       Pcapng().Section().Interface(1).Interface(1).Packet(frame, 1).Interface(252).bytes,
       {1},
       "interfaces of different link types, which the tools do not read: give them the packets "
       "of one link type in a classic capture (tshark -r FILE -Y \"frame.interface_id in {0, "
       "1}\" -w ONE.pcapng, then editcap -F pcap -T ether ONE.pcapng OUT.pcap)"},
      {"interfaces of the link type after one of another",
       Pcapng()
           .Section()
           .Interface(252)
           .Interface(1)
           .Interface(252)
           .Packet(whole, 0)
           .Interface(252)
           .Interface(1)
           .bytes,
       {},
       "interfaces of different link types, which the tools do not read: give them the packets "
       "of one link type in a classic capture (tshark -r FILE -Y \"frame.interface_id in {0, 2, "
       "3}\" -w ONE.pcapng, then editcap -F pcap -T wireshark-upper-pdu ONE.pcapng OUT.pcap)"},
      {"a later section after an interface of another link type",
       Pcapng().Section().Interface(252).Interface(1).Section().Interface(252).bytes,
       {},
       "interfaces of different link types, which the tools do not read: give them the packets "
       "of one interface, in a classic capture"},
      {"another link type in a later section",
       Pcapng().Section().Interface(252).Section().Interface(1).bytes,
       {},
       "interfaces of different link types, which the tools do not read: give them the packets "
       "of one interface, in a classic capture"},
      {"a second section in the other byte order",
       Pcapng()
           .Section()
           .Interface(252)
           .Packet(whole)
           .Section(true)
           .Interface(252)
           .Packet(whole)
           .bytes,
       {1},
       "a second section in the other byte order, which the tools do not read: write "
       "it again as one section (tshark -r FILE -w OUT)"},
      {"a compressed capture", gzip, {}, "compressed (gzip): decompress it first (gunzip)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(path, c.file);
    const Ran r = Each(path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.handed, c.handed);
    // These are problems of the file as a whole: no packet is reported as damaged and none is
    // named in the text, but the status is still 1.
    EXPECT_TRUE(r.damaged.empty());
    EXPECT_EQ(r.err.find("tool: " + path + ": " + c.said + "\n"), 0u) << r.err;
    EXPECT_EQ(r.err.find(": packet "), std::string::npos) << r.err;
  }
  // A second section in the same byte order is read.
  WriteAll(path, good + Pcapng().Section().Interface(252).Packet(whole).bytes);
  const Ran same = Each(path);
  EXPECT_EQ(same.status, 0) << same.err;
  // Packet numbers run on from one section to the next.
  EXPECT_EQ(same.handed, (std::vector<uint64_t>{1, 2, 3}));
  std::remove(path.c_str());
}

TEST(Capture, WholePacketsOfOtherKindsAreSkippedAndTheTotalsNameTheKinds) {
  const std::string path = TempPath("kinds.pcap");
  const std::vector<uint8_t> b = {9};
  // Tag 14 stands where tag 12 would name a dissector. The packet is well formed, so it counts as
  // skipped and not as damaged.
  std::vector<uint8_t> noName = {0, 14, 0, 3, 'u', 'd', 'p', 0, 0, 0, 0, 1};  // a table's name
  WriteAll(path, ClassicFile(false, 0xA1B2C3D4, 4, 65535, 252,
                             {{1, 0, UpperPdu("other", b)},
                              {2, 0, UpperPdu("s1ap", b)},
                              {3, 0, noName},
                              {4, 0, UpperPdu("other", b)}}));
  const Ran r = Each(path);
  // Skipped packets leave the status at 0.
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.damaged.empty());
  // Two ways of skipping meet in one line: "other" is the dissector name of packets the callback
  // turned down, and the second kind was set aside before the callback. Comparing the whole text
  // also shows that no skipped packet gets a line of its own.
  EXPECT_EQ(r.err,
            "tool: skipped: 2 other, 1 exported PDU without a dissector name\n"
            "tool: 4 packets: 1 decoded, 0 failed, 3 skipped\n");

  // GSMTAP of a type not decoded and Ethernet frames of other protocols.
  std::vector<uint8_t> arp(60, 0);
  // Offsets 12 and 13 hold the Ethernet type; 0x0806 is ARP.
  arp[12] = 0x08;
  arp[13] = 0x06;
  WriteAll(path, ClassicFile(false, 0xA1B2C3D4, 4, 65535, 1,
                             {{1, 0, GsmtapFrame(0x03, 0, {1})},
                              {2, 0, arp},
                              {3, 0, GsmtapFrame(0x0D, 4, {1})}}));
  const Ran g = Each(path);
  EXPECT_EQ(g.status, 0);
  // The first two packets are set aside before the callback, so it sees the third alone, under its
  // number in the file.
  EXPECT_EQ(g.handed, (std::vector<uint64_t>{3}));
  EXPECT_EQ(g.err,
            "tool: skipped: 1 GSMTAP type 3 sub-type 0, 1 not IP\n"
            "tool: 3 packets: 1 decoded, 0 failed, 2 skipped\n");

  // Long names are counted and shown whole: two that differ only far on
  // are two kinds, shown apart.
  const std::string longName = "other." + std::string(44, 'x');
  WriteAll(path, ClassicFile(false, 0xA1B2C3D4, 4, 65535, 252,
                             {{1, 0, UpperPdu(longName + "a", b)},
                              {2, 0, UpperPdu(longName + "a", b)},
                              {3, 0, UpperPdu(longName + "b", b)},
                              {4, 0, UpperPdu(longName + "a", b)}}));
  const Ran l = Each(path);
  // The two names are 51 characters long and differ in the last one, so shortening them anywhere
  // would merge the two kinds into one count of 4.
  EXPECT_EQ(l.err, "tool: skipped: 3 " + longName + "a, 1 " + longName +
                       "b\n"
                       "tool: 4 packets: 0 decoded, 0 failed, 4 skipped\n");
  std::remove(path.c_str());
}

// The advice given for a capture the tools do not read, carried out as
// written: FILE, ONE.pcapng and OUT.pcap stand for files, the commands
// follow one another after "then".
TEST(Capture, TheAdviceOnWhatTheToolsDoNotReadWorks) {
  if (!testkit::HaveTshark()) GTEST_SKIP() << "tshark is not installed";
  // A prefix for the file names below, not a folder.
  const std::string dir = TempPath("advice_");
  const std::vector<uint8_t> whole = UpperPdu("s1ap", {9}), frame = GsmtapFrame(0x0D, 1, {1});
  struct Case {
    const char* what;
    std::string file;
    std::vector<uint64_t> handed;  // of what the advice wrote
  };
  // The numbers expected are those in the file the commands write. In the second case packets 1,
  // 3, 4 and 5 come from interfaces 0, 2, 0 and 3, and they are numbered 1 to 4 again once the
  // Ethernet packet is gone.
  const std::vector<Case> cases = {
      {"interfaces of different link types",
       Pcapng()
           .Section()
           .Interface(252)
           .Interface(252)
           .Interface(1)
           .Packet(whole, 0)
           .Packet(frame, 2)
           .Packet(whole, 1)
           .bytes,
       {1, 2}},
      {"exported-PDU interfaces on either side of an Ethernet one",
       Pcapng()
           .Section()
           .Interface(252)
           .Interface(1)
           .Interface(252)
           .Packet(whole, 0)
           .Packet(frame, 1)
           .Packet(whole, 2)
           .Packet(whole, 0)
           .Interface(252)
           .Packet(whole, 3)
           .bytes,
       {1, 2, 3, 4}},
      {"a second section in the other byte order",
       Pcapng()
           .Section()
           .Interface(252)
           .Packet(whole)
           .Section(true)
           .Interface(252)
           .Packet(whole)
           .bytes,
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir + "in.pcapng", one = dir + "one.pcapng", out = dir + "out.pcap";
    WriteAll(file, c.file);
    const Ran refused = Each(file);
    ASSERT_EQ(refused.status, 1);
    const size_t open = refused.err.find(" ("), close = refused.err.find(")\n");
    ASSERT_NE(open, std::string::npos) << refused.err;
    ASSERT_NE(close, std::string::npos) << refused.err;
    // Takes the text between " (" and ")\n": it starts two characters after `open` and ends just
    // before `close`.
    std::string advice = refused.err.substr(open + 2, close - open - 2);
    // OUT.pcap has to be replaced before OUT, or its first three letters would be taken for the
    // shorter word and ".pcap" left behind the path. The inner loop searches from the start each
    // time, so it ends only if a path does not contain the word it replaces.
    for (auto [word, with] :
         {std::pair{"FILE", file}, {"ONE.pcapng", one}, {"OUT.pcap", out}, {"OUT", out}}) {
      for (size_t at; (at = advice.find(word)) != std::string::npos;)
        advice.replace(at, std::string_view(word).size(), with);
    }
    // Splits the advice at ", then ", whose 7 characters are stepped over. The commas inside an
    // interface list such as {0, 2, 3} do not match. Without a further "then" the last command
    // takes the rest of the text.
    for (size_t from = 0; from != std::string::npos;) {
      const size_t then = advice.find(", then ", from);
      const std::string command = advice.substr(from, then - from);
      // The shell is needed to take off the quotes around the filter. A failure ends the test
      // here, because the next command reads what this one wrote.
      ASSERT_EQ(testkit::Spawn({"sh", "-c", command}, "", dir + "said"), 0) << command;
      from = then == std::string::npos ? then : then + 7;
    }
    const Ran done = Each(out);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.handed, c.handed);
    for (const std::string& f : {file, one, out, dir + "said"}) std::remove(f.c_str());
  }
}

// The same packets in either form give the same run, to the time told of a
// damaged packet.
TEST(Capture, BothFormsOfACaptureSayTheSame) {
  const std::vector<uint8_t> whole = UpperPdu("s1ap", {9}), long40 = UpperPdu("s1ap", {1, 2, 3, 4});
  struct Case {
    const char* what;
    std::string classic, pcapng;
  };
  // The times are chosen to agree. A classic record at 1 second matches the builder's default
  // stamp of 1000000 microseconds, and with resolution 9 the stamp 1700000001000000005 is
  // 1700000001 seconds and 5 nanoseconds. The 16 octets of `long40` exceed the limit of 14 in both
  // forms, so both have a damaged packet whose time can be compared.
  const std::vector<Case> cases = {
      {"packets longer than the file keeps",
       ClassicFile(false, 0xA1B2C3D4, 4, 14, 252,
                   {{1, 0, long40}, {1, 0, whole}, {1, 0, long40}, {1, 0, whole}}),
       Pcapng()
           .Section()
           .Interface(252, 14)
           .Packet(long40)
           .Packet(whole)
           .Packet(long40)
           .Packet(whole)
           .bytes},
      {"nanoseconds, the other byte order",
       ClassicFile(true, 0xA1B23C4D, 4, 14, 252,
                   {{1700000000, 123456789, whole}, {1700000001, 5, long40}}),
       Pcapng()
           .Section(true)
           .Interface(252, 14, 9)
           .Packet(whole, 0, 1700000000123456789u)
           .Packet(long40, 0, 1700000001000000005u)
           .bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ran r[2];
    for (int form = 0; form < 2; ++form) {
      const std::string path = TempPath(form == 0 ? "form.pcap" : "form.pcapng");
      WriteAll(path, form == 0 ? c.classic : c.pcapng);
      r[form] = Each(path);
      std::remove(path.c_str());
      // The two files have different names, so each path is replaced by the same word before the
      // texts are compared.
      for (size_t at; (at = r[form].err.find(path)) != std::string::npos;)
        r[form].err.replace(at, path.size(), "FILE");
    }
    EXPECT_EQ(r[0].status, r[1].status);
    EXPECT_EQ(r[0].handed, r[1].handed);
    EXPECT_EQ(r[0].damaged, r[1].damaged);
    EXPECT_EQ(r[0].why, r[1].why);
    EXPECT_EQ(r[0].times, r[1].times);
    EXPECT_EQ(r[0].err, r[1].err);
  }
}

// Time stamps count in their interface's units (microseconds unless it
// says otherwise, a power of ten or of two), from its offset; every kind of
// packet block is read, and blocks of no packet are passed over.
TEST(Capture, PcapngPacketsOfEveryBlockKindAndTimeResolution) {
  const std::string path = TempPath("kinds.pcapng");
  const std::vector<uint8_t> a = {1, 2, 3}, b = {4, 5, 6, 7, 8};
  struct Case {
    const char* what;
    bool bigEndian;
    uint8_t resolution;
    int64_t offset;
    uint64_t stamp;
    const char* time;
  };
  // The offset is added after the stamp is divided: 2500 milliseconds and 100 seconds give 102.5,
  // and 3 seconds with an offset of -10 give -7. The top bit of the resolution selects powers of
  // two, so with 0x80 | 10 the stamp 5 * 1024 + 256 is 5 and 256/1024 seconds. Tenths of a
  // nanosecond lose their last digit, and that stamp is too large for a signed 64-bit number.
  const Case cases[] = {
      {"microseconds", false, 0, 0, 1700000000000001u, "1700000000.000001000"},
      {"nanoseconds", true, 9, 0, 1700000000123456789u, "1700000000.123456789"},
      {"milliseconds from an offset", false, 3, 100, 2500, "102.500000000"},
      {"a negative offset", true, 0, -10, 3000000, "-7.000000000"},
      {"a 1024th of a second", false, 0x80 | 10, 0, 5 * 1024 + 256, "5.250000000"},
      {"tenths of a nanosecond", false, 10, 0, 17000000001234567891u, "1700000000.123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pcapng f;
    f.Section(c.bigEndian).Block(4, std::string(8, '\0'));  // names, before the interface
    f.Interface(252, 0, c.resolution, c.offset)
        .Packet(a, 0, c.stamp)
        .Block(5, std::string(12, '\0'))  // statistics
        .OldPacket(b, c.stamp)
        .SimplePacket(a);
    WriteAll(path, f.bytes);
    capture::Reader r;
    std::string error;
    ASSERT_TRUE(r.Open(path.c_str(), &error)) << error;
    EXPECT_EQ(r.LinkType(), 252);
    capture::Packet p;
    // A simple packet block has no time stamp: its interface's offset alone.
    const std::string simple = std::to_string(c.offset) + ".000000000";
    // The packets in file order: enhanced, obsolete, simple. Their 3 and 5 octets are not
    // multiples of four, so the comparison also shows that padding is not handed over.
    for (const auto& [octets, time] :
         {std::pair{a, std::string(c.time)}, {b, std::string(c.time)}, {a, simple}}) {
      ASSERT_EQ(r.Next(p, &error), 1) << error;
      EXPECT_TRUE(p.damage.empty()) << p.damage;
      EXPECT_EQ(capture::Time(p), time);
      EXPECT_EQ(std::vector<uint8_t>(p.data, p.data + p.length), octets);
    }
    // The name and statistics blocks did not count as packets: after three packets comes the end.
    EXPECT_EQ(r.Next(p, &error), 0);
  }
  std::remove(path.c_str());
}

TEST(Capture, APcapngFileWithoutAnInterfaceFirstIsRefusedSayingWhy) {
  const std::string path = TempPath("refused.pcapng");
  const std::string section = Pcapng().Section().bytes;
  std::string version2 = Pcapng().Section().Interface(252).bytes;
  // Offset 12 follows the block type, the block length and the byte-order magic, four octets each.
  // It is the low octet of the major version, so the file now says 2.0.
  version2[12] = 2;
  struct Case {
    const char* what;
    std::string file;
    const char* said;
  } cases[] = {
      {"a section alone", section, "no interface is described before the end of the capture"},
      {"a packet first", Pcapng().Section().Packet({1}).Interface(252).bytes,
       "a packet before any interface is described"},
      {"another version", version2, "unsupported pcapng savefile version 2.0"},
      {"cut inside its first block", section.substr(0, 20),
       "truncated pcapng dump file; tried to read 20 bytes, only got 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(path, c.file);
    capture::Reader r;
    std::string error;
    // Open itself has to fail: the link type is known only once an interface has been read.
    EXPECT_FALSE(r.Open(path.c_str(), &error));
    // The reader's error does not contain the path; the runs through EachPacket show it put in
    // front.
    EXPECT_EQ(error, c.said);
  }
  std::remove(path.c_str());
}

TEST(Capture, AMissingCaptureIsNamedOnce) {
  const std::string path = TempPath("missing.pcap");
  const Ran r = Each(path);
  EXPECT_EQ(r.status, 1);
  // The whole error text is compared, so the path appears once and no totals follow a file that
  // could not be opened.
  EXPECT_EQ(r.err, "tool: " + path + ": No such file or directory\n");
}

}  // namespace

TEST(Capture, TimeIsSecondsAndNineDigitsOfNanoseconds) {
  struct Case {
    int64_t seconds;
    uint32_t nanos;
    const char* text;
  };
  // Seconds and nanoseconds are printed side by side without being combined: -1 and 999999999 give
  // "-1.999999999", not the sum of the two. Nine digits are a minimum, filled with zeros on the
  // left, so a value of ten digits is printed in full. INT64_MIN is here because its sign cannot
  // be removed by negating it in 64 bits.
  const Case cases[] = {
      {0, 0, "0.000000000"},
      {1700000000, 5, "1700000000.000000005"},
      {-1, 999999999, "-1.999999999"},
      {INT64_MIN, 10, "-9223372036854775808.000000010"},
      {INT64_MAX, 123456789, "9223372036854775807.123456789"},
      {5, 1000000000, "5.1000000000"},  // a damaged file's value, as it stands
  };
  for (const Case& c : cases) {
    capture::Packet p;
    p.seconds = c.seconds;
    p.nanos = c.nanos;
    EXPECT_EQ(capture::Time(p), c.text) << c.seconds << " " << c.nanos;
  }
}
