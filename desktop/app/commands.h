#pragma once

namespace desktop {

// Command identifiers of the main frame's menus and toolbar.
namespace cmd {
constexpr int kFileNew = 57600;
constexpr int kFileOpen = 57601;
constexpr int kFileClose = 57602;
constexpr int kFileMru = 57616;
constexpr int kAppExit = 57665;
constexpr int kAppAbout = 57664;
constexpr int kViewToolbar = 59392;
constexpr int kViewStatusBar = 59393;
constexpr int kViewReportOption = 150;
constexpr int kViewReportType = 310;
constexpr int kSiteManager = 220;
constexpr int kOptions = 32778;
constexpr int kWindowNew = 57648;
constexpr int kWindowCascade = 57650;
constexpr int kWindowTile = 57651;
constexpr int kWindowArrange = 57649;
constexpr int kEditCut = 57635;
constexpr int kEditCopy = 57634;
constexpr int kEditPaste = 57637;
constexpr int kNextPane = 57680;
constexpr int kPreviousPane = 57681;
constexpr int kLookFirst = 205;
constexpr int kLookLast = 219;
constexpr int kLookDefault = 219;
constexpr int kFileMruFirst = 57616;  // the four entries of the Recent File list
constexpr int kFileMruLast = 57619;
constexpr int kFilePrintSetup = 57606;
constexpr int kFilePrint = 57607;
constexpr int kFilePrintDirect = 57608;
constexpr int kFilePrintPreview = 57609;
constexpr int kCustomize = 126;
constexpr int kWindowsDialog = 131;
constexpr int kFirstUserToolbar = 59432;  // ten user toolbars follow one another
constexpr int kLastUserToolbar = 59441;
}  // namespace cmd

}  // namespace desktop
