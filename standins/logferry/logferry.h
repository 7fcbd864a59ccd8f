#pragma once

// Stand-in for the FTP uploader that the report server runs after a report
// has finished. The server starts it as
//
//   Logferry.exe -v2 <upload ini>
//
// with the upload ini written by the server, section "Config":
//   SummaryReportFTPFullPath  the local zip to send (may be empty)
//   FTPUploadPath             the folder on the FTP server
//   FTPUploadfile, FTPIP, FTPPort, FTPID, FTPPW, FTPPassive,
//   ReportFTPFullPath         read but not needed here (the password is
//                             never written anywhere)
// and it leaves its result in the same section as "FTP Error Code". No
// network is used: a local folder stands for the FTP server.
//
// Script knobs (environment variables, inherited from the server):
//   LOGFERRY_FTP_ROOT  folder standing for the FTP server; default: the
//                      folder "ftp-root" beside Logferry.exe. The zip is
//                      copied to <root>/<FTPUploadPath>/<zip file name>;
//                      the upload path cannot lead out of the root ("." and
//                      ".." parts are dropped).
//   LOGFERRY_RESULT    0 (default), 426, 530, 550 or 552: the "FTP Error
//                      Code" to write; only 0 copies the zip. "hang": never
//                      ends, writes nothing (until a signal ends it).
//                      "signal:N": ends by signal N, "exit:N": exits with
//                      N, both before anything is sent or written;
//                      "code:TEXT": sends nothing, writes TEXT as the code
//                      and exits 0.
//   LOGFERRY_JOURNAL   when set, a file to which one line per run is
//                      appended: "ini=<ini> zip=<zip> code=<code>".
// When the copy itself fails (the zip is missing or unreadable, or the
// root cannot be written) the code written is 426. An empty zip path sends
// nothing and writes the scripted code. Wrong arguments: exit code 2 and
// nothing written; otherwise the exit code is 0.

#include <string>
#include <vector>

namespace logferry {

struct Knobs {
  std::string ftpRoot;
  std::string result = "0";
  std::string journal;
};

Knobs KnobsFromEnvironment(const std::string& programFolder);

// `args` are the arguments after the program name; returns the exit code.
int Run(const std::vector<std::string>& args, const Knobs& knobs);

// Folder under `root` for an FTP upload path, with empty, "." and ".."
// parts dropped and both kinds of slash taken as separators.
std::string LocalFolderFor(const std::string& root, const std::string& uploadPath);

}  // namespace logferry
