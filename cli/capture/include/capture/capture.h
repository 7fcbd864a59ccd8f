#pragma once

// Capture files as input of the decoding tools: a classic pcap file or a
// pcapng file (or standard input holding one) is read here, anything else
// (an older classic version, another format) through libpcap. A packet is
// taken apart down to the message a decoder reads, named by the dissector
// name tshark gives it ("lte-rrc.dl.dcch", "s1ap", "nas-eps", ...;
// capture/pdu_names.h says which ASN.1 type each stands for):
//   - the exported-PDU link type (252): the dissector name tag;
//   - GSMTAP over UDP port 4729 (Ethernet, Linux cooked, raw IP and
//     loopback link types): UMTS RRC, LTE RRC and the GSM common control
//     channels; LTE NAS is named "nas-eps", which no tool decodes, so its
//     packets are skipped by that name;
//   - the user link types (147-162): whatever the command line names.
// Every read is bounded by the captured length.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

struct Packet {
  uint64_t number = 0;  // from 1, as tshark counts
  int64_t seconds = 0;  // time stamp
  uint32_t nanos = 0;
  const uint8_t* data = nullptr;  // captured octets; valid until the next Next()
  size_t length = 0;
  // Why the packet is damaged, its record read past (valid until the next
  // Next()); empty for a whole one.
  std::string_view damage;
  // false: the capture broke before the packet's time stamp could be read.
  bool timed = true;
};

class Reader {
 public:
  Reader() = default;
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Opens a capture ("-": standard input); false with *error set when it
  // cannot be read as one.
  bool Open(const char* path, std::string* error);
  int LinkType() const { return linkType_; }
  // 1: a packet (a damaged one says so in Packet::damage: a pcapng packet
  // block read whole but past sense is one); 0: the end; -1:
  // the capture cannot be read on from this packet, cut short or its record
  // past sense (the packet has its number and its damage, *error says the
  // same with the number); -2: the capture holds what the tools do not read
  // (*error says what and what to do), a problem of the file, no packet's.
  int Next(Packet& p, std::string* error);

 private:
  struct Feed;
  // A pcapng interface: what it keeps of a packet at most, how its time
  // stamps count.
  struct Interface {
    int linkType = 0;
    uint32_t snapLength = 0;
    uint64_t units = 1000000;  // of its time stamps in a second
    int64_t offset = 0;        // seconds added to its time stamps
  };
  // The packet at which the capture broke, and why; -1.
  int Broke(Packet& p, std::string_view why, std::string* error);
  // Takes a classic file's header; false when it is none we read.
  bool TakeClassicHeader(const uint8_t* header);
  int NextClassic(Packet& p, std::string* error);
  // The unread octets of the file, at least n of them (fewer at its end);
  // nullptr when it cannot be read.
  const uint8_t* Have(size_t n, size_t* got);
  // pcapng: reads on to the first interface; false with *error set when the
  // file cannot be read as one.
  bool OpenPcapng(std::string* error);
  int NextPcapng(Packet& p, std::string* error);
  // The next block whole at *block: 1; 0 at the end; -1 when the file cannot
  // be read on, -2 when it holds what the tools do not read (*why says it).
  int NextBlock(const uint8_t** block, uint32_t* type, uint32_t* length, std::string* why);
  // A section header or an interface description: 1 taken; -1, -2 as for
  // NextBlock.
  int TakeSection(const uint8_t* block, uint32_t length, std::string* why);
  int TakeInterface(const uint8_t* block, uint32_t length, std::string* why);
  // On an interface of another link type: every interface of the file's
  // link type as the tail of a display filter ("== 0", "in {0, 2}"), read
  // on to the end of the file; empty when no filter is sure to keep all
  // their packets (more than one section, or damage before the end).
  std::string InterfacesOfTheLinkType();
  // A packet's block, whole: 1, damaged when it makes no sense; -1 when the
  // capture cannot be trusted on from it.
  int TakePacket(uint32_t type, const uint8_t* block, uint32_t length, Packet& p,
                 std::string* error);
  uint32_t Word(const uint8_t* at) const;
  uint16_t Half(const uint8_t* at) const;

