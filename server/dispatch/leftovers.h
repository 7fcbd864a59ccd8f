#pragma once

#include <string>

namespace server {

// Removes what an earlier server of this work folder left when it ended
// without finishing its reports (killed, crashed): the model folders of its
// reports that still hold the mark of an unfinished report, with the upload
// settings (they hold the FTP password) and zips inside them. Nothing outside
// a model folder is removed. Each find is said in the log. Call once before
// the core starts, while no report is live.
void RemoveLeftovers(const std::string& workFolder);

}  // namespace server
