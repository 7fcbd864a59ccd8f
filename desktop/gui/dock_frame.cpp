#include "dock_frame.h"

#include <qtadvanceddocking/DockAreaTitleBar.h>
#include <qtadvanceddocking/DockAreaWidget.h>
#include <qtadvanceddocking/DockComponentsFactory.h>
#include <qtadvanceddocking/DockContainerWidget.h>
#include <qtadvanceddocking/FloatingDockContainer.h>
#include <qtadvanceddocking/FloatingWidgetTitleBar.h>
#include <qtadvanceddocking/ads_globals.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace desktop {

namespace {

// A push-pin: upright when the pane is pinned, lying when it is not.
QIcon PinIcon(const QColor& colour, bool pinned) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(QPen(colour, 1.5));
  if (pinned) {
    p.drawRect(5, 2, 6, 7);
    p.drawLine(3, 9, 13, 9);
    p.drawLine(8, 9, 8, 14);
  } else {
    p.drawRect(2, 5, 7, 6);
    p.drawLine(9, 3, 9, 13);
    p.drawLine(9, 8, 14, 8);
  }
  return QIcon(pixmap);
}

// A tab's picture: its text, turned for the strips at the left and right.
QPixmap TabText(const QString& text, const QFont& font, const QColor& colour, bool vertical) {
  const QFontMetrics metrics(font);
  const QSize size(metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
  QPixmap pixmap(vertical ? size.transposed() : size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setFont(font);
  p.setPen(colour);
  if (vertical) {
    p.translate(pixmap.width(), 0);
    p.rotate(90);
  }
  p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
  return pixmap;
}

// Runs `act` on a double-click of the left button on the widget it
// watches, which sees no double-click of its own when `act` took it.
class OnDoubleClick : public QObject {
 public:
  OnDoubleClick(QObject* watched, std::function<bool()> act)
      : QObject(watched), act_(std::move(act)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonDblClick ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
      return false;
    }
    return act_();
  }

 private:
  std::function<bool()> act_;
};

DockFrame* FrameOf(ads::CDockAreaWidget* area) {
  ads::CDockManager* manager = area != nullptr ? area->dockManager() : nullptr;
  return manager != nullptr ? dynamic_cast<DockFrame*>(manager->parentWidget()) : nullptr;
}

// Every dock area's title bar gets the auto-hide pin, before its close
// button; the pin unpins the area's current pane.
class PinFactory : public ads::CDockComponentsFactory {
 public:
  ads::CDockAreaTitleBar* createDockAreaTitleBar(ads::CDockAreaWidget* area) const override {
    auto* bar = new ads::CDockAreaTitleBar(area);
    auto* pin = new QToolButton(bar);
    pin->setObjectName("autoHideButton");
    pin->setToolTip("Auto Hide");
    pin->setAutoRaise(true);
    pin->setIcon(PinIcon(bar->palette().color(QPalette::WindowText), true));
    QObject::connect(pin, &QToolButton::clicked, bar, [area] {
      DockFrame* frame = FrameOf(area);
      if (frame != nullptr && !area->isCentralWidgetArea()) {
        frame->AutoHide(area->currentDockWidget());
      }
    });
    bar->insertWidget(bar->indexOf(bar->button(ads::TitleBarButtonClose)), pin);
    return bar;
  }
};

// A connection of our own to the X server, to read what the window
// manager made of a window; null when there is none.
xcb_connection_t* XServer() {
  static xcb_connection_t* connection = [] {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
      xcb_disconnect(c);
      return static_cast<xcb_connection_t*>(nullptr);
    }
    return c;
  }();
  return connection;
}

// Whether the window manager has put a window in its upper layer; nullopt
// when that cannot be read.
std::optional<bool> HasAboveState(WId window) {
  xcb_connection_t* c = XServer();
  if (c == nullptr) return std::nullopt;
  const xcb_atom_t state = ads::internal::xcb_get_atom("_NET_WM_STATE");
  const xcb_atom_t above = ads::internal::xcb_get_atom("_NET_WM_STATE_ABOVE");
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, static_cast<xcb_window_t>(window), state, XCB_ATOM_ATOM, 0, 64),
      nullptr);
  if (reply == nullptr) return std::nullopt;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
  const int count = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_atom_t));
  const bool found = std::find(atoms, atoms + count, above) != atoms + count;
  free(reply);
  return found;
}

