/*
 * Fills the controls of the settings dialog from the server's ini file, checks what the user typed
 * and writes it back. OnInitDialog loads the stored values and then fills the drop-down lists;
 * OnOK runs the checks and calls SaveSettings only once they pass. Loading and saving share one
 * section of the file, so their key names must agree. Questions about the machine (mounted drives,
 * current folder, host address) go through the functions in Host, whose defaults read the mount
 * table and the resolver.
 */
#include "server/app/settings_dialog.h"

#include <arpa/inet.h>
#include <mntent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ini.h"
#include "platform/paths.h"
#include "server/core/settings.h"

namespace server {
namespace {

constexpr const char* kConfig = "CONFIG";

// Compares whole names: "nfs4" matches, while "nfsd" does not.
bool IsRemoteType(const std::string& type) {
  static const char* kRemote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p"};
  return std::find_if(std::begin(kRemote), std::end(kRemote),
                      [&](const char* t) { return type == t; }) != std::end(kRemote);
}

// Returns the folders where devices or network file systems are mounted, in mount table order. The
// list is empty when the table cannot be opened.
std::vector<std::string> MountPoints() {
  std::vector<std::string> out;
  std::FILE* f = ::setmntent("/proc/self/mounts", "r");
  if (f == nullptr) return out;
  mntent ent{};
  char buf[4096];
  while (::getmntent_r(f, &ent, buf, sizeof buf) != nullptr) {
    const std::string fsname = ent.mnt_fsname != nullptr ? ent.mnt_fsname : "";
    const std::string type = ent.mnt_type != nullptr ? ent.mnt_type : "";
    // rfind with position 0 is a prefix test: a source of "/dev/sda1" is kept, while "proc" or
    // "tmpfs" is dropped unless its type is a remote one.
    if (fsname.rfind("/dev/", 0) == 0 || IsRemoteType(type)) out.emplace_back(ent.mnt_dir);
  }
  ::endmntent(f);
  return out;
}

std::string FirstIpv4() {
  // Zero-filled and passed one byte short, so the name stays terminated even when gethostname cuts
  // it.
  char name[1024] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  addrinfo hints{};
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &res) != 0 || res == nullptr) return {};
  const auto* sin = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
  // The address is in network byte order, so reading it byte by byte gives the octets from left to
  // right on any processor.
  const auto* b = reinterpret_cast<const unsigned char*>(&sin->sin_addr);
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  ::freeaddrinfo(res);
  return text;
}

