#include "capture/capture.h"

#include <dlfcn.h>
#include <pcap/pcap.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cli/hex.h"
#include "cli/output.h"
#include "platform/std_streams.h"

namespace capture {

namespace {

// libpcap is bound when a capture is first opened, not at start: linked in,
// it and the libraries it pulls in (D-Bus, systemd, gcrypt, three
// compressors) took most of a decoding tool's start-up, and every batch run
// paid it whether or not it read a capture.
struct Pcap {
  decltype(&pcap_open_offline_with_tstamp_precision) open = nullptr;
  decltype(&pcap_fopen_offline_with_tstamp_precision) fopen = nullptr;
  decltype(&pcap_datalink) datalink = nullptr;
  decltype(&pcap_next_ex) next = nullptr;
  decltype(&pcap_geterr) geterr = nullptr;
  decltype(&pcap_close) close = nullptr;
  std::string error;  // why it could not be bound; empty when it was
};

template <typename F>
bool Bind(void* lib, const char* name, F& f, std::string& error) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  if (f == nullptr && error.empty()) error = std::string("libpcap has no ") + name;
  return f != nullptr;
}

const Pcap& Library() {
  static const Pcap lib = [] {
    Pcap l;
    void* h = nullptr;
    // The run-time package's name first; the development link as a fallback.
    for (const char* name : {"libpcap.so.0.8", "libpcap.so.1", "libpcap.so"})
      if ((h = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    if (h == nullptr) {
      const char* why = dlerror();
      l.error = std::string("cannot load libpcap: ") + (why ? why : "not found");
      return l;
    }
    if (!Bind(h, "pcap_open_offline_with_tstamp_precision", l.open, l.error) ||
        !Bind(h, "pcap_fopen_offline_with_tstamp_precision", l.fopen, l.error) ||
        !Bind(h, "pcap_datalink", l.datalink, l.error) ||
        !Bind(h, "pcap_next_ex", l.next, l.error) || !Bind(h, "pcap_geterr", l.geterr, l.error) ||
        !Bind(h, "pcap_close", l.close, l.error))
      l.open = nullptr;
    return l;
  }();
  return lib;
}

constexpr uint16_t kGsmtapPort = 4729;

uint16_t Be16(const uint8_t* p) {
  return uint16_t(p[0] << 8 | p[1]);
}

// GSMTAP version 2: the payload after the header, named by its type and
// sub-type; an empty name for one we do not decode.
std::string_view GsmtapName(uint8_t type, uint8_t sub) {
  static constexpr std::string_view kUmts[] = {
      "rrc.dl.dcch",   "rrc.ul.dcch",  "rrc.dl.ccch", "rrc.ul.ccch", "rrc.pcch", "", "",
      "rrc.bcch.fach", "rrc.bcch.bch",
  };
  static constexpr std::string_view kLte[] = {
      "lte-rrc.dl.ccch",  "lte-rrc.dl.dcch",     "lte-rrc.ul.ccch", "lte-rrc.ul.dcch",
      "lte-rrc.bcch.bch", "lte-rrc.bcch.dl.sch", "lte-rrc.pcch",    "lte-rrc.mcch",
  };
  switch (type) {
    case 0x01: {  // GSM Um: the common control channels carry an L2 pseudo length and L3
      const uint8_t ch = sub & 0x7F;
      if (sub & 0x80) return "";  // associated control channels: LAPDm frames
      if (ch == 1 || ch == 2 || ch == 4 || ch == 5) return "gsm_a_ccch";
      return "";
    }
    case 0x0C:
      return sub < std::size(kUmts) ? kUmts[sub] : "";
    case 0x0D:
      return sub < std::size(kLte) ? kLte[sub] : "";
    case 0x12:
      return "nas-eps";
    default:
      return "";
  }
}

// A packet that holds no message for us: false, with what it held or, when
// `damaged`, what is wrong with it.
bool None(Message& m, std::string* why, std::string_view what, bool damaged) {
  why->assign(what);
  m.damaged = damaged;
  return false;
}
bool DamagedPacket(Message& m, std::string* why, std::string_view what) {
  return None(m, why, what, true);
}
bool OtherPacket(Message& m, std::string* why, std::string_view what) {
  return None(m, why, what, false);
}

bool Gsmtap(const uint8_t* d, size_t n, Message& m, std::string* why) {
  if (n < 16) return DamagedPacket(m, why, "GSMTAP header cut short");
  if (d[0] != 2) return OtherPacket(m, why, "GSMTAP version " + std::to_string(d[0]));
  const size_t header = size_t(d[1]) * 4;
  if (header < 16 || header > n)
    return DamagedPacket(m, why, "GSMTAP header length past the packet");
  const std::string_view name = GsmtapName(d[2], d[12]);
  if (name.empty()) {
    char t[80];
    std::snprintf(t, sizeof t, "GSMTAP type %u sub-type %u", d[2], d[12]);
    return OtherPacket(m, why, t);
  }
  m.dissector = name;
  m.direction = (Be16(d + 4) & 0x4000) != 0 ? 0 : 1;  // the ARFCN's uplink flag
  m.data = d + header;
  m.length = n - header;
  return true;
}

// IPv4 or IPv6, then UDP to or from the GSMTAP port. `said`: the link
// layer says the packet is IP, so that any other version is damage.
bool Ip(const uint8_t* d, size_t n, Message& m, std::string* why, bool said = true) {
  if (n < 1) return DamagedPacket(m, why, "empty IP packet");
  size_t off = 0;
  uint8_t proto = 0;
  if ((d[0] >> 4) == 4) {
    if (n < 20 || size_t(d[0] & 15) * 4 < 20 || size_t(d[0] & 15) * 4 > n)
      return DamagedPacket(m, why, "IPv4 header cut short");
    // Fragments are not put together again.
    if ((Be16(d + 6) & 0x3FFF) != 0) return OtherPacket(m, why, "IPv4 fragment");
    off = size_t(d[0] & 15) * 4;
    const size_t total = Be16(d + 2);
    if (total >= off && total < n) n = total;  // Ethernet padding
    proto = d[9];
  } else if ((d[0] >> 4) == 6) {
    if (n < 40) return DamagedPacket(m, why, "IPv6 header cut short");
    proto = d[6];
    off = 40;
    const size_t total = 40 + size_t(Be16(d + 4));
    if (total < n) n = total;
  } else if (said) {
    return DamagedPacket(m, why, "IP version " + std::to_string(d[0] >> 4));
  } else {
    return OtherPacket(m, why, "not IP");
  }
  if (proto != 17) return OtherPacket(m, why, "not UDP");
  if (n - off < 8) return DamagedPacket(m, why, "UDP header cut short");
  const uint8_t* u = d + off;
  if (Be16(u) != kGsmtapPort && Be16(u + 2) != kGsmtapPort)
    return OtherPacket(m, why, "UDP not of the GSMTAP port");
  size_t len = Be16(u + 4);
  if (len < 8 || len > n - off) len = n - off;
  return Gsmtap(u + 8, len - 8, m, why);
}

bool EtherType(uint16_t type, const uint8_t* d, size_t n, Message& m, std::string* why) {
  while (type == 0x8100 || type == 0x88A8) {  // VLAN tags
    if (n < 4) return DamagedPacket(m, why, "VLAN tag cut short");
    type = Be16(d + 2);
    d += 4;
    n -= 4;
  }
  if (type != 0x0800 && type != 0x86DD) return OtherPacket(m, why, "not IP");
  return Ip(d, n, m, why);
}

// Exported PDU: tags (type, length, value; big-endian), ended by tag 0.
bool UpperPdu(const uint8_t* d, size_t n, Message& m, std::string* why) {
  size_t off = 0;
  std::string_view name;
  for (;;) {
    if (n - off < 4) return DamagedPacket(m, why, "exported PDU tags cut short");
    const uint16_t tag = Be16(d + off), len = Be16(d + off + 2);
    off += 4;
    if (tag == 0) break;
    if (len > n - off) return DamagedPacket(m, why, "exported PDU tag past the packet");
    if (tag == 35 && len == 4) m.direction = d[off + 3] != 0 ? 1 : 0;  // P2P direction
    if (tag == 12) {  // the dissector's name (may be padded with NULs)
      name = std::string_view(reinterpret_cast<const char*>(d + off), len);
      const size_t nul = name.find('\0');
      if (nul != std::string_view::npos) name = name.substr(0, nul);
    }
    off += len;
  }
  // Named by a protocol or a heuristic's name instead: none of ours.
  if (name.empty()) return OtherPacket(m, why, "exported PDU without a dissector name");
  m.dissector = name;
  m.data = d + off;
  m.length = n - off;
  return true;
}

}  // namespace

Reader::~Reader() {
  if (pcap_ != nullptr) Library().close(static_cast<pcap_t*>(pcap_));
  if (file_ != nullptr && ownsFile_) std::fclose(file_);
}

namespace {

// A classic pcap file: a 24-octet header, then each packet behind a 16-octet
// record header (seconds, micro- or nanoseconds, captured and original
// length), every field in the byte order of the magic number.
constexpr size_t kFileHeader = 24;
constexpr size_t kRecordHeader = 16;
constexpr uint32_t kMagicMicro = 0xA1B2C3D4;
constexpr uint32_t kMagicNano = 0xA1B23C4D;
// The largest packet libpcap reads from a file of most link types; a longer
// one marks a damaged file.
constexpr uint32_t kMaxCaptured = 262144;
// Read a block at a time: packets are small, and a call per packet into the
// C library's stream was a tenth of a capture run's time.
constexpr size_t kReadBlock = 1 << 18;

// A pcapng file: blocks of a type, a length (a multiple of four, at least
// twelve) and the length again at their end, in the byte order of the
// section header they follow, whose byte-order magic tells it.
constexpr uint32_t kSection = 0x0A0D0D0A;  // the same in either order
constexpr uint32_t kOrderMagic = 0x1A2B3C4D;
constexpr uint32_t kInterface = 1, kOldPacket = 2, kSimplePacket = 3, kEnhancedPacket = 6;
// A longer block is past sense: no packet needs one.
constexpr uint32_t kMaxBlock = 16u << 20;

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// The name editcap gives a link type the tools read, for the advice on a
// pcapng file that mixes link types; null for one without.
const char* EncapsulationName(int linkType) {
  static const char* const kUser[] = {"user0",  "user1",  "user2",  "user3", "user4",  "user5",
                                      "user6",  "user7",  "user8",  "user9", "user10", "user11",
                                      "user12", "user13", "user14", "user15"};
  if (IsUserLinkType(linkType)) return kUser[linkType - 147];
  switch (linkType) {
    case kUpperPdu:
      return "wireshark-upper-pdu";
    case 1:
      return "ether";
    case 113:
      return "linux-sll";
    case 276:
      return "linux-sll2";
    case 0:
      return "null";
    case 108:
      return "loop";
    case 12:
    case 14:
    case 101:
      return "rawip";
    case 228:
      return "rawip4";
    case 229:
      return "rawip6";
    default:
      return nullptr;
  }
}

}  // namespace

// A capture that starts with a classic header of version 2.4 is read here:
// loading libpcap, with the libraries it pulls in (D-Bus, systemd, gcrypt,
// three compressors), cost a short run more than decoding a thousand
// messages, and libpcap cuts a packet longer than the file's snapshot length
// short without a word. So is a pcapng file: libpcap, reading it through a
// stream of ours that followed its blocks (to tell where and why it
// stopped), took ten times as long as a classic file of the same packets.
// Anything else (another version, another format) goes to libpcap, whose
// word on it stands.
bool Reader::TakeClassicHeader(const uint8_t* h) {
  const uint32_t magic = Le32(h);
  const bool swapped = magic == Swap32(kMagicMicro) || magic == Swap32(kMagicNano);
  const uint32_t m = swapped ? Swap32(magic) : magic;
  auto field16 = [&](size_t at) {
    const uint16_t v = uint16_t(h[at] | h[at + 1] << 8);
    return swapped ? uint16_t(v >> 8 | v << 8) : v;
  };
  auto field32 = [&](size_t at) { return swapped ? Swap32(Le32(h + at)) : Le32(h + at); };
  const uint32_t snapLength = field32(16), linkField = field32(20);
  // Version 2.4 only (older ones may have the two lengths of a record the
  // other way round), and no reserved bits set in the link type.
  if ((m != kMagicMicro && m != kMagicNano) || field16(4) != 2 || field16(6) != 4 ||
      (linkField & 0x03FF0000) != 0)
    return false;
  swapped_ = swapped;
  nanoFile_ = m == kMagicNano;
  linkType_ = int(linkField & 0xFFFF);  // the upper bits tell of frame check sequences
  snapLength_ = snapLength == 0 || snapLength > kMaxCaptured ? kMaxCaptured : snapLength;
  return true;
}

// What libpcap reads of a capture in another format: the octets already
// read of it (standard input's can only be read once), then the rest.
struct Reader::Feed {
  std::vector<uint8_t> ahead;
  size_t at = 0;
  std::FILE* rest = nullptr;
  bool ownsRest = false;  // standard input stays open

  static ssize_t Read(void* cookie, char* to, size_t n) {
    auto* f = static_cast<Feed*>(cookie);
    if (f->at < f->ahead.size()) {
      const size_t k = std::min(n, f->ahead.size() - f->at);
      std::memcpy(to, f->ahead.data() + f->at, k);
      f->at += k;
      return ssize_t(k);
    }
    const size_t k = std::fread(to, 1, n, f->rest);
    if (k == 0 && std::ferror(f->rest)) return -1;
    return ssize_t(k);
  }
  static int Close(void* cookie) {
    auto* f = static_cast<Feed*>(cookie);
    if (f->ownsRest) std::fclose(f->rest);
    delete f;
    return 0;
  }
};

bool Reader::Open(const char* path, std::string* error) {
  const bool standardInput = std::strcmp(path, "-") == 0;
  // Said here, not by libpcap: it would read a closed standard input (opened
  // onto /dev/null at start) as a capture cut short, and it puts the path in
  // front of the reason, which the caller names already.
  if (standardInput && (platform::ClosedStandardStreams() & 1) != 0) {
    *error = std::strerror(EBADF);
    return false;
  }
  std::FILE* f = stdin;
  if (!standardInput) {
    struct stat st;
    if (stat(path, &st) != 0 || (f = std::fopen(path, "rb")) == nullptr) {
      *error = std::strerror(errno);
      return false;
    }
    // Read in large blocks, as standard input is.
    if (S_ISREG(st.st_mode)) std::setvbuf(f, nullptr, _IOFBF, kReadBlock);
  }
  auto fail = [&](std::string why) {
    if (f != stdin) std::fclose(f);
    *error = std::move(why);
    return false;
  };
  uint8_t head[kFileHeader];
  errno = 0;
  const size_t headSize = std::fread(head, 1, sizeof head, f);
  if (headSize < sizeof head && std::ferror(f))
    return fail(std::strerror(errno != 0 ? errno : EIO));
  if (headSize == sizeof head && TakeClassicHeader(head)) {
    file_ = f;
    ownsFile_ = f != stdin;
    return true;
  }
  if (headSize >= 12 && Le32(head) == kSection &&
      (Le32(head + 8) == kOrderMagic || Le32(head + 8) == Swap32(kOrderMagic))) {
    file_ = f;
    ownsFile_ = f != stdin;
    pcapng_ = true;
    buffer_.assign(head, head + headSize);
    end_ = headSize;
    if (OpenPcapng(error)) return true;
    if (ownsFile_) std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  // libpcap reads no compressed capture and calls it an unknown format.
  if (headSize >= 2 && head[0] == 0x1F && head[1] == 0x8B)
    return fail("compressed (gzip): decompress it first (gunzip)");
  const Pcap& lib = Library();
  if (lib.open == nullptr) return fail(lib.error);
  auto* feed = new Feed;
  feed->ahead.assign(head, head + headSize);
  feed->rest = f;
  feed->ownsRest = f != stdin;
  cookie_io_functions_t io{};
  io.read = Feed::Read;
  io.close = Feed::Close;
  std::FILE* stream = fopencookie(feed, "rb", io);
  if (stream == nullptr) {
    delete feed;
    return fail(std::strerror(errno != 0 ? errno : ENOMEM));
  }
  std::setvbuf(stream, nullptr, _IOFBF, kReadBlock);
  char err[PCAP_ERRBUF_SIZE] = "";
  pcap_t* p = lib.fopen(stream, PCAP_TSTAMP_PRECISION_NANO, err);
  if (p == nullptr) {
    std::fclose(stream);  // libpcap keeps only a stream it took; this closes the file too
    const std::string_view said = err;
    const std::string prefix = std::string(path) + ": ";
    *error = said.empty()               ? "cannot read it as a capture"
             : said.starts_with(prefix) ? std::string(said.substr(prefix.size()))
                                        : std::string(said);
    return false;
  }
  pcap_ = p;
  linkType_ = lib.datalink(p);
  return true;
}

const uint8_t* Reader::Have(size_t n, size_t* got) {
  if (end_ - begin_ < n) {
    // Keep the unread part, then fill up to a block beyond what is needed.
    if (begin_ != 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (buffer_.size() < n + kReadBlock) buffer_.resize(n + kReadBlock);
    while (end_ < n && readError_ == 0) {
      const size_t r = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
      end_ += r;
      if (r == 0) {
        if (std::ferror(file_)) readError_ = errno != 0 ? errno : EIO;
        break;
      }
    }
  }
  *got = end_ - begin_;
  if (readError_ != 0 && *got < n) return nullptr;
  return buffer_.data() + begin_;
}

int Reader::NextClassic(Packet& out, std::string* error) {
  out = Packet{};
  out.timed = false;
  auto broke = [&](const std::string& why) { return Broke(out, why, error); };
  size_t got = 0;
  const uint8_t* h = Have(kRecordHeader, &got);
  if (h == nullptr) return broke(std::strerror(readError_));
  if (got == 0) return 0;  // the end
  if (got < kRecordHeader)
    return broke("truncated dump file; tried to read " + std::to_string(kRecordHeader) +
                 " header bytes, only got " + std::to_string(got));
  auto field = [&](size_t at) { return swapped_ ? Swap32(Le32(h + at)) : Le32(h + at); };
  const uint32_t seconds = field(0), fraction = field(4), captured = field(8);
  out.seconds = int64_t(seconds);
  out.nanos = nanoFile_ ? fraction : fraction * 1000u;  // wraps as libpcap's does
  out.timed = true;
  // A packet longer than any of the link type is damage past which nothing
  // can be trusted, as libpcap takes it; one longer than the file's
  // snapshot length cannot have been captured so (libpcap cuts it short
  // without a word, though it calls a pcapng file's damage): it keeps that
  // much, named damaged, as a pcapng file's is, and the records after it
  // are read on.
  if (captured > kMaxCaptured)
    return broke("invalid packet capture length " + std::to_string(captured) +
                 (captured > snapLength_
                      ? ", bigger than snaplen of " + std::to_string(snapLength_)
                      : ", bigger than maximum of " + std::to_string(kMaxCaptured)));
  begin_ += kRecordHeader;
  const uint8_t* d = Have(captured, &got);
  if (d == nullptr) return broke(std::strerror(readError_));
  if (got < captured)
    return broke("truncated dump file; tried to read " + std::to_string(captured) +
                 " captured bytes, only got " + std::to_string(got));
  begin_ += captured;
  out.number = ++count_;
  out.data = d;
  out.length = captured < snapLength_ ? captured : snapLength_;
  out.damage = {};
  if (captured > snapLength_) {
    damage_ = "invalid packet capture length " + std::to_string(captured) +
              ", bigger than snaplen of " + std::to_string(snapLength_);
    out.damage = damage_;
  }
  return 1;
}

uint32_t Reader::Word(const uint8_t* at) const {
  return swapped_ ? Swap32(Le32(at)) : Le32(at);
}
uint16_t Reader::Half(const uint8_t* at) const {
  return swapped_ ? uint16_t(at[0] << 8 | at[1]) : uint16_t(at[1] << 8 | at[0]);
}

// The file's first section, and the blocks after it up to its first
// interface, whose link type is the file's.
bool Reader::OpenPcapng(std::string* error) {
  for (;;) {
    const uint8_t* b = nullptr;
    uint32_t type = 0, length = 0;
    int r = NextBlock(&b, &type, &length, error);
    if (r == 0) *error = "no interface is described before the end of the capture";
    if (r <= 0) return false;
    if (type == kInterface) return TakeInterface(b, length, error) == 1;
    if (type == kOldPacket || type == kSimplePacket || type == kEnhancedPacket) {
      *error = "a packet before any interface is described";
      return false;
    }
    if (type == kSection && TakeSection(b, length, error) != 1) return false;
  }
}

int Reader::NextBlock(const uint8_t** block, uint32_t* type, uint32_t* length, std::string* why) {
  auto truncated = [&](size_t wanted, size_t got) {
    cut_ = true;
    *why = "truncated pcapng dump file; tried to read " + std::to_string(wanted) +
           " bytes, only got " + std::to_string(got);
    return -1;
  };
  auto unreadable = [&] {
    *why = std::strerror(readError_);
    return -1;
  };
  size_t got = 0;
  const uint8_t* h = Have(8, &got);
  if (h == nullptr) return unreadable();
  if (got == 0) return 0;
  if (got < 8) return truncated(8, got);
  if (Le32(h) == kSection) {
    // Its byte order, told after its length, is that of the length too.
    if ((h = Have(12, &got)) == nullptr) return unreadable();
    if (got < 12) return truncated(4, got - 8);
    const uint32_t magic = Le32(h + 8);
    if (magic != kOrderMagic && magic != Swap32(kOrderMagic)) {
      *why = "a section header of no byte order";
      return -1;
    }
    const bool swapped = magic != kOrderMagic;
    if (sections_ != 0 && swapped != swapped_) {
      *why =
          "a second section in the other byte order, which the tools do not read: write it "
          "again as one section (tshark -r FILE -w OUT)";
      return -2;
    }
    swapped_ = swapped;
  }
  const uint32_t n = Word(h + 4);
  if (n < 12 || n % 4 != 0) {
    *why = "block in pcapng dump file has a length of " + std::to_string(n) +
           (n < 12 ? " < 12" : " that is not a multiple of 4");
    return -1;
  }
  if (n > kMaxBlock) {
    *why = "pcapng block size " + std::to_string(n) + " > maximum " + std::to_string(kMaxBlock);
    return -1;
  }
  if ((h = Have(n, &got)) == nullptr) return unreadable();
  if (got < n) return truncated(n - 8, got - 8);
  begin_ += n;
  *block = h;
  *type = Word(h);
  *length = n;
  return 1;
}

int Reader::TakeSection(const uint8_t* b, uint32_t length, std::string* why) {
  if (length < 28) {
    *why = "a section header block of " + std::to_string(length) + " bytes";
    return -1;
  }
  const unsigned major = Half(b + 12), minor = Half(b + 14);
  if (major != 1 || (minor != 0 && minor != 2)) {
    *why = "unsupported pcapng savefile version " + std::to_string(major) + "." +
           std::to_string(minor);
    return -1;
  }
  ++sections_;
  interfaces_.clear();  // numbered anew in each section
  return 1;
}

int Reader::TakeInterface(const uint8_t* b, uint32_t length, std::string* why) {
  if (length < 20) {
    *why = "an interface description block of " + std::to_string(length) + " bytes";
    return -1;
  }
  Interface i;
  i.linkType = Half(b + 8);
  i.snapLength = Word(b + 12);
  if (i.snapLength == 0 || i.snapLength > kMaxCaptured) i.snapLength = kMaxCaptured;
  // Options: a code, a length and the value padded to four octets, up to
  // the end of options (code 0) or of the block.
  for (size_t at = 16, end = length - 4; at + 4 <= end;) {
    const unsigned code = Half(b + at), size = Half(b + at + 2);
    if (code == 0) break;
    if (size > end - at - 4) {
      *why = "an interface description's option past its block";
      return -1;
    }
    const uint8_t* v = b + at + 4;
    if (code == 9 && size == 1) {  // time stamp resolution: 10^-n, or 2^-n with the top bit
      const unsigned n = v[0] & 0x7F;
      if ((v[0] & 0x80) != 0 ? n > 63 : n > 19) {
        *why = "an interface's time resolution past what we count";
        return -1;
      }
      i.units = 1;
      for (unsigned k = 0; k < n; ++k) i.units *= (v[0] & 0x80) != 0 ? 2 : 10;
    } else if (code == 14 && size == 8) {  // seconds added to every time stamp
      const uint64_t first = Word(v), second = Word(v + 4);
      i.offset = int64_t(swapped_ ? first << 32 | second : second << 32 | first);
    }
    at += 4 + (size + 3u) / 4 * 4;
  }
  if (linkType_ < 0) linkType_ = i.linkType;
  if (i.linkType != linkType_) {
    *why = "interfaces of different link types";
    const std::string ids =
        EncapsulationName(linkType_) == nullptr ? std::string() : InterfacesOfTheLinkType();
    if (ids.empty()) {
      *why +=
          ", which the tools do not read: give them the packets of one interface, in a "
          "classic capture";
      return -2;
    }
    // tshark keeps every interface in a pcapng file and writes no classic
    // one from it: editcap, told the link type, does.
    *why +=
        ", which the tools do not read: give them the packets of one link type in a "
        "classic capture (tshark -r FILE -Y \"frame.interface_id " +
        ids + "\" -w ONE.pcapng, then editcap -F pcap -T " + EncapsulationName(linkType_) +
        " ONE.pcapng OUT.pcap)";
    return -2;
  }
  interfaces_.push_back(i);
  return 1;
}

std::string Reader::InterfacesOfTheLinkType() {
  // tshark numbers interfaces across sections its own way.
  if (sections_ != 1) return {};
  std::vector<size_t> ids;
  for (size_t k = 0; k < interfaces_.size(); ++k)
    if (interfaces_[k].linkType == linkType_) ids.push_back(k);
  // Interfaces of the link type may be described after the one refused
  // (numbered interfaces_.size()), even after packets: a filter naming only
  // those met so far would drop their packets without a word.
  for (size_t next = interfaces_.size() + 1;;) {
    const uint8_t* b = nullptr;
    uint32_t type = 0, length = 0;
    std::string ignored;
    const int r = NextBlock(&b, &type, &length, &ignored);
    // A file cut short holds no interface past its cut for tshark either.
    if (r == 0 || (r == -1 && cut_)) break;
    if (r < 0 || type == kSection) return {};
    if (type != kInterface) continue;
    if (length < 20) return {};
    if (Half(b + 8) == linkType_) ids.push_back(next);
    ++next;
  }
  if (ids.size() == 1) return "== " + std::to_string(ids[0]);
  std::string list = "in {";
  for (size_t k = 0; k < ids.size(); ++k) list += (k != 0 ? ", " : "") + std::to_string(ids[k]);
  return list + "}";
}

int Reader::TakePacket(uint32_t type, const uint8_t* b, uint32_t length, Packet& out,
                       std::string* error) {
  out.number = ++count_;
  out.timed = false;
  auto damaged = [&](std::string why) {
    damage_ = std::move(why);
    out.damage = damage_;
    return 1;
  };
  // Interface, time stamp (64 bits, high word first), captured and original
  // length, then the octets; a simple packet block has only the original
  // length, of the first interface, and no time stamp.
  const bool simple = type == kSimplePacket;
  const size_t fields = simple ? 4 : 20;
  if (length < 12 + fields)
    return damaged("a packet block of " + std::to_string(length) + " bytes");
  const uint8_t* f = b + 8;
  const size_t room = length - 12 - fields;
  const uint32_t interface = simple ? 0 : type == kOldPacket ? Half(f) : Word(f);
  if (interface >= interfaces_.size())
    return damaged("a packet of interface " + std::to_string(interface) +
                   ", which no interface description before it describes");
  const Interface& i = interfaces_[interface];
  uint32_t captured = 0;
  if (simple) {
    captured = std::min(Word(f), i.snapLength);
    out.seconds = i.offset;  // no time stamp: its interface's offset alone
  } else {
    captured = Word(f + 12);
    const uint64_t stamp = uint64_t(Word(f + 4)) << 32 | Word(f + 8);
    // Divided by constants where the units are the usual ones: a division
    // by a number only known at run time took a third of a packet's time.
    uint64_t seconds = 0, fraction = 0;
    if (i.units == 1000000u) {
      seconds = stamp / 1000000u;
      fraction = stamp % 1000000u * 1000u;
    } else if (i.units == 1000000000u) {
      seconds = stamp / 1000000000u;
      fraction = stamp % 1000000000u;
    } else {
      seconds = stamp / i.units;
      fraction = uint64_t(static_cast<unsigned __int128>(stamp % i.units) * 1000000000u / i.units);
    }
    out.seconds = int64_t(seconds + uint64_t(i.offset));  // wraps as it may
    out.nanos = uint32_t(fraction);
  }
  out.timed = true;
  // As in a classic file: a packet longer than any of the link type ends
  // what can be trusted, one longer than its interface keeps is damaged.
  if (captured > kMaxCaptured) {
    --count_;  // counted again as the packet where it broke
    return Broke(out,
                 "invalid packet capture length " + std::to_string(captured) +
                     ", bigger than snaplen of " + std::to_string(i.snapLength),
                 error);
  }
  if (captured > room)
    return damaged("captured length " + std::to_string(captured) + " past its block of " +
                   std::to_string(length) + " bytes");
  out.data = f + fields;
  out.length = std::min(captured, i.snapLength);
  if (captured > i.snapLength)
    return damaged("invalid packet capture length " + std::to_string(captured) +
                   ", bigger than snaplen of " + std::to_string(i.snapLength));
  return 1;
}

int Reader::NextPcapng(Packet& out, std::string* error) {
  // Field by field: a whole new Packet copied in was a store the next
  // read of it stalled on, a fifth of a packet's time.
  out.seconds = 0;
  out.nanos = 0;
  out.data = nullptr;
  out.length = 0;
  out.damage = {};
  out.timed = false;
  // The usual block, an enhanced packet's whole in the buffer, taken
  // without the checks NextBlock makes of every other.
  if (end_ - begin_ >= 8) {
    const uint8_t* h = buffer_.data() + begin_;
    const uint32_t n = Word(h + 4);
    if (Word(h) == kEnhancedPacket && n <= end_ - begin_ && n >= 12 && n % 4 == 0 &&
        n <= kMaxBlock) {
      begin_ += n;
      return TakePacket(kEnhancedPacket, h, n, out, error);
    }
  }
  for (;;) {
    const uint8_t* b = nullptr;
    uint32_t type = 0, length = 0;
    std::string why;
    int r = NextBlock(&b, &type, &length, &why);
    if (r == 1) {
      if (type == kOldPacket || type == kSimplePacket || type == kEnhancedPacket)
        return TakePacket(type, b, length, out, error);
      if (type == kSection)
        r = TakeSection(b, length, &why);
      else if (type == kInterface)
        r = TakeInterface(b, length, &why);
      if (r == 1) continue;  // any other block holds nothing of a packet
    }
    if (r == 0) return 0;
    if (r == -1) return Broke(out, why, error);
    broken_ = true;
    *error = why;
    return -2;
  }
}

int Reader::Broke(Packet& out, std::string_view why, std::string* error) {
  out.number = ++count_;
  damage_ = why;
  out.damage = damage_;
  *error = "packet " + std::to_string(out.number) + ": " + damage_;
  broken_ = true;
  return -1;
}

int Reader::Next(Packet& out, std::string* error) {
  if (broken_) return 0;  // nothing is read past where it broke
  if (file_ != nullptr) return pcapng_ ? NextPcapng(out, error) : NextClassic(out, error);
  auto* p = static_cast<pcap_t*>(pcap_);
  if (p == nullptr) return 0;
  pcap_pkthdr* h = nullptr;
  const u_char* d = nullptr;
  const int r = Library().next(p, &h, &d);
  if (r == PCAP_ERROR_BREAK) return 0;  // the end
  out = Packet{};
  if (r != 1) {
    out.timed = false;
    return Broke(out, Library().geterr(p), error);
  }
  out.number = ++count_;
  out.seconds = int64_t(h->ts.tv_sec);
  // With nanosecond precision asked for, tv_usec holds nanoseconds.
  out.nanos = uint32_t(h->ts.tv_usec);
  out.data = d;
  out.length = h->caplen;
  return 1;
}

bool Extract(int linkType, const uint8_t* d, size_t n, Message& m, std::string* why) {
  m = Message{};
  switch (linkType) {
    case kUpperPdu:
      return UpperPdu(d, n, m, why);
    case 1:  // Ethernet
      if (n < 14) return DamagedPacket(m, why, "Ethernet header cut short");
      return EtherType(Be16(d + 12), d + 14, n - 14, m, why);
    case 113:  // Linux cooked
      if (n < 16) return DamagedPacket(m, why, "cooked header cut short");
      return EtherType(Be16(d + 14), d + 16, n - 16, m, why);
    case 276:  // Linux cooked v2
      if (n < 20) return DamagedPacket(m, why, "cooked header cut short");
      return EtherType(Be16(d), d + 20, n - 20, m, why);
    case 0:    // loopback: a 4-octet family in the writer's order
    case 108:  // OpenBSD loopback
      if (n < 4) return DamagedPacket(m, why, "loopback header cut short");
      // The family is not read: a packet of another holds no IP version.
      return Ip(d + 4, n - 4, m, why, false);
    case 12:   // raw IP (some systems)
    case 14:   // raw IP (others)
    case 101:  // raw IP
    case 228:  // IPv4
    case 229:  // IPv6
      return Ip(d, n, m, why);
    default:
      if (IsUserLinkType(linkType)) {
        m.data = d;
        m.length = n;
        return true;
      }
      return DamagedPacket(
          m, why, "link type " + std::to_string(linkType) + ", which the tools do not read");
  }
}

size_t TimeInto(const Packet& p, char* out) {
  if (p.nanos >= 1000000000u)  // only from a damaged file: shown as it stands
    return size_t(std::snprintf(out, kTimeRoom, "%" PRId64 ".%09u", p.seconds, p.nanos));
  // Written by hand: a format call per packet was a tenth of a short
  // message's JSON line.
  char t[kTimeRoom];
  char* const end = t + sizeof t;
  char* b = end;
  uint32_t ns = p.nanos;
  for (int i = 0; i < 9; ++i, ns /= 10) *--b = char('0' + ns % 10);
  *--b = '.';
  uint64_t s = p.seconds < 0 ? 0 - uint64_t(p.seconds) : uint64_t(p.seconds);
  do {
    *--b = char('0' + s % 10);
    s /= 10;
  } while (s != 0);
  if (p.seconds < 0) *--b = '-';
  const size_t n = size_t(end - b);
  std::memcpy(out, b, n);
  out[n] = '\0';
  return n;
}

std::string Time(const Packet& p) {
  char t[kTimeRoom];
  return std::string(t, TimeInto(p, t));
}

namespace {

// The kinds of packets skipped, in the order first met, for the line before
// the totals. A capture may name a new dissector in every packet: past
// kKindsMost kinds the rest are counted together.
class SkippedKinds {
 public:
  void Add(std::string_view kind) {
    // Told apart by the whole name.
    for (Kind& k : kinds_)
      if (k.name == kind) {
        ++k.count;
        return;
      }
    if (kinds_.size() == kKindsMost) {
      ++others_;
      return;
    }
    kinds_.push_back({std::string(kind), 1});
  }
  void Print(std::FILE* err, const char* tool) const {
    if (kinds_.empty()) return;
    std::fprintf(err, "%s: skipped:", tool);
    const char* comma = "";
    for (const Kind& k : kinds_) {
      // Named as the file names it, printable and whole: two kinds are told
      // apart by the whole name, and a name cut short could show two alike.
      std::fprintf(err, "%s %" PRIu64 " %s", comma, k.count,
                   cli::Quote(k.name, k.name.size()).c_str());
      comma = ",";
    }
    if (others_ != 0) std::fprintf(err, ", %" PRIu64 " of other kinds", others_);
    std::fputc('\n', err);
  }

 private:
  struct Kind {
    std::string name;
    uint64_t count;
  };
  static constexpr size_t kKindsMost = 16;
  std::vector<Kind> kinds_;
  uint64_t others_ = 0;
};

// The capture's name in what is said of it.
const char* Named(const char* path) {
  return std::strcmp(path, "-") == 0 ? "standard input" : path;
}

}  // namespace

int EachPacket(const char* path, const char* tool, std::FILE* out, std::FILE* err,
               const char* userNeeds,
               const std::function<Outcome(int linkType, const Packet&, const Message&)>& each,
               const Damaged& damaged, const std::function<void()>& beforeTotals) {
  Reader reader;
  std::string error;
  if (!reader.Open(path, &error)) {
    // As the tools that read lines say it of standard input.
    if (std::strcmp(path, "-") == 0)
      std::fprintf(err, "%s: cannot read standard input: %s\n", tool, error.c_str());
    else
      std::fprintf(err, "%s: %s: %s\n", tool, path, error.c_str());
    return 1;
  }
  const int linkType = reader.LinkType();
  if (IsUserLinkType(linkType) && userNeeds != nullptr) {
    std::fprintf(err, "%s: %s: user link type %d: give %s for its packets\n", tool, Named(path),
                 linkType, userNeeds);
    return 2;
  }
  Totals totals;
  SkippedKinds kinds;
  Packet p;
  Message m;
  std::string why;
  int r;
  bool lost = false;
  while ((r = reader.Next(p, &error)) == 1 || r == -1) {
    ++totals.packets;
    std::string_view damage = p.damage;
    Outcome o = Outcome::kFailed;
    if (damage.empty()) {
      if (Extract(linkType, p.data, p.length, m, &why)) {
        o = each(linkType, p, m);
        if (o == Outcome::kSkipped)
          kinds.Add(m.length == 0         ? std::string_view("empty message")
                    : m.dissector.empty() ? std::string_view("user link type packet")
                                          : m.dissector);
      } else if (m.damaged) {
        damage = why;
      } else {
        o = Outcome::kSkipped;
        kinds.Add(why);
      }
    }
    if (!damage.empty()) {
      std::fprintf(err, "%s: %s: packet %" PRIu64 ": %.*s\n", tool, Named(path), p.number,
                   int(damage.size()), damage.data());
      if (damaged) {
        char time[kTimeRoom];
        if (p.timed) TimeInto(p, time);
        damaged(p, p.timed ? time : nullptr, damage);
      }
    }
    switch (o) {
      case Outcome::kDecoded:
        ++totals.decoded;
        break;
      case Outcome::kFailed:
        ++totals.failed;
        break;
      case Outcome::kSkipped:
        ++totals.skipped;
        break;
    }
    // Nobody gets what is printed from here on.
    if (cli::Lost(out)) {
      lost = true;
      break;
    }
    if (r < 0) break;  // broke off at this packet
  }
  if (beforeTotals) beforeTotals();
  // What was lost is said before the totals, which then claim nothing as
  // decoded: nobody got it.
  if (!cli::Flushed(out, tool, err) || lost) {
    if (r == -2 && !lost) std::fprintf(err, "%s: %s: %s\n", tool, Named(path), error.c_str());
    std::fprintf(err, "%s: %" PRIu64 " packets read; output lost\n", tool, totals.packets);
    return 1;
  }
  int status = totals.failed != 0 ? 1 : 0;
  if (r == -2) {
    std::fprintf(err, "%s: %s: %s\n", tool, Named(path), error.c_str());
    status = 1;
  }
  kinds.Print(err, tool);
  std::fprintf(err,
               "%s: %" PRIu64 " packets: %" PRIu64 " decoded, %" PRIu64 " failed, %" PRIu64
               " skipped\n",
               tool, totals.packets, totals.decoded, totals.failed, totals.skipped);
  return status;
}

}  // namespace capture