// Puts a floating window in the window manager's "above" state each time
// it is shown, and asks again until the window manager has it: a request
// that reaches the window manager before it manages the new window is
// dropped, and the window would fall behind the main window at the first
// click there.
class KeepAbove : public QObject {
 public:
  explicit KeepAbove(QWidget* window) : QObject(window), window_(window) {
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] { Ask(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) {
      asked_ = 0;
      // Once Qt has mapped it: the first request goes with the next turn.
      QTimer::singleShot(0, this, [this] { Ask(); });
      timer_.start();
    }
    return false;
  }

 private:
  void Ask() {
    // Under a modal dialog it stays below the dialog; it is put above once
    // the dialog has closed.
    if (!window_->isVisible() || QApplication::activeModalWidget() != nullptr ||
        asked_ >= kMaxAsks) {
      timer_.stop();
      return;
    }
    const std::optional<bool> above = HasAboveState(window_->winId());
    if (above.value_or(false)) {
      timer_.stop();
      return;
    }
    ++asked_;
    ads::internal::xcb_update_prop(true, window_->winId(), "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
                                   "_NET_WM_STATE_STAYS_ON_TOP");
    // Where the state cannot be read back, a few requests over the first
    // half second have to do.
    if (!above.has_value() && asked_ >= 10) timer_.stop();
  }

  // Ten seconds of asking: a window manager that never takes the state
  // is not asked for ever.
  static constexpr int kMaxAsks = 200;
  QWidget* window_;
  QTimer timer_;
  int asked_ = 0;
};

bool Vertical(Side side) {
  return side == Side::kLeft || side == Side::kRight;
}

}  // namespace

DockFrame::DockFrame(QWidget* parent) : QWidget(parent) {
  static const bool factorySet = [] {
    ads::CDockComponentsFactory::setFactory(new PinFactory);
    return true;
  }();
  (void)factorySet;
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  for (Side side : {Side::kLeft, Side::kRight, Side::kTop, Side::kBottom}) {
    auto* strip = new QWidget(this);
    strip->setObjectName("autoHideStrip");
    auto* layout =
        new QBoxLayout(Vertical(side) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, strip);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(2);
    layout->addStretch(1);
    strip->hide();
    strips_[side] = strip;
  }
  // A floating window gets a title bar the library draws and drags itself.
  // Under the window manager's own title bar it is the window manager that
  // moves the window, and under several (openbox among them) the library
  // never sees that drag: no drop guides, and a window let go over a side
  // stays floating.
  ads::CDockManager::setConfigFlag(ads::CDockManager::FloatingContainerForceQWidgetTitleBar);
  ads::CDockManager::setConfigFlag(ads::CDockManager::FloatingContainerForceNativeTitleBar, false);
  manager_ = new ads::CDockManager(this);
  // A double-click on a floating window's title docks its panes back, which
  // needs no drag at all.
  connect(manager_, &ads::CDockManager::floatingWidgetCreated, this,
          [this](ads::CFloatingDockContainer* floating) {
            if (auto* title = floating->findChild<ads::CFloatingWidgetTitleBar*>()) {
              QPointer<ads::CFloatingDockContainer> window(floating);
              new OnDoubleClick(title, [this, window] {
                if (window != nullptr) DockBackAll(window);
                return true;
              });
            }
          });
  // Elsewhere than on X11 the docking library keeps its floating windows
  // above the main window by changing their window flags each time the main
  // window is activated, which hides them and closes every pane they hold.
  // There they stay ordinary windows of their own.
  xcb_ = QGuiApplication::platformName() == QLatin1String("xcb");
  if (!xcb_) {
    manager_->window()->removeEventFilter(manager_);
  } else {
    // On X11 the library puts its floating windows above the main window
    // only when the main window is activated: a pane floated while the main
    // window is active would drop behind it at the first click there. It
    // is put above as soon as it is on the screen.
    connect(manager_, &ads::CDockManager::floatingWidgetCreated, this,
            [](ads::CFloatingDockContainer* floating) {
              floating->installEventFilter(new KeepAbove(floating));
            });
  }
  grid->addWidget(strips_[Side::kTop], 0, 1);
  grid->addWidget(strips_[Side::kLeft], 1, 0);
  grid->addWidget(manager_, 1, 1);
  grid->addWidget(strips_[Side::kRight], 1, 2);
  grid->addWidget(strips_[Side::kBottom], 2, 1);
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(1, 1);

  slide_ = new QFrame(this);
  slide_->setObjectName("autoHideSlide");
  slide_->setFrameShape(QFrame::Panel);
  slide_->setFrameShadow(QFrame::Raised);
  slide_->setAutoFillBackground(true);
  auto* slideLayout = new QVBoxLayout(slide_);
  slideLayout->setContentsMargins(2, 2, 2, 2);
  auto* header = new QHBoxLayout;
  slideTitle_ = new QLabel(slide_);
  slidePin_ = new QToolButton(slide_);
  slidePin_->setAutoRaise(true);
  slidePin_->setToolTip("Auto Hide");
  slidePin_->setIcon(PinIcon(palette().color(QPalette::WindowText), false));
  connect(slidePin_, &QToolButton::clicked, this, [this] { Restore(slidOut_); });
  header->addWidget(slideTitle_, 1);
  header->addWidget(slidePin_);
  slideLayout->addLayout(header);
  slideBody_ = new QVBoxLayout;
  slideLayout->addLayout(slideBody_, 1);
  slide_->hide();
  qApp->installEventFilter(this);
}

