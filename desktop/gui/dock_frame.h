#pragma once

#include <qtadvanceddocking/DockManager.h>
#include <qtadvanceddocking/DockWidget.h>

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <map>

class QBoxLayout;
class QLabel;
class QToolButton;

namespace desktop {

// The sides a pane may be auto-hidden to.
enum class Side { kLeft, kRight, kTop, kBottom };

// The docking area of the main window: the docking library's manager (panes
// dockable on every side, with drop guides while a pane is dragged) and,
// built on it, auto-hide: a pane unpinned goes to a tab strip on the side it
// was docked nearest to and slides out over the area while its tab is
// clicked; pinned again it goes back where it was.
class DockFrame : public QWidget {
 public:
  // Built inside its window (`parent` given): the docking library watches
  // the window it is built in.
  explicit DockFrame(QWidget* parent = nullptr);
  ~DockFrame() override;

  ads::CDockManager* Manager() const { return manager_; }

  // Unpins a docked pane to `side`; false when it is not docked here or is
  // auto-hidden already.
  bool AutoHide(ads::CDockWidget* pane, Side side);
  // Unpins a pane to the side it is docked nearest to.
  bool AutoHide(ads::CDockWidget* pane);
  // Pins an auto-hidden pane back into its place.
  bool Restore(ads::CDockWidget* pane);
  bool IsAutoHidden(ads::CDockWidget* pane) const { return hidden_.count(pane) != 0; }
  // The side of an auto-hidden pane.
  Side SideOf(ads::CDockWidget* pane) const;
  // The side a docked pane lies nearest to.
  Side NearestSide(ads::CDockWidget* pane) const;

  // The side a pane docks back to from a floating window: the one it was
  // last docked on, at first `side`.
  void SetHome(ads::CDockWidget* pane, Side side);
  // Docks a pane of a floating window back on its side; false when it is
  // not floating here.
  bool DockBack(ads::CDockWidget* pane);

  // The unpinned panes and their sides, to keep with the manager's state
  // (which holds them as closed in their places).
  QByteArray UnpinnedState() const;
  // Unpins again the panes of UnpinnedState, once the manager's state is
  // restored; unknown panes and sides are passed over.
  void RestoreUnpinned(const QByteArray& state);

  // Slides an auto-hidden pane out (or in again).
  void SlideOut(ads::CDockWidget* pane);
  void SlideIn();
  // The pane now slid out, or null.
  ads::CDockWidget* SlidOut() const { return slidOut_; }
  // The strip of a side and the tab of an auto-hidden pane (for tests).
  QWidget* Strip(Side side) const { return strips_.at(side); }
  QToolButton* TabOf(ads::CDockWidget* pane) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Hidden {
    Side side;
    QToolButton* tab;
    QWidget* content;
    int extent;
    // The pane's area as it was docked, which it takes again when pinned.
    QSize size;
  };
  // Gives a pane's area `size` again in the splitters that hold it.
  void Resize(ads::CDockWidget* pane, QSize size);
  void PlaceSlideOut();
  void UpdateStrips();
  // X11: the floating windows in the window manager's upper layer or out
  // of it, each raised when asked.
  void KeepFloatingAbove(bool above, bool raise);
  // A modal window became active (or, null, one was hidden).
  void FollowModal(QWidget* modal);

  // Docks back every pane of a floating window (its title double-clicked).
  void DockBackAll(QWidget* floating);

  ads::CDockManager* manager_;
  std::map<Side, QWidget*> strips_;
  std::map<ads::CDockWidget*, Side> home_;
  std::map<ads::CDockWidget*, Hidden> hidden_;
  QFrame* slide_;
  QLabel* slideTitle_;
  QToolButton* slidePin_;
  QBoxLayout* slideBody_;
  QPointer<ads::CDockWidget> slidOut_;
  bool xcb_ = false;
};

}  // namespace desktop
