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

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

}  // namespace

// A capture that starts with a classic header of version 2.4 is read here:
// loading libpcap, with the libraries it pulls in (D-Bus, systemd, gcrypt,
// three compressors), cost a short run more than decoding a thousand
// messages, and libpcap cuts a packet longer than the file's snapshot length
// short without a word. Anything else (pcapng, another version) goes to
// libpcap, whose word on it stands.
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

namespace {

// A pcapng file followed block by block on its way to libpcap, which says
// neither where it stopped nor why in terms a user can act on: whether it
// stopped at the end of a packet's block (so that the blocks after it can be
// read on, as a classic file is read past a damaged packet), and what in the
// file it does not read (interfaces of different link types, a section in
// the other byte order). Only block headers are looked at; once they make
// no sense nothing more is told.
class BlockWatch {
 public:
  void Take(const uint8_t* d, size_t n) {
    while (n > 0 && !lost_) {
      if (have_ < kHead) {
        const size_t k = std::min(kHead - have_, n);
        std::memcpy(head_ + have_, d, k);
        have_ += k;
        offset_ += k;
        d += k;
        n -= k;
        if (have_ == kHead) Head();
      } else {
        const size_t k = size_t(std::min<uint64_t>(end_ - offset_, n));
        offset_ += k;
        d += k;
        n -= k;
      }
      if (!lost_ && have_ == kHead && offset_ == end_) {
        ended_ = type_;
        lastEnd_ = end_;
        have_ = 0;
      }
    }
  }
  // The octets of the current block's head not seen yet: a reader may stop
  // inside it (at a section in the other byte order, whose order is told
  // after its length), and what it stopped at is only known with them.
  size_t HeadLeft() const { return lost_ || have_ == 0 ? 0 : kHead - have_; }
  // A packet's block ends at `at`, the blocks before it made sense.
  bool PacketEndsAt(uint64_t at) const {
    return !lost_ && lastEnd_ == at && (ended_ == 2 || ended_ == 3 || ended_ == 6);
  }
  // What libpcap does not read, when it begins before `at`.
  const char* UnsupportedBefore(uint64_t at) const {
    return problem_ != nullptr && problemAt_ < at ? problem_ : nullptr;
  }

 private:
  // Type, length and the first body word (a section's byte-order magic, an
  // interface's link type).
  static constexpr size_t kHead = 12;
  static constexpr uint32_t kSection = 0x0A0D0D0A;  // the same in either order
  static constexpr uint32_t kOrderMagic = 0x1A2B3C4D;

  void Head() {
    const uint64_t start = offset_ - kHead;
    uint32_t type = Le32(head_);
    if (type == kSection) {
      const uint32_t magic = Le32(head_ + 8);
      if (magic != kOrderMagic && magic != Swap32(kOrderMagic)) {
        lost_ = true;
        return;
      }
      const bool swapped = magic != kOrderMagic;
      if (!sections_++)
        firstSwapped_ = swapped;
      else if (swapped != firstSwapped_)
        Note("a second section in the other byte order", start);
      swapped_ = swapped;
    } else if (sections_ == 0) {
      lost_ = true;
      return;
    }
    auto word = [&](const uint8_t* at) { return swapped_ ? Swap32(Le32(at)) : Le32(at); };
    type = word(head_);
    const uint32_t length = word(head_ + 4);
    if (length < kHead || length % 4 != 0) {
      lost_ = true;
      return;
    }
    if (type == 1) {  // an interface: its link type in the body's first 16 bits
      const int linkType = swapped_ ? int(head_[8]) << 8 | head_[9] : int(head_[9]) << 8 | head_[8];
      if (firstLinkType_ < 0)
        firstLinkType_ = linkType;
      else if (linkType != firstLinkType_)
        Note("interfaces of different link types", start);
    }
    type_ = type;
    end_ = start + length;
  }
  void Note(const char* problem, uint64_t at) {
    if (problem_ != nullptr) return;
    problem_ = problem;
    problemAt_ = at;
  }
  uint8_t head_[kHead];
  size_t have_ = 0;  // of the current block's head
  uint64_t offset_ = 0, end_ = 0, lastEnd_ = 0;
  uint32_t type_ = 0, ended_ = 0;  // the current block's type, the last whole one's
  unsigned sections_ = 0;
  bool swapped_ = false, firstSwapped_ = false, lost_ = false;
  int firstLinkType_ = -1;
  const char* problem_ = nullptr;
  uint64_t problemAt_ = 0;
};

}  // namespace