DockFrame::~DockFrame() {
  qApp->removeEventFilter(this);
}

QToolButton* DockFrame::TabOf(ads::CDockWidget* pane) const {
  auto it = hidden_.find(pane);
  return it == hidden_.end() ? nullptr : it->second.tab;
}

Side DockFrame::SideOf(ads::CDockWidget* pane) const {
  auto it = hidden_.find(pane);
  return it == hidden_.end() ? Side::kLeft : it->second.side;
}

Side DockFrame::NearestSide(ads::CDockWidget* pane) const {
  ads::CDockAreaWidget* area = pane != nullptr ? pane->dockAreaWidget() : nullptr;
  if (area == nullptr) return Side::kLeft;
  // On the screen, so that a floating window counts too: it lies nearest to
  // the side it stands out furthest beyond.
  const QRect r(area->mapToGlobal(QPoint(0, 0)), area->size());
  const QRect m(manager_->mapToGlobal(QPoint(0, 0)), manager_->size());
  // Touching two sides (a pane across the top touches the left and the
  // right too), it lies on the one it runs along furthest; a side counts
  // as touched
  const double along = double(r.height()) / std::max(1, m.height());
  const double across = double(r.width()) / std::max(1, m.width());
  // within a frame's width.
  auto gap = [](int d) { return d <= 4 ? 0 : d; };
  const std::tuple<int, double, Side> distances[] = {
      {gap(r.left() - m.left()), -along, Side::kLeft},
      {gap(m.right() - r.right()), -along, Side::kRight},
      {gap(r.top() - m.top()), -across, Side::kTop},
      {gap(m.bottom() - r.bottom()), -across, Side::kBottom},
  };
  return std::get<2>(*std::min_element(std::begin(distances), std::end(distances)));
}