bool IsNumericAddress(const std::string& text) {
  // Sixteen bytes hold an IPv6 address, the larger of the two forms.
  unsigned char bytes[16];
  return ::inet_pton(AF_INET, text.c_str(), bytes) == 1 ||
         ::inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

// At least one address, each numeric.
bool IsAddressList(const std::string& list) {
  std::size_t count = 0, pos = 0;
  // pos may equal the size after a trailing separator; the item is then empty and the loop ends.
  while (pos <= list.size()) {
    const auto end = list.find_first_of(",; \t", pos);
    const std::string item =
        list.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!item.empty()) {
      if (!IsNumericAddress(item)) return false;
      ++count;
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return count > 0;
}

bool IsSeconds(const std::string& text) {
  // Five characters are enough for 86400 and keep strtol from overflowing. Leading zeros count
  // towards the length: "00600" passes as 600, "000600" does not.
  if (text.empty() || text.size() > 5) return false;
  for (char ch : text)
    if (ch < '0' || ch > '9') return false;
  const long n = std::strtol(text.c_str(), nullptr, 10);
  return n >= 1 && n <= 86400;
}

}  // namespace

CDVKSETTINGdlg::Host CDVKSETTINGdlg::DefaultHost() {
  Host h;
  h.enumerateDrives = [] {
    const auto m = MountPoints();
    // The set drops repeats, as when two file systems are mounted on the same folder.
    return std::set<std::string>(m.begin(), m.end());
  };
  // Where the server runs stands for "the current drive" (the default of a
  // settings file without Drive): its mount point is "/" more often than
  // not, and the root folder is never an export folder by default.
  h.currentDrive = [] {
    char cwd[4096] = {};
    if (::getcwd(cwd, sizeof cwd) == nullptr) return std::string();
    return std::string(cwd);
  };
  h.isExportDriveUsable = [](const std::string& d) { return platform::paths::IsFolder(d); };
  h.hostAddress = FirstIpv4;
  return h;
}

CDVKSETTINGdlg::CDVKSETTINGdlg(Host host) : m_host(std::move(host)) {
  // The address is only shown; SaveSettings does not write it.
  m_editServerIp.enabled = false;
  m_comboDrive.sorted = true;
  m_comboProcessCount.sorted = true;
}

void CDVKSETTINGdlg::Combo::AddString(const std::string& s) {
  if (!sorted) {
    items.push_back(s);
    return;
  }
  // Keeps the list in string order, so "10" would come before "2"; the process counts 1 to 5 have
  // one digit each and stay in numeric order.
  items.insert(std::upper_bound(items.begin(), items.end(), s), s);
}

// An index outside the list clears both selection and text, so the two never disagree here.
void CDVKSETTINGdlg::Combo::SetCurSel(int index) {
  if (index < 0 || index >= static_cast<int>(items.size())) {
    selection = -1;
    text.clear();
    return;
  }
  selection = index;
  text = items[static_cast<std::size_t>(index)];
}

void CDVKSETTINGdlg::OnInitDialog() {
  m_nSortby = 1;
  m_bUsePairIdx = 0;
  // The sort list must be filled before LoadSettings, because SetCurSel checks the stored index
  // against its items.
  m_comboSortBy.items.clear();
  m_comboSortBy.AddString("Testcase");
  m_comboSortBy.AddString("Index");
  m_editServerIp.text = m_host.hostAddress ? m_host.hostAddress() : std::string();
  m_bFtpButtonVisible = false;
  LoadSettings(true);
  EnumerateDrives();
  // Only the items are replaced; the text that LoadSettings put into the edit part stays, even
  // when the stored drive is not mounted now.
  m_comboDrive.items.clear();
  for (const auto& d : m_setDrives) m_comboDrive.AddString(d);
  m_comboProcessCount.items.clear();
  for (int i = 1; i <= 5; ++i) m_comboProcessCount.AddString(std::to_string(i));
}

// With fill false only m_strDrive is read again, and what the user has typed into the controls is
// left alone.
void CDVKSETTINGdlg::LoadSettings(bool fill) {
  const std::string path = GetServerIniPath();
  const std::string current = m_host.currentDrive ? m_host.currentDrive() : std::string();
  m_strDrive = platform::ini::GetString(path, kConfig, "Drive", current);
  if (!fill) return;
  m_editServerPort.text = platform::ini::GetString(path, kConfig, "ServerPort", "3000");
  // SaveSettings writes the key with this same spelling; changing it in one place would make a
  // saved port read back as 3500.
  m_editClientPort.text = platform::ini::GetString(path, kConfig, "CientPort", "3500");
  m_comboDrive.text = m_strDrive;
  m_editAllowedClients.text = ReadAllowedClients();
  m_editListenAddress.text = ReadListenAddress();
  // The finishing step's default when the key is missing.
  m_editUploadTimeLimit.text = platform::ini::GetString(path, kConfig, "UploadTimeLimit", "600");
  const int n = std::atoi(platform::ini::GetString(path, kConfig, "MaxProcessCnt", "2").c_str());
  // atoi gives 0 for text that is no number, so "abc", like "7", falls back to 2.
  m_comboProcessCount.text = n >= 1 && n <= 5 ? std::to_string(n) : "2";
  m_nSortby = std::atoi(platform::ini::GetString(path, kConfig, "Sortby", "0").c_str());
  m_comboSortBy.SetCurSel(m_nSortby);
  // The pair index option applies only to sorting by "Index" (1); otherwise the stored value is
  // ignored and the box is cleared and disabled.
  if (m_nSortby == 1) {
    m_bUsePairIdx = std::atoi(platform::ini::GetString(path, kConfig, "UsePairIdx", "0").c_str());
    m_checkUsePairIdx.checked = m_bUsePairIdx != 0;
    m_checkUsePairIdx.enabled = true;
  } else {
    m_bUsePairIdx = 0;
    m_checkUsePairIdx.checked = false;
    m_checkUsePairIdx.enabled = false;
  }
}

void CDVKSETTINGdlg::EnumerateDrives() {
  m_setDrives = m_host.enumerateDrives ? m_host.enumerateDrives() : std::set<std::string>{};
}

void CDVKSETTINGdlg::OnSortBySelChange() {
  // Going to "Index" enables the box without ticking it; going back to "Testcase" also clears it,
  // so a hidden tick is not saved.
  if (m_comboSortBy.selection == 1) {
    m_checkUsePairIdx.enabled = true;
  } else if (m_comboSortBy.selection == 0) {
    m_bUsePairIdx = 0;
    m_checkUsePairIdx.checked = false;
    m_checkUsePairIdx.enabled = false;
  }
}

// The checks run in order and the first that fails sets the message, so the user sees one problem
// at a time and nothing has been written.
bool CDVKSETTINGdlg::OnOK() {
  // Values the server could not use are refused here rather than written.
  if (!IsAddressList(m_editAllowedClients.text)) {
    m_strMessage =
        "Allowed clients: enter one or more numeric addresses separated by commas, semicolons "
        "or blanks";
    return false;
  }
  if (!IsNumericAddress(m_editListenAddress.text)) {
    m_strMessage = "Listen address: enter one numeric address without a port";
    return false;
  }
  if (!IsSeconds(m_editUploadTimeLimit.text)) {
    m_strMessage = "Upload time limit: enter a number of seconds from 1 to 86400";
    return false;
  }
  // Without a host function to ask, the drive counts as unusable.
  const bool usable = m_host.isExportDriveUsable && m_host.isExportDriveUsable(m_comboDrive.text);
  if (!usable) {
    m_strMessage = "Does not use directory";
    return false;
  }
  // A setting that could not be kept is said, and the dialog stays open:
  // the server would otherwise listen on another port than the one typed.
  return SaveSettings();
}

bool CDVKSETTINGdlg::SaveSettings() {
  const std::string path = GetServerIniPath(true);
  struct Value {
    const char* label;  // as the dialog names it
    const char* key;
    std::string text;
  };
  // These strings must outlive the entries built below, which only hold views into them.
  const Value values[] = {
      {"Server Port", "ServerPort", m_editServerPort.text},
      {"Client Port", "CientPort", m_editClientPort.text},
      {"Export Drive", "Drive", m_comboDrive.text},
      {"Processor Count", "MaxProcessCnt", m_comboProcessCount.text},
      {"Sort by", "Sortby", std::to_string(m_comboSortBy.selection)},
      {"Add ID for TC", "UsePairIdx", std::to_string(m_checkUsePairIdx.checked ? 1 : 0)},
      {"Allowed Clients", "AllowedClients", m_editAllowedClients.text},
      {"Listen Address", "ListenAddress", m_editListenAddress.text},
      {"Upload Time Limit", "UploadTimeLimit", m_editUploadTimeLimit.text},
  };
  std::vector<std::pair<std::string_view, std::string_view>> entries;
  for (const auto& v : values) entries.emplace_back(v.key, v.text);
  // All nine in one replacement of the file: kept together or not at all.
  errno = 0;
  if (platform::ini::WriteStrings(path, kConfig, entries)) return true;
  // Taken at once, since the reads below may change errno; it is still 0 when the failed write
  // reported no system error.
  const int e = errno;
  // What the file holds now is what the server uses: a value that is
  // already there is not lost.
  std::string lost;
  for (const auto& v : values) {
    // Compares each value with what the file holds: if only the port was changed, only "Server
    // Port" is named.
    if (platform::ini::Read(path, kConfig, v.key) == v.text) continue;
    lost += std::string(lost.empty() ? "" : ", ") + v.label;
  }
  // The write failed, but the file already holds every value, so the dialog may close as if it had
  // been saved.
  if (lost.empty()) return true;
  m_strMessage = "These settings could not be kept: " + lost + ".\n" + path +
                 " cannot be written: " +
                 (e != 0 ? std::string(std::strerror(e)) : std::string("it cannot be read"));
  return false;
}

}  // namespace server