// What libpcap reads: the octets already read of the capture (standard
// input's can only be read once), then the rest, watched on the way. The
// stream it reads is unbuffered, so that what went through here is what
// libpcap has read; the watch may have seen a few octets more, kept here.
struct Reader::Feed {
  std::vector<uint8_t> ahead;  // seen by the watch, not yet read by libpcap
  size_t at = 0;
  std::FILE* rest = nullptr;
  bool ownsRest = false;  // standard input stays open
  uint64_t read = 0;      // by libpcap
  BlockWatch watch;

  static ssize_t Read(void* cookie, char* to, size_t n) {
    auto* f = static_cast<Feed*>(cookie);
    size_t k = 0;
    if (f->at < f->ahead.size()) {
      k = std::min(n, f->ahead.size() - f->at);
      std::memcpy(to, f->ahead.data() + f->at, k);
      f->at += k;
    } else {
      k = std::fread(to, 1, n, f->rest);
      if (k == 0 && std::ferror(f->rest)) return -1;
      f->watch.Take(reinterpret_cast<const uint8_t*>(to), k);
    }
    f->read += k;
    if (f->at == f->ahead.size() && f->watch.HeadLeft() != 0) {
      uint8_t more[16];
      const size_t m = std::fread(more, 1, f->watch.HeadLeft(), f->rest);
      f->watch.Take(more, m);
      f->ahead.assign(more, more + m);
      f->at = 0;
    }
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
  // libpcap reads no compressed capture and calls it an unknown format.
  if (headSize >= 2 && head[0] == 0x1F && head[1] == 0x8B)
    return fail("compressed (gzip): decompress it first (gunzip)");
  const Pcap& lib = Library();
  if (lib.open == nullptr) return fail(lib.error);
  auto* feed = new Feed;
  feed->ahead.assign(head, head + headSize);
  feed->watch.Take(head, headSize);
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
  std::setvbuf(stream, nullptr, _IONBF, 0);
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
  feed_ = feed;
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
  // snapshot length cannot have been captured so (libpcap reads a pcapng
  // file's as damage too, though it cuts a classic file's short without a
  // word): it keeps that much, named damaged, and the records after it are
  // read on.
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
  if (file_ != nullptr) return NextClassic(out, error);
  auto* p = static_cast<pcap_t*>(pcap_);
  if (p == nullptr) return 0;
  pcap_pkthdr* h = nullptr;
  const u_char* d = nullptr;
  const uint64_t before = feed_->read;
  const int r = Library().next(p, &h, &d);
  if (r == PCAP_ERROR_BREAK) return 0;  // the end
  out = Packet{};
  if (r != 1) {
    out.timed = false;
    if (const char* what = feed_->watch.UnsupportedBefore(feed_->read)) {
      *error = what;
      *error += std::strcmp(what, "interfaces of different link types") == 0
                    ? ", which the tools do not read: give them the packets of one "
                      "interface, in a capture of their own"
                    : ", which the tools do not read: write it again as one section "
                      "(tshark -r FILE -w OUT)";
      return -2;
    }
    Broke(out, Library().geterr(p), error);
    // A packet's block read whole and refused (longer than its interface
    // keeps, of an interface not described): damaged, and the blocks after
    // it are read on, as a classic file's are.
    if (!feed_->watch.PacketEndsAt(feed_->read) || feed_->read <= before) return -1;
    broken_ = false;
    return 1;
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
    // Told apart by the whole name: two long names may share what is shown.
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
      // Named as the file names it: printable, and cut short when long.
      std::fprintf(err, "%s %" PRIu64 " %s", comma, k.count, cli::Quote(k.name, 40).c_str());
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