void DockFrame::SetHome(ads::CDockWidget* pane, Side side) {
  home_[pane] = side;
  // Docked again (by a drag or a double-click), its side is the new home.
  connect(pane, &ads::CDockWidget::topLevelChanged, this, [this, pane](bool floating) {
    if (floating) return;
    QTimer::singleShot(0, this, [this, pane = QPointer<ads::CDockWidget>(pane)] {
      if (pane != nullptr && !pane->isClosed() && !pane->isInFloatingContainer() &&
          pane->dockAreaWidget() != nullptr && !IsAutoHidden(pane)) {
        home_[pane] = NearestSide(pane);
      }
    });
  });
}

bool DockFrame::DockBack(ads::CDockWidget* pane) {
  if (pane == nullptr || pane->dockManager() != manager_ || pane->isClosed() ||
      !pane->isInFloatingContainer()) {
    return false;
  }
  auto home = home_.find(pane);
  const Side side = home != home_.end() ? home->second : Side::kLeft;
  static const std::map<Side, ads::DockWidgetArea> areas = {
      {Side::kLeft, ads::LeftDockWidgetArea},
      {Side::kRight, ads::RightDockWidgetArea},
      {Side::kTop, ads::TopDockWidgetArea},
      {Side::kBottom, ads::BottomDockWidgetArea}};
  const QSize floated =
      pane->dockAreaWidget() != nullptr ? pane->dockAreaWidget()->size() : pane->size();
  manager_->addDockWidget(areas.at(side), pane);
  // At most a third of the docking area, as wide (or high) as it floated.
  Resize(pane, QSize(std::min(floated.width(), manager_->width() / 3),
                     std::min(floated.height(), manager_->height() / 3)));
  return true;
}

void DockFrame::DockBackAll(QWidget* floating) {
  // By the window of its container: a pane tabbed behind another is taken
  // out of every widget tree while it is not shown, so it is a window of its
  // own.
  std::vector<ads::CDockWidget*> panes;
  for (ads::CDockWidget* pane : manager_->dockWidgetsMap()) {
    ads::CDockContainerWidget* container = pane->dockContainer();
    if (container != nullptr && container->isFloating() &&
        container->floatingWidget() == floating && !pane->isClosed()) {
      panes.push_back(pane);
    }
  }
  for (ads::CDockWidget* pane : panes) DockBack(pane);
}

bool DockFrame::AutoHide(ads::CDockWidget* pane) {
  return AutoHide(pane, NearestSide(pane));
}

bool DockFrame::AutoHide(ads::CDockWidget* pane, Side side) {
  // A pane of a floating window unpins as a docked one does, alone or with
  // others there: only it goes, and pinned back it returns to that window.
  if (pane == nullptr || IsAutoHidden(pane) || pane->isClosed() ||
      pane->dockManager() != manager_ || pane->dockAreaWidget() == nullptr) {
    return false;
  }
  const QSize size = pane->dockAreaWidget()->size();
  int extent = Vertical(side) ? pane->width() : pane->height();
  if (extent < 120) extent = 220;
  QWidget* content = pane->takeWidget();
  if (content == nullptr) return false;
  // Owned by the slide-out while the pane is unpinned.
  content->setParent(slide_);
  content->hide();
  auto* tab = new QToolButton(strips_[side]);
  tab->setObjectName("autoHideTab");
  tab->setToolTip(pane->windowTitle());
  tab->setAutoRaise(false);
  tab->setIcon(QIcon(
      TabText(pane->windowTitle(), font(), palette().color(QPalette::ButtonText), Vertical(side))));
  tab->setIconSize(tab->icon().availableSizes().value(0));
  connect(tab, &QToolButton::clicked, this, [this, pane] {
    if (slidOut_ == pane) {
      SlideIn();
    } else {
      SlideOut(pane);
    }
  });
  auto* layout = static_cast<QBoxLayout*>(strips_[side]->layout());
  layout->insertWidget(layout->count() - 1, tab);
  hidden_[pane] = {side, tab, content, extent, size};
  pane->toggleView(false);
  UpdateStrips();
  return true;
}

