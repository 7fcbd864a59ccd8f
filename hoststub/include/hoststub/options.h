#pragma once

#include <cstdint>
#include <vector>

#include "hoststub/api.h"
#include "hoststub/cstring.h"

// The host's three option records, fields in the host's order and widths.
// A record as built holds the initial values (0, empty).

// velkMainOption.xml
struct _sMainOption {
  int32_t nMainType = 0;   // not used by the programs
  CString strLogFolder;    // last log folder
  CString strModelFolder;  // where new models are saved
  CString strModelTag;     // appended to model names
  uint8_t bOption1 = 0;    // carried
  uint8_t bOption2 = 0;    // carried
  uint8_t bOption3 = 0;    // carried
  CString strOption;       // carried
  int32_t nOption = 0;     // carried
};

// velkParsing.xml
struct _sParseOption {
  uint8_t bParseType = 0;       // not used
  uint8_t MergeParsing = 0;     // 1 merge, 0 separate
  int32_t nSampling = 0;        // 1 all, 1000 one second
  uint16_t nLteRrcVersion = 0;  // index into the LTE RRC version table
  uint16_t nLteNasVersion = 0;  // index into the LTE NAS version table
  uint8_t bOption1 = 0;         // carried
  uint8_t bOption2 = 0;         // carried
  uint8_t bReserved = 0;        // written as 0 by the desktop
  uint8_t bOption3 = 0;         // carried
  uint8_t bOption4 = 0;         // carried
  uint8_t bOption5 = 0;         // carried
};

// velkCreateReport.xml
struct _velkReportSettings {
  static constexpr int kSwitches = 15;
  uint16_t nReportType = 0;  // not used
  uint8_t bViewAfter = 0;    // 1 opens the report when finished
  uint16_t nBinType = 0;     // 0 none, 1 area, 2 route (carried)
  uint16_t nBinX = 0;        // carried
  uint16_t nBinY = 0;        // carried
  uint16_t nAreaSize = 0;    // carried
  CString strExportFolder;   // where reports are saved
  CString strText1;
  CString strText2;
  std::vector<CString> aTexts;
  uint8_t bSwitches[kSwitches] = {};
};

// The host's option store. Each file has one XML layout (hoststub/README.md).
// A Load of a file that is missing or not of its layout leaves the record as
// it was given and returns FALSE; a field that is missing or out of its
// width keeps its value. A Save writes the whole record, replacing the file.
class HOSTSTUB_CLASS CXml {
 public:
  BOOL LoadMainOption(const char* path, _sMainOption& option);
  BOOL SaveMainOption(const char* path, const _sMainOption& option);
  BOOL LoadParseOption(const char* path, _sParseOption& option);
  BOOL SaveParseOption(const char* path, const _sParseOption& option);
  BOOL LoadReportOption(const char* path, _velkReportSettings& option);
  BOOL SaveReportOption(const char* path, const _velkReportSettings& option);

  // The log-file list: one text (as given, e.g. paths joined by ";"), or
  // one entry per path.
  BOOL SaveLogFilesSetting(const char* path, const CString& text);
  BOOL SaveLogFilesSetting(const char* path, const std::vector<CString>& files);
  // Replaces `files` with the entries; leaves it as it was when the file
  // cannot be read.
  BOOL LoadLogFilesSetting(const char* path, std::vector<CString>& files);

  // The model folders to open.
  BOOL SaveModelOpenSetting(const char* path, const std::vector<CString>& models);
};

// The host's common functions.
class HOSTSTUB_CLASS CCommFunc {
 public:
  // The log-file type by the path's extension (hoststub/README.md); 0 for
  // an extension not in the table.
  static uint16_t CheckLoggingFileType(const char* path);
  // The installed folder: TOVAN_HOST_INSTALLED_PATH when it is set and not
  // empty, else the folder of the running program.
  static CString getInstalledPath();
  // Stores the automatic runner's report choice in velkReportOption.xml of
  // the options' folder (platform::SettingsFolder of the installed folder:
  // <installed>/Settings, or the user's where that cannot be written).
  static BOOL SaveReportOPtion(const char* report, const char* folder);
};
