#pragma once

#include <string>

namespace server {

// Removes what an earlier server of this work folder left when it ended
// without finishing its reports (killed, crashed): the model folders of its
// reports and, beside their report files, the upload settings (they hold the
// FTP password) and zips the finishing step names after the report. Each
// find is said in the log. Call once before the core starts, while no report
// is live.
void RemoveLeftovers(const std::string& workFolder);

}  // namespace server