  void* pcap_ = nullptr;  // libpcap's reader of what is read elsewhere
  int linkType_ = -1;
  uint64_t count_ = 0;
  // A classic or pcapng file, read here.
  std::FILE* file_ = nullptr;
  bool ownsFile_ = false;              // standard input stays open
  bool pcapng_ = false;                // not classic
  bool swapped_ = false;               // written in the other byte order
  bool nanoFile_ = false;              // classic: time stamps in nanoseconds, not microseconds
  uint32_t snapLength_ = 0;            // classic: what the file keeps of a packet at most
  unsigned sections_ = 0;              // pcapng: sections begun
  std::vector<Interface> interfaces_;  // pcapng: of the current section
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0, end_ = 0;  // the unread part of buffer_
  int readError_ = 0;
  bool cut_ = false;     // pcapng: a block was cut short by the file's end
  bool broken_ = false;  // Next() said -1 or -2
  std::string damage_;   // what Packet::damage shows
};

// The message in a packet, for a decoder.
struct Message {
  std::string_view dissector;  // tshark's name for what the octets hold; empty for a user link type
  const uint8_t* data = nullptr;
  size_t length = 0;
  int direction = -1;  // 0 mobile to network, 1 network to mobile, -1 not told
  // When Extract finds no message: true when the packet is damaged (cut
  // short, a length past its end, a link type the tools do not read), false
  // when it is whole and holds something else.
  bool damaged = false;
};

inline constexpr int kUpperPdu = 252;
inline bool IsUserLinkType(int lt) {
  return lt >= 147 && lt <= 162;
}

// Finds the message of a packet of the given link type; false when the
// packet holds none a decoder of ours reads: *why says what it held, or
// what is wrong with it when m.damaged.
bool Extract(int linkType, const uint8_t* data, size_t length, Message& m, std::string* why);

// "seconds.nnnnnnnnn" of the packet's time stamp.
std::string Time(const Packet& p);
// The same written at `out` (kTimeRoom bytes, NUL-terminated); its length.
inline constexpr size_t kTimeRoom = 48;
size_t TimeInto(const Packet& p, char* out);

// Counts of what a run took and skipped, printed at the end on standard error.
struct Totals {
  uint64_t packets = 0;
  uint64_t decoded = 0;
  uint64_t failed = 0;
  uint64_t skipped = 0;
};

// What a tool made of one packet's message.
enum class Outcome { kDecoded, kFailed, kSkipped };

// The run of a tool over a capture: every packet whose message Extract finds
// goes to `each`; a whole packet that holds something else is skipped. A
// damaged packet fails: "<tool>: <path>: packet N: <why>" on `err`, then
// `damaged` (given one) writes what a tool writes for it (`time` is null
// when the packet's time stamp could not be read), and the packets after it
// are read on; the packet at which the capture breaks off fails so too, and
// is the last. A capture holding what the tools do not read is said as the
// file's problem ("<tool>: <path>: <what, what to do>"), after the packets
// before it. The totals close `err`: the kinds skipped, as
// "<tool>: skipped: 2 gsm_a_dtap, 1 not UDP" (a dissector's name, or what
// the packet held), when any was, then "<tool>: N packets: D decoded, F
// failed, S skipped", after `out` is flushed (and after `beforeTotals`,
// given one, wrote out what a tool gathered). `userNeeds` names the option a
// user link type needs ("--mode"), nullptr when the tool has what it needs.
// Answers 0 when every message decoded, 1 when one failed or was damaged, or
// the capture cannot be opened or read on, 2 for a user link type without
// `userNeeds`.
using Damaged = std::function<void(const Packet&, const char* time, std::string_view why)>;
int EachPacket(const char* path, const char* tool, std::FILE* out, std::FILE* err,
               const char* userNeeds,
               const std::function<Outcome(int linkType, const Packet&, const Message&)>& each,
               const Damaged& damaged = {}, const std::function<void()>& beforeTotals = {});

}  // namespace capture
