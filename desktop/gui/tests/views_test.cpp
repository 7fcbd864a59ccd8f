/*
 * Drives the desktop's Qt views with simulated clicks and key strokes and checks what reaches the
 * objects behind them: the ticked report types, the option values and the batch run. Each test
 * builds the model object first and the view on top of it, so the view is destroyed first. The
 * batch test starts a worker process, so it has to keep the event loop turning while it waits for
 * the texts to change.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "batch_view.h"
#include "hoststub/options.h"
#include "options_view.h"
#include "report_type_view.h"
#include "view_fixture.h"

namespace desktop {
namespace {

using viewtest::App;
using viewtest::SpinUntil;

TEST(DesktopViews, ClickOnTheGroupCheckBoxTicksItsLeaves) {
  App();
  // The tables are shared by the whole process, so they are emptied before the pane is built and
  // again once the pane and its view have left the inner scope.
  AppReportTypeTables().Clear();
  {
    auto root = std::make_shared<TreeElement>("");
    ReportTypePane pane(root);
    pane.Create();
    ReportTypeView view(pane);
    view.resize(300, 200);
    view.show();
    // The clicks below are aimed at rectangles taken from the laid-out tree, so the window has to
    // be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTreeWidgetItem* group = view.ItemOf(*pane.FindItem(kSpecificReportGroup));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isExpanded());
    EXPECT_TRUE(group->font(0).bold());

    // On the text: selected only.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualItemRect(group).center() + QPoint(30, 0));
    EXPECT_EQ(view.currentItem(), group);
    EXPECT_TRUE(pane.SelectedReportTypes().empty());

    // The same row clicked on its box instead of its text: the tick must pass down to the four
    // leaves and show in both the pane and the tree.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.CheckBoxRect(group).center());
    EXPECT_EQ(pane.SelectedReportTypes().size(), 4u);
    EXPECT_EQ(group->checkState(0), Qt::Checked);
    for (int i = 0; i < group->childCount(); ++i) {
      EXPECT_EQ(group->child(i)->checkState(0), Qt::Checked) << i;
    }
  }
  AppReportTypeTables().Clear();
}

TEST(DesktopViews, OptionsOkHandsBackTheEightValues) {
  App();
  // Six of the eight values are changed through their editors; lteNas and modelFolder are left
  // alone, and must come back as they went in, 0 and "/m".
  GeneralOptionDlg::Values in;
  in.modelFolder = "/m";
  in.exportFolder = "/e";
  in.modelTag = "t";
  GeneralOptionDlg dlg(in);
  OptionsView view(dlg);
  view.show();
  auto* rrc = qobject_cast<QComboBox*>(view.Editor("Parsing", "LTE RRC"));
  auto* sampling = qobject_cast<QComboBox*>(view.Editor("Parsing", "Sampling"));
  auto* merge = qobject_cast<QComboBox*>(view.Editor("Parsing", "Parsing Type"));
  auto* view_after =
      qobject_cast<QComboBox*>(view.Editor("Report - General", "View after processing"));
  auto* tag = qobject_cast<QLineEdit*>(view.Editor("Parsing", "Model Tag"));
  auto* folder = qobject_cast<QLineEdit*>(view.Editor("Report - General", "Export Folder"));
  // Editors are found by page and label, and the cast gives null for another kind of widget, so a
  // renamed label or a changed editor stops the test here instead of crashing it.
  ASSERT_TRUE(rrc && sampling && merge && view_after && tag && folder);
  EXPECT_FALSE(rrc->isEditable());
  rrc->setCurrentText("v9E1");
  sampling->setCurrentText("1Sec");
  merge->setCurrentText("Merge");
  view_after->setCurrentText("Yes");
  // With the old text selected, typing replaces it: "t" becomes "tag2" rather than "ttag2".
  tag->selectAll();
  QTest::keyClicks(tag, "tag2");
  folder->selectAll();
  QTest::keyClicks(folder, "/out");
  EXPECT_TRUE(rrc->font().bold());
  EXPECT_EQ(view.OkButton()->text(), QString::fromUtf8("확인"));
  EXPECT_EQ(view.CancelButton()->text(), QString::fromUtf8("취소"));
  QTest::mouseClick(view.OkButton(), Qt::LeftButton);
  EXPECT_EQ(view.result(), QDialog::Accepted);
  const GeneralOptionDlg::Values& out = dlg.Result();
  // The dialog hands back codes, not the texts shown: "v9E1" is 15, "1Sec" is 1000, "Merge" and
  // "Yes" are 1.
  EXPECT_EQ(out.lteRrc, 15);
  EXPECT_EQ(out.lteNas, 0);
  EXPECT_EQ(out.sampling, 1000);
  EXPECT_EQ(out.merge, 1);
  EXPECT_EQ(out.viewAfter, 1);
  EXPECT_EQ(out.modelTag, "tag2");
  EXPECT_EQ(out.exportFolder, "/out");
  EXPECT_EQ(out.modelFolder, "/m");
}

TEST(DesktopViews, BatchViewShowsRowsProgressAndClose) {
  viewtest::ProgramFolder folder;
  const std::string& program = folder.Program();
  // Set before the run starts, because the worker takes its environment at its start.
  folder.SetEnv("TOVANWORK_MESSAGE_GAP_S", "20");
  CXml().SaveLogFilesSetting((program + "/Settings/velkLogFiles.xml").c_str(),
                             std::vector<CString>{"/logs/a.drm", "/logs/b.isf"});
  {
    // The inner scope ends the dialog, and with it the run, before the folder's destructor
    // restores the clock and removes the files and variables.
    CVelkReport_GarvelonDlg dialog(program);
    BatchView view(dialog);
    view.show();
    view.Start();
    EXPECT_EQ(view.List()->rowCount(), 2);
    EXPECT_EQ(view.List()->horizontalHeaderItem(0)->text(), "Log Files");
    EXPECT_EQ(view.List()->columnWidth(0), 280);
    EXPECT_EQ(view.List()->item(0, 0)->text(), "/logs/a.drm");
    EXPECT_TRUE(SpinUntil([&] { return view.List()->item(0, 1)->text() != "Pending"; }));
    EXPECT_TRUE(SpinUntil([&] { return view.Button()->text() == "Close"; }));
    EXPECT_EQ(view.Label()->text(), "All Processed");
    QTest::mouseClick(view.Button(), Qt::LeftButton);
    EXPECT_TRUE(dialog.Ended());
  }
}

}  // namespace
}  // namespace desktop
