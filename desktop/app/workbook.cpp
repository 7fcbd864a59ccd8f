/*
 * Hands a workbook to an external opener program and records the outcome. The initial update
 * passes the document's path to the opener function, whose empty answer means success and puts the
 * path in `rows_`; any other answer is kept as the error text.
 */
#include "workbook.h"

#include <chrono>
#include <cstdlib>
#include <memory>

#include "platform/paths.h"
#include "platform/process.h"

namespace desktop {

using namespace std::chrono_literals;

std::string WorkbookOpener() {
  const char* v = std::getenv("TOVAN_WORKBOOK_OPENER");
  // A variable set to nothing counts as unset.
  return v != nullptr && *v != '\0' ? std::string(v) : std::string("/usr/bin/xdg-open");
}

std::string CEmbed_ExcelDoc::Title() const {
  return pathName.empty() ? std::string("VelkReport1")
                          : std::string(platform::paths::FileNamePart(pathName));
}

// An empty opener is replaced by RunOpener, so `opener_` can be called without a check.
CEmbed_ExcelView::CEmbed_ExcelView(CEmbed_ExcelDoc& document, Opener opener)
    : document_(document), opener_(opener ? std::move(opener) : Opener(&RunOpener)) {}

void CEmbed_ExcelView::OnInitialUpdate() {
  InsertWorkbook();
}

void CEmbed_ExcelView::InsertWorkbook() {
  error_.clear();
  rows_.clear();
  // Without a path, both the error and the rows stay empty.
  if (document_.pathName.empty()) return;
  error_ = opener_(document_.pathName);
  if (error_.empty()) rows_.push_back(document_.pathName);
}

std::vector<MenuEntry> CEmbed_ExcelView::ContextMenu() {
  return {{0,
           "Edit",
           {{cmd::kEditCut, "Cu&t\tCtrl+X", {}},
            {cmd::kEditCopy, "&Copy\tCtrl+C", {}},
            {cmd::kEditPaste, "&Paste\tCtrl+V", {}}}}};
}

std::string CEmbed_ExcelView::RunOpener(const std::string& path) {
  const std::string opener = WorkbookOpener();
  std::string error;
  // The path is one argument: the opener is started directly, never by a
  // shell, so nothing in the name is interpreted.
  std::unique_ptr<platform::ChildProcess> child =
      platform::ChildProcess::Start(opener, {path}, {}, &error);
  if (!child) return "The workbook cannot be opened: " + opener + ": " + error;
  // Running longer than ten seconds counts as success; an opener that ends sooner must have exited
  // normally with code 0.
  if (!child->WaitFor(10000ms)) {
    // Still busy: the spreadsheet program has it.
    return {};
  }
  const platform::ExitStatus status = child->Status();
  if (!status.exited || status.code != 0) {
    return "The workbook cannot be opened: " + opener + " ended with " +
           std::to_string(status.code) + ".";
  }
  return {};
}

}  // namespace desktop
