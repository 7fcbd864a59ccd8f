#include "auto_app.h"

#include <strings.h>

#include <cstdlib>
#include <filesystem>

#include "hoststub/options.h"

namespace autorun {

namespace {

bool Is(const std::string& a, const char* option) {
  return ::strcasecmp(a.c_str(), option) == 0;
}

}  // namespace

AutoOptions ParseCommandLine(const std::vector<std::string>& args) {
  AutoOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
    if (Is(a, "-handle")) {
      // A 64-bit decimal conversion: leading digits, anything else 0. A
      // negative number names no window.
      const long long h = std::strtoll(value.c_str(), nullptr, 10);
      o.callingWindow = h > 0 ? static_cast<uint64_t>(h) : 0;
    } else if (Is(a, "-close")) {
      o.closeOption = static_cast<int32_t>(std::atoi(value.c_str()));
    } else if (Is(a, "-path")) {
      o.path = value;
    } else if (Is(a, "-r")) {
      o.report = value;
    } else if (Is(a, "-log")) {
      o.logList = value;
    } else if (a == "--headless") {
      o.headless = true;
    }
  }
  o.refresh = ::strcasecmp(o.report.c_str(), "Report_Refresh") == 0;
  return o;
}

PreparedRun PrepareRun(const AutoOptions& options) {
  PreparedRun run;
  run.installedFolder = CCommFunc::getInstalledPath().str();
  std::error_code ec;
  std::filesystem::create_directories(run.installedFolder + "/Model", ec);
  std::filesystem::create_directories(run.installedFolder + "/Report", ec);

  const std::string mainPath = run.installedFolder + "/Settings/velkMainOption.xml";
  CXml xml;
  _sMainOption main;
  xml.LoadMainOption(mainPath.c_str(), main);
  if (main.strModelFolder.IsEmpty()) main.strModelFolder = (run.installedFolder + "/Model").c_str();
  xml.SaveMainOption(mainPath.c_str(), main);

  CCommFunc::SaveReportOPtion(options.report.c_str(), options.path.c_str());

  _sParseOption parse;
  xml.LoadParseOption((run.installedFolder + "/Settings/velkParsing.xml").c_str(), parse);
  run.batch = parse.MergeParsing != 0;
  return run;
}

}  // namespace autorun
