#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace server {

// The settings dialog's behaviour, without a window: the controls are plain
// members that a view shows and edits.
class CDVKSETTINGdlg {
 public:
  // What the dialog asks of the machine; the defaults use mount points as
  // drives (fixed: device-backed, remote: network file systems).
  struct Host {
    std::function<std::set<std::string>()> enumerateDrives;
    std::function<std::string()> currentDrive;
    std::function<bool(const std::string&)> isExportDriveUsable;
    std::function<std::string()> hostAddress;  // first IPv4 address, or empty
  };
  static Host DefaultHost();

  explicit CDVKSETTINGdlg(Host host = DefaultHost());

  struct Edit {
    std::string text;
    bool enabled = true;
    bool visible = true;
  };
  struct Combo {
    std::vector<std::string> items;
    std::string text;    // the edit part
    int selection = -1;  // for the drop-down lists
    bool sorted = false;
    void AddString(const std::string& s);
    void SetCurSel(int index);
  };
  struct Check {
    bool checked = false;
    bool enabled = true;
  };

  void OnInitDialog();
  void LoadSettings(bool fill);
  void EnumerateDrives();
  // The view calls this after changing m_comboSortBy.selection.
  void OnSortBySelChange();
  // True when the dialog closes (settings saved); false when it stays open
  // with m_strMessage set.
  bool OnOK();
  void OnCancel() {}
  // Writes the settings; false, with m_strMessage saying which could not be
  // kept and why, when the file cannot be written.
  bool SaveSettings();

  Edit m_editServerIp;              // 1002, read-only
  Edit m_editServerPort;            // 1003
  Edit m_editClientPort;            // 1004
  Combo m_comboDrive;               // 1013
  Combo m_comboProcessCount;        // 1015
  Combo m_comboSortBy;              // 1016
  Check m_checkUsePairIdx;          // 1017
  Edit m_editAllowedClients;        // numeric addresses, commas, semicolons or blanks between
  Edit m_editListenAddress;         // one numeric address, no port
  Edit m_editUploadTimeLimit;       // seconds, 1 to 86,400
  bool m_bFtpButtonVisible = true;  // 1014

  std::set<std::string> m_setDrives;
  std::string m_strDrive;
  int m_nSortby = 1;
  int m_bUsePairIdx = 0;
  std::string m_strMessage;  // the last message box text

 private:
  Host m_host;
};

}  // namespace server
