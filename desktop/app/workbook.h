#pragma once

#include <functional>
#include <string>
#include <vector>

#include "main_frame.h"

namespace desktop {

// The program that opens a workbook in the desktop's spreadsheet program:
// TOVAN_WORKBOOK_OPENER when set and not empty, else /usr/bin/xdg-open.
std::string WorkbookOpener();

// A workbook document: the workbook file it stands for (empty for a new,
// unsaved document).
struct CEmbed_ExcelDoc {
  std::string pathName;
  std::string Title() const;
  // The document keeps nothing of its own: the workbook and its changes are
  // the spreadsheet program's, so there is never anything here to save.
  bool IsModified() const { return false; }
  bool Save() { return true; }
};

// A document window's view: a workbook cannot be embedded here, so the view
// lists its workbook and hands it to the spreadsheet program.
class CEmbed_ExcelView {
 public:
  // Runs the opener with the workbook's path; returns an error text, empty
  // on success. Replaceable for tests.
  using Opener = std::function<std::string(const std::string& path)>;

  CEmbed_ExcelView(CEmbed_ExcelDoc& document, Opener opener = {});

  // Inserts the workbook: a document without a path opens nothing; an
  // opener that is missing or fails leaves the view empty and reports.
  void OnInitialUpdate();
  void InsertWorkbook();
  // The error to show after InsertWorkbook; empty when it went well.
  const std::string& Error() const { return error_; }
  // The rows the view shows: the workbook it opened, or none.
  const std::vector<std::string>& Rows() const { return rows_; }
  // The context menu "Edit".
  static std::vector<MenuEntry> ContextMenu();

  // Starts the opener through the process layer (argv, no shell) and waits
  // for it; the error text, empty when it ended with 0.
  static std::string RunOpener(const std::string& path);

 private:
  CEmbed_ExcelDoc& document_;
  Opener opener_;
  std::string error_;
  std::vector<std::string> rows_;
};

}  // namespace desktop
