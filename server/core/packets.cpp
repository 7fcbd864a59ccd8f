/*
 * Converts between raw packet bytes and plain structs for the traffic among the collection client,
 * the server and the workers. Builders allocate a zeroed buffer of the layout's fixed size, fill
 * its fields, append any variable part and stamp the common header from the buffer's size. Parsers
 * go the other way through a bounded reader and leave checks of command and length to their
 * caller. The Report Start walk and the DM record functions also interpret content, yielding the
 * SIM count and then the report copy a record belongs to. The functions keep no state between
 * calls.
 */
#include "server/core/packets.h"

// GCC 12 at -O2/-O3 reports false -Warray-bounds and -Wstringop-overread
// overruns inside std::vector::insert of short spans (a known compiler
// fault), which breaks the Release build under -Werror.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif

#include <algorithm>
#include <cstdio>

namespace server {
namespace {

using L = layout::DMPacketHeader;

// Takes nLength from the current size of p, so it must run after the last append; bytes added
// later would fall outside the declared length. It touches the header bytes only, so fixed fields
// may be written before or after it.
void PutHeader(Packet& p, std::uint8_t command, const ReportKey& key) {
  DMPacketHeader h;
  h.nLength = static_cast<std::int32_t>(p.size());
  h.Command = command;
  h.nMobileID = key.nMobileID;
  h.nReportID = key.nReportID;
  h.nIndexID = key.nIndexID;
  h.Write(p);
}

void Append(std::vector<std::uint8_t>& out, ByteView bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Emits the lowest byte first: 20010 (0x4E2A) becomes 2A 4E 00 00. The shifts work on the unsigned
// copy, so negative values keep their bit pattern.
void AppendI32(std::vector<std::uint8_t>& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

}  // namespace

DMPacketHeader DMPacketHeader::Read(ByteView bytes) {
  const ByteReader r(bytes);
  DMPacketHeader h;
  h.nLength = r.Get(L::nLength);
  h.Command = r.Get(L::Command);
  h.nMobileID = r.Get(L::nMobileID);
  h.nReportID = r.Get(L::nReportID);
  h.nIndexID = r.Get(L::nIndexID);
  return h;
}

void DMPacketHeader::Write(std::span<std::uint8_t> out) const {
  // A buffer too short for the header is left untouched and no error is reported, so the caller
  // must size it first.
  if (out.size() < L::kSize) return;
  std::fill(out.begin(), out.begin() + L::kSize, 0);
  ByteWriter w(out);
  w.Put(L::nLength, nLength);
  w.Put(L::Command, Command);
  w.Put(L::nMobileID, nMobileID);
  w.Put(L::nReportID, nReportID);
  w.Put(L::nIndexID, nIndexID);
}

std::string ReportPrefix(const ReportKey& key) {
  // The longest result is 40 fixed characters, two 11-character integers and a 5-digit index, 67
  // in all plus the terminator, so nothing is cut.
  char buf[96];
  std::snprintf(buf, sizeof buf, "Report ID[%d]  Mobile ID[%d]  Index ID[%d] -> ", key.nReportID,
                key.nMobileID, static_cast<int>(key.nIndexID));
  return buf;
}

// --- Replies -----------------------------------------------------------------

Packet BuildReply(std::uint8_t command, std::int32_t mobileId, std::int32_t reportId,
                  std::uint16_t indexId, std::int32_t status, std::string_view message) {
  using R = layout::DMReplyPacket;
  Packet p(R::kSize, 0);
  PutHeader(p, command, {mobileId, reportId, indexId});
  ByteWriter w(p);
  w.Put(R::nStatus, status);
  w.PutText(R::szMessage, message);
  return p;
}

// Shares its command byte with BuildAutomationStop but has the reply layout, so the command alone
// does not tell which parser fits.
Packet BuildFinalReply(std::int32_t reportId) {
  return BuildReply(CMD_AUTOMATION_STOP, 0, reportId, 0, 0);
}

DMReply ParseReply(ByteView packet) {
  using R = layout::DMReplyPacket;
  DMReply r;
  r.header = DMPacketHeader::Read(packet);
  const ByteReader br(packet);
  r.nStatus = br.Get(R::nStatus);
  r.szMessage = br.Text(R::szMessage);
  return r;
}

WorkerStatus ParseWorkerStatus(ByteView packet) {
  using W = layout::WorkerStatusPacket;
  WorkerStatus s;
  s.header = DMPacketHeader::Read(packet);
  const ByteReader r(packet);
  s.nStatus = r.Get(W::nStatus);
  // The text ends at the smaller of the declared length and the bytes held; a negative length
  // counts as 0. With 30 bytes held and nLength 26, the text field covers offsets 22 to 25.
  const std::size_t end =
      std::min<std::size_t>(packet.size(), static_cast<std::size_t>(std::max(0, s.header.nLength)));
  // The comparison also keeps the unsigned subtraction from wrapping when the packet is shorter
  // than the fixed part.
  if (end > W::kSize) s.text = r.Text({W::kSize, end - W::kSize});
  return s;
}

Packet BuildWorkerStatus(const ReportKey& key, std::int32_t status, std::string_view text) {
  using W = layout::WorkerStatusPacket;
  Packet p(W::kSize, 0);
  // Empty text adds no terminator either, leaving the bare 22 bytes, while "OK" gives 22 + 3 = 25.
  if (!text.empty()) {
    p.insert(p.end(), text.begin(), text.end());
    p.push_back(0);
  }
  PutHeader(p, CMD_STATUS, key);
  ByteWriter(p).Put(W::nStatus, status);
  return p;
}

// --- Report Start ------------------------------------------------------------

PrecontionEntry SimCountEntry(std::int32_t sims) {
  PrecontionEntry e;
  e.type = kSimCountType;
  AppendI32(e.value, sims);
  return e;
}

Packet BuildReportStart(const ReportStartSpec& spec) {
  using S = layout::ReportStartPacket;
  using T = layout::TestcaseRecord;
  Packet p(S::kSize, 0);
  {
    // The writer's scope ends before the appends below, because growing the vector can move its
    // storage away from a view of it.
    ByteWriter w(p);
    w.PutText(S::szPath, spec.path);
    w.Put(S::Date1, spec.date[0]);
    w.Put(S::Date2, spec.date[1]);
    w.Put(S::Date3, spec.date[2]);
    w.Put(S::Testcase_Cnt,
          spec.countOverride.value_or(static_cast<std::int32_t>(spec.testcases.size())));
  }
  for (const auto& tc : spec.testcases) {
    std::vector<std::uint8_t> rec(T::kSize, 0);
    ByteWriter w(rec);
    w.PutText(T::szTestcase, tc.text);
    w.Put(T::Precontion_Count,
          tc.countOverride.value_or(static_cast<std::int32_t>(tc.entries.size())));
    Append(p, rec);
    for (const auto& e : tc.entries) {
      AppendI32(p, e.type);
      // The value carries no length of its own: WalkReportStart derives its size from the type, so
      // a value of another size would shift every entry after it.
      Append(p, e.value);
    }
  }
  PutHeader(p, CMD_REPORT_START, spec.key);
  return p;
}

ReportStartWalk WalkReportStart(ByteView packet) {
  using S = layout::ReportStartPacket;
  using T = layout::TestcaseRecord;
  ReportStartWalk w;
  const auto h = DMPacketHeader::Read(packet);
  // Never past the length field nor past the bytes actually held.
  const ByteView bytes = packet.first(std::min<std::size_t>(
      packet.size(), static_cast<std::size_t>(std::max<std::int32_t>(0, h.nLength))));
  const ByteReader r(bytes);
  w.path = r.Text(S::szPath);
  w.date[0] = r.Get(S::Date1);
  w.date[1] = r.Get(S::Date2);
  w.date[2] = r.Get(S::Date3);

  std::int64_t c = r.Get(S::Testcase_Cnt);
  // A count whose records alone exceed the budget is treated as 0, keeping path and date but
  // skipping the list. A negative count passes through to testcaseCount and the loop does not run.
  if (c * static_cast<std::int64_t>(T::kSize) > kReportStartBudget) c = 0;
  w.testcaseCount = static_cast<std::int32_t>(c);
  std::int64_t budget = c * static_cast<std::int64_t>(T::kSize);
  std::size_t p = S::kSize;

  for (std::int64_t i = 0; i < c; ++i) {
    // A truncated packet ends the walk with what was gathered, so preconditionCounts may be
    // shorter than testcaseCount.
    if (!r.Has(p, T::kSize)) return w;
    const std::int32_t n = ByteReader(bytes, p).Get(T::Precontion_Count);
    w.preconditionCounts.push_back(n);
    p += T::kSize;
    for (std::int32_t j = 0; j < n; ++j) {
      // Each entry is charged 4 * n, so a full test case costs 4 * n * n. With n = 100 an entry
      // costs 400, and at most 81 entries fit in 32767, fewer once the records are counted.
      budget += 4 * static_cast<std::int64_t>(n);
      if (budget > kReportStartBudget) return w;
      if (!r.Has(p, 4)) return w;
      const std::int32_t type = ByteReader(bytes, p).Get(I32Field{0});
      p += 4;
      const auto size = static_cast<std::size_t>(layout::PrecontionValueSize(type));
      if (!r.Has(p, size)) return w;
      if (type == kSimCountType) {
        const std::int32_t sims = ByteReader(bytes, p).Get(I32Field{0});
        // A zero count does not end the walk, so a later entry may still supply one. A result of 0
        // therefore means either a single SIM or no count found.
        if (sims != 0) {
          w.simCount = sims == 1 ? 0 : sims;
          return w;
        }
      }
      p += size;
    }
  }
  return w;
}

// --- DM Message --------------------------------------------------------------

int GetDMRecordSlot(int simCount, ByteView record) {
  using D = layout::DMMessageRecord;
  const ByteReader r(record);
  // Slot 1 is the fallback throughout, also for records without the marker.
  if (r.Get(D::Marker) != kDMRecordMarker) return 1;
  const int type = r.Get(D::RecordType);
  const int slot = r.Get(D::Slot);
  const bool flag = r.Get(D::SlotFlag) != 0;
  switch (type) {
    case 7:
      return simCount <= 1 ? 1 : 0;
    case 21:
      // Type 21 needs its flag set before the slot counts; type 19 joins below and ignores the
      // flag.
      if (!flag) return 1;
      [[fallthrough]];
    case 19:
      if (simCount <= 1) return 1;
      // The slot is not compared with simCount: with two SIMs, slot 3 still returns 3, while slot
      // 9 falls back to 1.
      if (slot >= 1 && slot <= 7) return slot;
      if (slot == 255) return 255;
      return 1;
    default:
      return 1;
  }
}

int GetDMRecordSimIndex(int simCount, ByteView record) {
  using D = layout::DMMessageRecord;
  const ByteReader r(record);
  if (r.Get(D::Marker) != kDMRecordMarker) return -1;
  const int type = r.Get(D::RecordType);
  const int slot = r.Get(D::Slot);
  switch (type) {
    case 19:
    case 21: {
      const int s = GetDMRecordSlot(simCount, record);
      // Slots become zero-based, so slot 3 gives copy 2 and the fallback slot 1 gives copy 0; 255
      // addresses all copies.
      return s == 255 ? -1 : s - 1;
    }
    case 20:
      // Type 20 uses the raw slot, so an out-of-range one goes to all copies, not to copy 0 as for
      // types 19 and 21.
      return simCount >= 2 && slot >= 1 && slot <= 7 ? slot - 1 : -1;
    default:
      return -1;
  }
}

std::vector<std::uint8_t> BuildDMRecord(std::uint8_t type, std::uint8_t slot, std::uint8_t flag,
                                        std::string_view tail, std::uint16_t marker) {
  using D = layout::DMMessageRecord;
  std::vector<std::uint8_t> rec(D::kSize, 0);
  ByteWriter w(rec);
  w.Put(D::Marker, marker);
  w.Put(D::RecordType, type);
  w.Put(D::Slot, slot);
  w.Put(D::SlotFlag, flag);
  rec.insert(rec.end(), tail.begin(), tail.end());
  return rec;
}

Packet BuildDMMessage(const ReportKey& key, ByteView payload) {
  Packet p(L::kSize, 0);
  Append(p, payload);
  PutHeader(p, CMD_DM_MESSAGE, key);
  return p;
}

// --- FTP info ----------------------------------------------------------------

FTPInfo ParseFTPInfo(ByteView packet) {
  using F = layout::FTPInfoPacket;
  const ByteReader r(packet);
  FTPInfo f;
  f.FTP_Uploadfile = r.Get(F::FTP_Uploadfile);
  // The fixed fields are kept as raw bytes and may fill their whole width without a terminator;
  // read them through FieldText, not as C strings.
  r.Copy(F::FTP_IP, f.FTP_IP);
  f.FTP_Port = r.Get(F::FTP_Port);
  r.Copy(F::FTP_ID, f.FTP_ID);
  r.Copy(F::FTP_PW, f.FTP_PW);
  r.Copy(F::FTP_UploadPath, f.FTP_UploadPath);
  f.FTP_Passive = r.Get(F::FTP_Passive);
  return f;
}

std::string FieldText(const std::uint8_t* field, std::size_t size) {
  return ByteReader(ByteView(field, size)).Text({0, size});
}

Packet BuildFTPInfo(std::uint8_t command, const ReportKey& key, const FTPInfoSpec& spec) {
  using F = layout::FTPInfoPacket;
  Packet p(F::kSize, 0);
  ByteWriter w(p);
  w.Put(F::FTP_Uploadfile, static_cast<std::uint8_t>(spec.upload ? 1 : 0));
  w.PutText(F::FTP_IP, spec.ip);
  w.Put(F::FTP_Port, spec.port);
  w.PutText(F::FTP_ID, spec.id);
  w.PutText(F::FTP_PW, spec.password);
  w.PutText(F::FTP_UploadPath, spec.uploadPath);
  w.Put(F::FTP_Passive, static_cast<std::uint8_t>(spec.passive ? 1 : 0));
  PutHeader(p, command, key);
  return p;
}

// --- Bare packets -----------------------------------------------------------

Packet BuildBare(std::uint8_t command, const ReportKey& key) {
  Packet p(L::kSize, 0);
  PutHeader(p, command, key);
  return p;
}

Packet BuildAutomationStop(const ReportKey& key, std::uint8_t stopReporting) {
  using A = layout::AutomationStopPacket;
  Packet p(A::kSize, 0);
  PutHeader(p, CMD_AUTOMATION_STOP, key);
  ByteWriter(p).Put(A::StopReporting, stopReporting);
  return p;
}

// Does not look at the command, so the caller must already know this is an automation stop packet.
std::uint8_t ReadStopReporting(ByteView packet) {
  return ByteReader(packet).Get(layout::AutomationStopPacket::StopReporting);
}

}  // namespace server
