#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "server/base/log.h"
#include "server/core/receive.h"
#include "server/core/settings.h"

namespace server {
namespace {

namespace paths = platform::paths;

ByteView Payload(const Packet& p) {
  const auto h = DMPacketHeader::Read(p);
  const std::size_t end = std::min<std::size_t>(p.size(), static_cast<std::size_t>(h.nLength));
  return end > 18 ? ByteView(p).subspan(18, end - 18) : ByteView();
}

// The name of per-SIM copy k: "_SIM<k>" before the extension.
std::string SimCopyName(const std::string& name, int k) {
  const auto dot = name.find_last_of('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  return format_str("%s_SIM%d", base.c_str(), k) + ext;
}

// `name` with "_<n>" before its extension.
std::string NumberedName(const std::string& name, int n) {
  const auto dot = name.find_last_of('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  return format_str("%s_%d", base.c_str(), n) + ext;
}

// The status the collection client gets for a report whose log copy is not
// whole: the one it already gets for a report that no worker can finish.
constexpr std::int32_t kCopyFailedStatus = 8;

// How long the stream must pause before gathered records are written out.
constexpr std::chrono::milliseconds kFlushPause{2};

}  // namespace

std::string CDMReceive::TempFolder() const {
  return paths::Join(CServerContext::GetInstance().GetWorkingDirectory(), "TEMP");
}

void CDMReceive::PushSend(Packet packet) {
  if (m_queueSend != nullptr) m_queueSend->push_back(std::move(packet));
}

bool CDMReceive::CloseCopies(const ReportKey& key) {
  const auto it = m_mapDRM.find(key);
  if (it == m_mapDRM.end()) return true;
  bool whole = true;
  for (auto& [n, copy] : it->second) {
    if (!copy->Close()) {
      CopyFailed(key, *copy);
      whole = false;
    }
  }
  return whole;
}

void CDMReceive::CopyFailed(const ReportKey& key, const LogCopy& copy) {
  ReportFault(key,
              format_str("Log copy %s cannot be written whole: %s", LogText(copy.Path()).c_str(),
                         platform::ErrorText(copy.Error()).c_str()));
}

void CDMReceive::ReportFault(const ReportKey& key, const std::string& why) {
  if (!m_setCopyFault.insert(key).second) return;
  // The report's data is incomplete from here on: the client learns it now,
  // not from a report built on a cut copy.
  WriteLog(ReportPrefix(key) + why);
  CServerContext::GetInstance().SendForReport(
      BuildReply(CMD_STATUS, key.nMobileID, key.nReportID, key.nIndexID, kCopyFailedStatus, why));
}

void CDMReceive::NoStartFault(const ReportKey& key) {
  if (!m_setNoStart.insert(key).second) return;
  const std::string why =
      "No Report Start received for this report (the server may have restarted since): no report "
      "made";
  WriteLog(ReportPrefix(key) + why);
  CServerContext::GetInstance().SendForReport(
      BuildReply(CMD_STATUS, key.nMobileID, key.nReportID, key.nIndexID, kCopyFailedStatus, why));
}

void CDMReceive::ForgetKey(const ReportKey& key, const char* what) {
  if (m_mapDRM.count(key) != 0) {
    CloseCopies(key);
    m_mapDRM.erase(key);
    m_mapSimCount.erase(key);
    WriteLog(ReportPrefix(key) + format_str("%s : m_mapDRM erase", what));
  }
  m_setCopyFault.erase(key);
  CServerContext::GetInstance().ReleaseCopies(key, false);
  if (m_vecQueuePool.erase(key) != 0)
    WriteLog(ReportPrefix(key) + format_str("%s : m_vecQueuePool erase", what));
}

void CDMReceive::OnReportStart(Packet packet, std::set<ReportKey>& queuedDM) {
  const auto h = DMPacketHeader::Read(packet);
  const ReportKey key = h.Key();
  const std::string prefix = ReportPrefix(key);
  const ReportStartWalk walk = WalkReportStart(packet);
  WriteLog(prefix + format_str("Testcase_Cnt[%d]", walk.testcaseCount));
  for (const std::int32_t n : walk.preconditionCounts)
    WriteLog(prefix + format_str("Precontion_Count[%d]", n));

  std::int32_t sims = walk.simCount < 0 ? 0 : walk.simCount;
  if (sims > kMaxSimCount) {
    WriteLog(prefix + format_str("Report Start : SIM count %d clamped to %d", sims, kMaxSimCount));
    sims = kMaxSimCount;
  }

  std::string full = walk.path;
  if (full.find(".drm", 1) == std::string::npos)
    full += format_str("NoName_R%d_M%d_I%d", key.nReportID, key.nMobileID,
                       static_cast<int>(key.nIndexID)) +
            "_Dorn-001.drm";
  // Only a plain file name of the client's path is used, always inside TEMP.
  const std::string clientName(paths::FileNamePart(full));
  if (!paths::IsPlainFileName(clientName)) {
    WriteLog(prefix + "Report Start : invalid log file name, Current message break.");
    return;
  }
  // A new report under the id of one a core restart ended: from here on the
  // id's packets are this report's.
  CServerContext::GetInstance().NewReportStarted(key.nReportID);
  const std::string temp = TempFolder();
  paths::MakeFolders(temp);

  if (m_mapDRM.count(key) == 0) {
    m_mapSimCount.emplace(key, sims);
    auto& copies = m_mapDRM[key];
    for (int k = sims > 0 ? 1 : 0; k <= sims; ++k) {
      copies.emplace(k, std::make_shared<LogCopy>());
      WriteLog(prefix + "Report Start : m_mapDRM insert");
    }
  }
  if (m_vecQueuePool.count(key) == 0) {
    m_vecQueuePool.emplace(key, PacketQueue{});
    WriteLog(prefix + "Report Start : m_vecQueuePool insert");
  }

  auto& copies = m_mapDRM[key];
  const std::int32_t count = m_mapSimCount[key];
  // The copies start again empty: so does their fault.
  m_setCopyFault.erase(key);
  m_setNoStart.erase(key);

  // A copy that another live report writes or whose worker may still read it
  // is never replaced: this report then gets copies of its own, and its
  // worker learns their name from the path of the Report Start it is given.
  auto& inUse = CServerContext::GetInstance().m_mapCopyInUse;
  auto copyPaths = [&](const std::string& n) {
    std::vector<std::string> v;
    if (count > 0) {
      for (int k = 1; k <= count; ++k) v.push_back(paths::Join(temp, SimCopyName(n, k)));
    } else {
      v.push_back(paths::Join(temp, n));
    }
    return v;
  };
  auto isFree = [&](const std::string& n) {
    for (const auto& path : copyPaths(n)) {
      const auto it = inUse.find(path);
      if (it != inUse.end() && (it->second.handedOver || it->second.key != key)) return false;
    }
    return true;
  };
  std::string name = clientName;
  for (int n = 2; !isFree(name); ++n) name = NumberedName(clientName, n);
  if (name != clientName) {
    // The worker takes the copy's name from the file name part of the path.
    std::string path = full.substr(0, full.size() - clientName.size()) + name;
    if (path.size() >= layout::ReportStartPacket::szPath.size) path = name;
    if (path.size() >= layout::ReportStartPacket::szPath.size ||
        packet.size() <
            layout::ReportStartPacket::szPath.offset + layout::ReportStartPacket::szPath.size) {
      ReportFault(
          key, format_str("Log copy %s is in use by another report", LogText(clientName).c_str()));
    } else {
      ByteWriter(packet).PutText(layout::ReportStartPacket::szPath, path);
      WriteLog(prefix + format_str("Report Start : %s is in use by another report, copy %s",
                                   LogText(clientName).c_str(), LogText(name).c_str()));
    }
  }
  for (const auto& path : copyPaths(name)) inUse[path] = CopyUse{key, false};

  std::string logging;
  auto open = [&](int k, const std::string& path) {
    std::remove(path.c_str());
    auto& copy = copies[k];
    if (!copy) copy = std::make_shared<LogCopy>();
    if (!copy->Open(path)) {
      WriteLog(prefix + format_str("Report Start : cannot open %s", LogText(path).c_str()));
      CopyFailed(key, *copy);
    }
    logging = path;
  };
  const auto paths = copyPaths(name);
  for (std::size_t i = 0; i < paths.size(); ++i)
    open(count > 0 ? static_cast<int>(i) + 1 : 0, paths[i]);

  const std::uint8_t date[3] = {walk.date[0], walk.date[1], walk.date[2]};
  m_vecQueuePool[key].push_back(std::move(packet));
  queuedDM.erase(key);

  const std::string datePath = paths::Join(temp, "ReportStartDate.txt");
  if (std::FILE* f = std::fopen(datePath.c_str(), "r")) {
    std::fclose(f);
  } else {
    // Made here (never through a link, never over a file that came
    // meanwhile), and whole or not at all: a file cut by a full disk would
    // stand, being there, for every later start.
    const std::string text = format_str("%d;%d;%d", date[0], date[1], date[2]);
    const int fd =
        ::open(datePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
      const ssize_t n = ::write(fd, text.data(), text.size());
      if (n != static_cast<ssize_t>(text.size())) error = n < 0 ? errno : ENOSPC;
      if (::close(fd) != 0 && error == 0) error = errno;
      if (error != 0) ::unlink(datePath.c_str());
    }
    if (error != 0) {
      WriteLog(prefix + format_str("ReportStartDate.txt not written to %s : %s",
                                   LogText(datePath).c_str(), std::strerror(error)));
    }
  }
  WriteLog(prefix + format_str("Report Start. Logging Path %s", LogText(logging).c_str()));
}

void CDMReceive::OnDMMessage(Packet packet, std::set<ReportKey>& queuedDM) {
  const ReportKey key = DMPacketHeader::Read(packet).Key();
  const std::string prefix = ReportPrefix(key);
  if (m_vecQueuePool.count(key) == 0 || m_mapDRM.count(key) == 0) {
    if (queuedDM.insert(key).second)
      WriteLog(prefix + "DM Message : No Report Start, Current message break.");
    ForgetKey(key, "DM Message");
    NoStartFault(key);
    return;
  }
  const ByteView payload = Payload(packet);
  auto& copies = m_mapDRM[key];
  auto write = [&](int k) {
    const auto it = copies.find(k);
    if (it != copies.end() && !it->second->Write(payload)) CopyFailed(key, *it->second);
  };
  const std::int32_t count = m_mapSimCount[key];
  if (count == 0) {
    write(0);
  } else {
    const int index = GetDMRecordSimIndex(count, payload);
    if (index < 0) {
      for (int k = 1; k <= count; ++k) write(k);
    } else if (index + 1 > count) {
      WriteLog(prefix + format_str("DM Message : SIM slot %d above SIM count %d, written to copy 1",
                                   index + 1, count));
      write(1);
    } else {
      write(index + 1);
    }
  }
  if (queuedDM.insert(key).second) {
    WriteLog(prefix + "Report DM Msg.");
    m_vecQueuePool[key].push_back(std::move(packet));
  }
}

void CDMReceive::OnReportEnd(Packet packet, std::set<ReportKey>& queuedDM) {
  const ReportKey key = DMPacketHeader::Read(packet).Key();
  const std::string prefix = ReportPrefix(key);
  if (m_vecQueuePool.count(key) == 0 || m_mapDRM.count(key) == 0) {
    WriteLog(prefix + "Report End : No Report Start, Current message break.");
    queuedDM.erase(key);
    ForgetKey(key, "Report End");
    NoStartFault(key);
    return;
  }
  // The worker starts on the copies as they stand: only whole ones are
  // handed over.
  const bool whole = CloseCopies(key) && m_setCopyFault.count(key) == 0;
  auto& fifo = m_vecQueuePool[key];
  fifo.push_back(std::move(packet));
  while (whole && !fifo.empty()) {
    PushSend(std::move(fifo.front()));
    fifo.pop_front();
  }
  auto& ctx = CServerContext::GetInstance();
  if (whole) {
    // The worker reads the copies from now on: they stay reserved until its
    // run has ended.
    for (auto& [path, use] : ctx.m_mapCopyInUse)
      if (use.key == key) use.handedOver = true;
  } else {
    ctx.ReleaseCopies(key, false);
  }
  m_vecQueuePool.erase(key);
  m_mapDRM.erase(key);
  m_mapSimCount.erase(key);
  m_setCopyFault.erase(key);
  queuedDM.erase(key);
  WriteLog(prefix + (whole ? std::string("Report End.")
                           : std::string("Report End : log copy not whole, no report made.")));
}

void CDMReceive::OnFTPInfo(Packet packet, const std::string& iniPath) {
  auto& ctx = CServerContext::GetInstance();
  const std::int32_t report = DMPacketHeader::Read(packet).nReportID;
  FTPInfo& info = ctx.m_mapFTPInfo[report];
  info = ParseFTPInfo(packet);
  WriteLog(format_str("[FTP INFO] -> FTPUploadFile : %d", info.FTP_Uploadfile));
  PushSend(std::move(packet));
  CIni ini(iniPath);
  if (ini.WriteBool("CONFIG", "FTPUpload_Pemb", ctx.m_mapFTPInfo[0].FTP_Uploadfile) == 0) {
    const int e = errno;
    WriteLog(format_str("[FTP INFO] -> FTPUpload_Pemb not written to %s : %s",
                        LogText(iniPath).c_str(), std::strerror(e)));
  }
  const FTPInfo& r = ctx.m_mapFTPInfo[report];
  WriteLog(format_str("[FTP INFO] -> [FTP_IP] [%s]", LogText(FieldText(r.FTP_IP, 32)).c_str()));
  WriteLog(format_str("[FTP INFO] -> [FTP_Port] [%d]", r.FTP_Port));
  WriteLog(format_str("[FTP INFO] -> [FTP_ID] [%s]", LogText(FieldText(r.FTP_ID, 32)).c_str()));
  // The password never reaches a log file.
  WriteLog("[FTP INFO] -> [FTP_PW] [****]");
  WriteLog(format_str("[FTP INFO] -> [FTP_UploadPath] [%s]",
                      LogText(FieldText(r.FTP_UploadPath, 128)).c_str()));
  WriteLog(format_str("[FTP INFO] -> [FTP_Passive][%d]", r.FTP_Passive));
  WriteLog(format_str("[FTP INFO] -> [FTP_Uploadfile] [%d]", r.FTP_Uploadfile));
}

void CDMReceive::OnAutomationStart(Packet packet) {
  auto& ctx = CServerContext::GetInstance();
  const std::int32_t report = DMPacketHeader::Read(packet).nReportID;
  WriteLog("********** Automation Start **********");
  ctx.ShowState(3);
  PushSend(std::move(packet));
  ctx.m_mapModelPath[report];  // an entry when it has none
  ctx.SetAutomationStop(0, 1, report);
  const std::string datePath = paths::Join(TempFolder(), "ReportStartDate.txt");
  if (paths::FileExists(datePath)) std::remove(datePath.c_str());
}

void CDMReceive::OnAutomationStop(Packet packet) {
  auto& ctx = CServerContext::GetInstance();
  const std::int32_t report = DMPacketHeader::Read(packet).nReportID;
  const std::uint8_t stopReporting = ReadStopReporting(packet);
  PushSend(std::move(packet));
  ctx.SetAutomationStop(0, stopReporting, report);
  WriteLog(format_str("Automation StopReporting[%d]", stopReporting));
  WriteLog("********** Automation End **********");
}

void CDMReceive::OperateFromDM() {
  auto& ctx = CServerContext::GetInstance();
  WriteLog("Run ServerManager - Operate from DM");
  const std::string iniPath = GetServerIniPath();
  std::set<ReportKey> queuedDM;
  bool unflushed = false;  // a copy may hold records not yet written
  {
    std::unique_lock<CServerContext> lock(ctx);
    while (ctx.m_bServerRun) {
      if (m_queueOperate.empty()) {
        if (unflushed) {
          // Records gathered in the copies go to disk as soon as the stream
          // pauses, so a reader of a copy never lags behind an idle
          // connection; within a burst they are written in large pieces.
          m_operateWake.wait_for(lock, platform::Clock::Real(kFlushPause));
          if (!m_queueOperate.empty()) continue;
          for (auto& [key, copies] : m_mapDRM)
            for (auto& [n, copy] : copies)
              if (!copy->Flush()) CopyFailed(key, *copy);
          unflushed = false;
          continue;
        }
        // What the connection delivered before it ended is still handled.
        if (m_bStopOperate) break;
        m_operateWake.wait_for(lock, platform::Clock::Real(std::chrono::milliseconds(500)));
        continue;
      }
      Packet p = std::move(m_queueOperate.front());
      m_queueOperate.pop_front();
      switch (DMPacketHeader::Read(p).Command) {
        case CMD_REPORT_START:
          OnReportStart(std::move(p), queuedDM);
          break;
        case CMD_DM_MESSAGE:
          OnDMMessage(std::move(p), queuedDM);
          unflushed = true;
          break;
        case CMD_REPORT_END:
          OnReportEnd(std::move(p), queuedDM);
          break;
        case CMD_FTP_INFO:
        case CMD_FTP_INFO_EX:
          OnFTPInfo(std::move(p), iniPath);
          break;
        case CMD_AUTOMATION_START:
          OnAutomationStart(std::move(p));
          break;
        case CMD_AUTOMATION_STOP:
          OnAutomationStop(std::move(p));
          break;
        default:
          break;
      }
    }
  }

  WriteLog("Operate Close");
  std::lock_guard<CServerContext> lock(ctx);
  for (auto& [key, fifo] : m_vecQueuePool) {
    CloseCopies(key);
    m_mapDRM.erase(key);
    m_mapSimCount.erase(key);
  }
  m_vecQueuePool.clear();
  for (auto& [key, copies] : m_mapDRM)
    for (auto& [n, copy] : copies) copy->Close();
  for (const auto& [key, copies] : m_mapDRM) ctx.ReleaseCopies(key, false);
  m_mapDRM.clear();
  m_mapSimCount.clear();
  m_setCopyFault.clear();
  m_setNoStart.clear();
  m_queueOperate.clear();
}

}  // namespace server
