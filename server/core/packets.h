#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/bytes.h"
#include "server/core/packet_layouts.h"

namespace server {

// Commands of the packets between the collection client (DM), the server and
// the workers.
enum DMCommand : std::uint8_t {
  CMD_STATUS = 0x01,
  CMD_REPORT_START = 0x11,
  CMD_REPORT_END = 0x12,
  CMD_DM_MESSAGE = 0x13,
  CMD_FTP_INFO = 0x14,
  CMD_FTP_INFO_EX = 0x15,
  CMD_INVALID_16 = 0x16,
  CMD_AUTOMATION_START = 0x17,
  CMD_AUTOMATION_STOP = 0x18,
  CMD_KEEP_ALIVE = 0x19,
};

// Packets are framed by their length field; the reassembly areas of both
// receivers hold at most 65535 bytes.
constexpr std::int32_t kMinPacketLength = 18;
constexpr std::int32_t kMaxPacketLength = 65535;
constexpr bool IsValidPacketLength(std::int32_t n) {
  return n >= kMinPacketLength && n <= kMaxPacketLength;
}

// One whole packet, exactly nLength bytes.
using Packet = std::vector<std::uint8_t>;

struct ReportKey {
  std::int32_t nMobileID = 0;
  std::int32_t nReportID = 0;
  std::uint16_t nIndexID = 0;
  // Mobile, then report, then index (the index widened without sign).
  friend auto operator<=>(const ReportKey&, const ReportKey&) = default;
};

struct DMPacketHeader {
  std::int32_t nLength = 0;
  std::uint8_t Command = 0;
  std::int32_t nMobileID = 0;
  std::int32_t nReportID = 0;
  std::uint16_t nIndexID = 0;

  static DMPacketHeader Read(ByteView bytes);
  // Writes the 18 header bytes (reserved bytes zero) at the front of `out`.
  void Write(std::span<std::uint8_t> out) const;
  ReportKey Key() const { return {nMobileID, nReportID, nIndexID}; }
};

// "Report ID[%d]  Mobile ID[%d]  Index ID[%d] -> ", the prefix of every
// per-report log line.
std::string ReportPrefix(const ReportKey& key);

// --- Replies to DM and worker statuses --------------------------------------

struct DMReply {
  DMPacketHeader header;
  std::int32_t nStatus = 0;
  std::string szMessage;
};

// A 1046-byte reply; the text is cut to 1023 bytes, the rest of the field is
// zero.
Packet BuildReply(std::uint8_t command, std::int32_t mobileId, std::int32_t reportId,
                  std::uint16_t indexId, std::int32_t status, std::string_view message = {});
// The final reply of a report's automation: 0x18, mobile and index 0, status 0.
Packet BuildFinalReply(std::int32_t reportId);
DMReply ParseReply(ByteView packet);

struct WorkerStatus {
  DMPacketHeader header;
  std::int32_t nStatus = 0;
  std::string text;  // from offset 22, up to its terminator or the packet's end
};
WorkerStatus ParseWorkerStatus(ByteView packet);
Packet BuildWorkerStatus(const ReportKey& key, std::int32_t status, std::string_view text = {});

// --- Report Start ------------------------------------------------------------

struct PrecontionEntry {
  std::int32_t type = 0;
  std::vector<std::uint8_t> value;  // as many bytes as the type's size
};

struct TestcaseSpec {
  std::string text;
  std::vector<PrecontionEntry> entries;
  std::optional<std::int32_t> countOverride;  // Precontion_Count, when not entries.size()
};

struct ReportStartSpec {
  ReportKey key;
  std::string path;
  std::uint8_t date[3] = {0, 0, 0};
  std::vector<TestcaseSpec> testcases;
  std::optional<std::int32_t> countOverride;  // Testcase_Cnt, when not testcases.size()
};

Packet BuildReportStart(const ReportStartSpec& spec);
// An entry of type 20010 carrying a SIM count.
PrecontionEntry SimCountEntry(std::int32_t sims);

constexpr std::int32_t kSimCountType = 20010;
constexpr std::int64_t kReportStartBudget = 32767;

struct ReportStartWalk {
  std::string path;  // the block's path, at most 255 bytes
  std::uint8_t date[3] = {0, 0, 0};
  std::int32_t testcaseCount = 0;                // after the budget check of the whole count
  std::vector<std::int32_t> preconditionCounts;  // one per test case reached
  // The value of the type-20010 entry that ended the walk (1 stored as 0), or
  // 0; negative values are passed on as found.
  std::int32_t simCount = 0;
};

// Walks the variable part of a Report Start packet without ever reading past
// its length field or its actual size.
ReportStartWalk WalkReportStart(ByteView packet);

// --- DM Message --------------------------------------------------------------

constexpr std::uint16_t kDMRecordMarker = 0xEF75;

// The copy of a multi-SIM report that the first record of a DM Message
// payload belongs to: -1 for all copies, else the copy index 0 to 6.
int GetDMRecordSimIndex(int simCount, ByteView record);
int GetDMRecordSlot(int simCount, ByteView record);

// A record header with the fields the server reads, followed by `tail`.
std::vector<std::uint8_t> BuildDMRecord(std::uint8_t type, std::uint8_t slot, std::uint8_t flag,
                                        std::string_view tail = {},
                                        std::uint16_t marker = kDMRecordMarker);
Packet BuildDMMessage(const ReportKey& key, ByteView payload);

// --- FTP info ----------------------------------------------------------------

struct FTPInfo {
  std::uint8_t FTP_Uploadfile = 0;
  std::uint8_t FTP_IP[32] = {};
  std::int32_t FTP_Port = 0;
  std::uint8_t FTP_ID[32] = {};
  std::uint8_t FTP_PW[32] = {};
  std::uint8_t FTP_UploadPath[128] = {};
  std::uint8_t FTP_Passive = 0;
};

// Reads the block; fields beyond the packet's end read as zero.
FTPInfo ParseFTPInfo(ByteView packet);
// The text of a fixed field (up to its terminator, at most its width).
std::string FieldText(const std::uint8_t* field, std::size_t size);

struct FTPInfoSpec {
  bool upload = false;
  std::string ip;
  std::int32_t port = 21;
  std::string id;
  std::string password;
  std::string uploadPath;
  bool passive = false;
};
Packet BuildFTPInfo(std::uint8_t command, const ReportKey& key, const FTPInfoSpec& spec);

// --- Bare packets -----------------------------------------------------------

// A header-only packet (Report End, Automation Start, keep-alive, the
// worker's first packet).
Packet BuildBare(std::uint8_t command, const ReportKey& key);
Packet BuildAutomationStop(const ReportKey& key, std::uint8_t stopReporting);
std::uint8_t ReadStopReporting(ByteView packet);

}  // namespace server