bool DockFrame::Restore(ads::CDockWidget* pane) {
  auto it = hidden_.find(pane);
  if (it == hidden_.end()) return false;
  if (slidOut_ == pane) SlideIn();
  const Hidden h = it->second;
  hidden_.erase(it);
  h.tab->hide();
  h.tab->deleteLater();
  pane->setWidget(h.content, ads::CDockWidget::ForceNoScrollArea);
  h.content->show();
  pane->toggleView(true);
  // A closed area restored from a kept layout comes back a sliver wide.
  Resize(pane, h.size);
  UpdateStrips();
  return true;
}

void DockFrame::Resize(ads::CDockWidget* pane, QSize size) {
  if (!size.isValid() || pane->dockAreaWidget() == nullptr) return;
  QWidget* child = pane->dockAreaWidget();
  for (QWidget* up = child->parentWidget(); up != nullptr && up != manager_->parentWidget();
       child = up, up = up->parentWidget()) {
    auto* splitter = qobject_cast<QSplitter*>(up);
    const int index = splitter != nullptr ? splitter->indexOf(child) : -1;
    if (index < 0 || splitter->count() < 2) continue;
    QList<int> sizes = splitter->sizes();
    const int want = splitter->orientation() == Qt::Horizontal ? size.width() : size.height();
    // The room comes from (or goes to) the largest of the others.
    int largest = index == 0 ? 1 : 0;
    for (int i = 0; i < sizes.size(); ++i) {
      if (i != index && sizes[i] > sizes[largest]) largest = i;
    }
    const int moved = std::min(want - sizes[index], sizes[largest] - 40);
    if (moved <= 0 && want >= sizes[index]) continue;
    sizes[index] += moved;
    sizes[largest] -= moved;
    splitter->setSizes(sizes);
  }
}

namespace {
constexpr std::pair<Side, const char*> kSideNames[] = {
    {Side::kLeft, "left"}, {Side::kRight, "right"}, {Side::kTop, "top"}, {Side::kBottom, "bottom"}};
}  // namespace

QByteArray DockFrame::UnpinnedState() const {
  QByteArray state;
  for (const auto& [pane, h] : hidden_) {
    for (const auto& [side, name] : kSideNames) {
      if (side == h.side) {
        state += pane->objectName().toUtf8() + '=' + name + ',' +
                 QByteArray::number(h.size.width()) + 'x' + QByteArray::number(h.size.height()) +
                 '\n';
      }
    }
  }
  return state;
}

void DockFrame::RestoreUnpinned(const QByteArray& state) {
  for (const QByteArray& line : state.split('\n')) {
    const int equals = line.indexOf('=');
    if (equals <= 0) continue;
    ads::CDockWidget* pane = manager_->findDockWidget(QString::fromUtf8(line.left(equals)));
    // "side" or "side,WIDTHxHEIGHT": the size the pane had docked.
    const QList<QByteArray> parts = line.mid(equals + 1).split(',');
    QSize size;
    if (parts.size() == 2) {
      const QList<QByteArray> wh = parts[1].split('x');
      bool wOk = false, hOk = false;
      if (wh.size() == 2) size = QSize(wh[0].toInt(&wOk), wh[1].toInt(&hOk));
      if (!wOk || !hOk || size.width() < 1 || size.height() < 1 || size.width() > 100000 ||
          size.height() > 100000) {
        size = QSize();
      }
    }
    for (const auto& [side, name] : kSideNames) {
      if (pane == nullptr || parts[0] != name || IsAutoHidden(pane)) continue;
      // Kept closed in the place it is pinned back to.
      if (pane->isClosed()) pane->toggleView(true);
      if (AutoHide(pane, side) && size.isValid()) {
        Hidden& h = hidden_[pane];
        h.size = size;
        h.extent = std::max(120, Vertical(side) ? size.width() : size.height());
      }
    }
  }
}

void DockFrame::SlideOut(ads::CDockWidget* pane) {
  auto it = hidden_.find(pane);
  if (it == hidden_.end()) return;
  SlideIn();
  slideBody_->addWidget(it->second.content);
  it->second.content->show();
  slideTitle_->setText(pane->windowTitle());
  slidOut_ = pane;
  PlaceSlideOut();
  slide_->show();
  slide_->raise();
}

