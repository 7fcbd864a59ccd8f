#include "server/dispatch/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "platform/paths.h"
#include "server/base/log.h"
#include "server/core/context.h"
#include "server/finish/finish.h"
#include "server/worker/model_folder.h"

namespace server {
namespace {

// Names the finishing step gives the files of one report in its upload
// folder: the upload settings (and the private sibling they are written
// through) and the zip before it is stamped.
bool IsReportUploadFile(const std::string& name, std::int32_t report) {
  const std::string id = std::to_string(report);
  for (const std::string& prefix : {"FTPInfoSetting_" + id + ".ini", "FTPReportFiles_" + id}) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    if (prefix.back() == 'i') return rest.empty() || rest[0] == '.';
    if (!rest.empty() && !std::isdigit(static_cast<unsigned char>(rest[0])) && rest.size() >= 4 &&
        rest.compare(rest.size() - 4, 4, ".zip") == 0) {
      return true;
    }
  }
  return false;
}

void RemoveUploadFiles(const std::string& folder, std::int32_t report) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (!IsReportUploadFile(name, report)) continue;
    struct stat st {};
    // Only files: a link of that name is not followed, a folder not touched.
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    const std::string path = platform::paths::Join(folder, name);
    if (::unlinkat(fd, name.c_str(), 0) == 0) {
      WriteLog(format_str("Removed the upload file of report %d left by an earlier run: %s", report,
                          LogText(path).c_str()));
    }
  }
  ::closedir(dir);
}

}  // namespace

void RemoveLeftovers(const std::string& workFolder) {
  auto& ctx = CServerContext::GetInstance();
  const auto found = ctx.TakeOwnedFoldersOfEarlierRun(workFolder);
  if (found.empty()) return;
  WriteLog(format_str("An earlier run ended without finishing its reports: %d model folder(s) left",
                      static_cast<int>(found.size())));
  for (const auto& owned : found) {
    const std::int32_t report = owned.reportId;
    const std::string& folder = owned.folder;
    WriteLog(
        format_str("Found the model folder of report %d: %s", report, LogText(folder).c_str()));
    std::string why;
    const auto inside = CheckModelFolder(workFolder, folder, &why);
    if (!inside) {
      WriteLog(format_str("Left alone, %s: %s", LogText(why).c_str(), LogText(folder).c_str()));
      continue;
    }
    // Only the folder the earlier server recorded: one that has taken its
    // name since (or a hand-edited line) is not its model folder.
    struct stat st {};
    if (::lstat(inside->c_str(), &st) != 0 ||
        static_cast<std::uint64_t>(st.st_dev) != owned.device ||
        static_cast<std::uint64_t>(st.st_ino) != owned.inode) {
      WriteLog(
          format_str("Left alone, no longer the folder that was recorded (device %llu, inode "
                     "%llu): %s",
                     static_cast<unsigned long long>(owned.device),
                     static_cast<unsigned long long>(owned.inode), LogText(folder).c_str()));
      continue;
    }
    // Only a folder whose report had not finished: one kept for the
    // operator has lost its mark, whatever became of its line.
    if (!CServerContext::HoldsUnfinishedMark(*inside, owned)) {
      WriteLog(
          format_str("Left alone, it holds no mark of a report this server had not finished "
                     "(kept for the operator, or listed by an older server): %s",
                     LogText(folder).c_str()));
      continue;
    }
    // The zip and upload settings are written only inside the model folder,
    // so nothing of the report lies anywhere else.
    RemoveUploadFiles(*inside, report);
    DeleteFolderTree(*inside);
    WriteLog(
        format_str("Removed the model folder of report %d: %s", report, LogText(*inside).c_str()));
  }
}

}  // namespace server