void DockFrame::SlideIn() {
  if (slidOut_ == nullptr) return;
  auto it = hidden_.find(slidOut_);
  if (it != hidden_.end()) {
    slideBody_->removeWidget(it->second.content);
    it->second.content->hide();
  }
  slide_->hide();
  slidOut_ = nullptr;
}

void DockFrame::PlaceSlideOut() {
  auto it = hidden_.find(slidOut_);
  if (it == hidden_.end()) return;
  const QRect m = manager_->geometry();
  const Side side = it->second.side;
  const int room = Vertical(side) ? m.width() : m.height();
  const int extent = std::max(40, std::min(it->second.extent, room - 40));
  QRect r;
  switch (side) {
    case Side::kLeft:
      r = QRect(m.left(), m.top(), extent, m.height());
      break;
    case Side::kRight:
      r = QRect(m.right() - extent + 1, m.top(), extent, m.height());
      break;
    case Side::kTop:
      r = QRect(m.left(), m.top(), m.width(), extent);
      break;
    case Side::kBottom:
      r = QRect(m.left(), m.bottom() - extent + 1, m.width(), extent);
      break;
  }
  slide_->setGeometry(r);
}

void DockFrame::UpdateStrips() {
  for (auto& [side, strip] : strips_) {
    const bool used = std::any_of(hidden_.begin(), hidden_.end(),
                                  [side = side](const auto& h) { return h.second.side == side; });
    strip->setVisible(used);
  }
}

void DockFrame::KeepFloatingAbove(bool above, bool raise) {
  for (ads::CFloatingDockContainer* floating : manager_->floatingWidgets()) {
    if (!floating->isVisible() || floating->isMinimized()) continue;
    ads::internal::xcb_update_prop(above, floating->winId(), "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
                                   "_NET_WM_STATE_STAYS_ON_TOP");
    if (raise) floating->raise();
  }
}

void DockFrame::FollowModal(QWidget* modal) {
  // The floating panes stay above the main window, and a modal dialog
  // (its own or one of Qt's: a message box, the print dialog and its
  // questions) comes above them. The docking library takes the panes out
  // of the window manager's upper layer as the main window gives the
  // dialog its activation, and raising the dialog raises the main window
  // with it: so the panes go back to that layer and the dialog joins them
  // there, on top. Qt tells the main window of its deactivation after the
  // dialog of its activation: this waits for both.
  if (modal != nullptr) {
    QPointer<QWidget> dialog(modal);
    QTimer::singleShot(0, this, [this, dialog] {
      if (dialog == nullptr || !dialog->isVisible()) return;
      KeepFloatingAbove(true, false);
      ads::internal::xcb_update_prop(true, dialog->winId(), "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
                                     "_NET_WM_STATE_STAYS_ON_TOP");
      dialog->raise();
    });
    return;
  }
  QTimer::singleShot(0, this, [this] {
    QWidget* still = QApplication::activeModalWidget();
    if (still != nullptr) {
      FollowModal(still);
    } else {
      KeepFloatingAbove(true, true);
    }
  });
}

bool DockFrame::eventFilter(QObject* watched, QEvent* event) {
  if (xcb_ && watched->isWidgetType() &&
      (event->type() == QEvent::WindowActivate || event->type() == QEvent::Hide)) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow() && widget->isModal() && !manager_->floatingWidgets().isEmpty()) {
      FollowModal(event->type() == QEvent::WindowActivate ? widget : nullptr);
    }
  }
  // A click anywhere else in the window slides the pane in again.
  if (event->type() == QEvent::MouseButtonPress && slidOut_ != nullptr) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == window() && widget != slide_ &&
        !slide_->isAncestorOf(widget)) {
      bool onStrip = false;
      for (auto& [side, strip] : strips_) onStrip = onStrip || strip->isAncestorOf(widget);
      if (!onStrip) SlideIn();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DockFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (slidOut_ != nullptr) PlaceSlideOut();
}

}  // namespace desktop
